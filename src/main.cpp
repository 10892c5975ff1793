#include "app/application_fonts.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    registerApplicationFonts();

    QWidget window;
    window.setWindowTitle(QStringLiteral("تسارو"));
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel(QStringLiteral("تسارو — دفتر فروش اقساطی"), &window);
    QFont titleFont = title->font();
    titleFont.setPointSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title, 0, Qt::AlignCenter);
    window.resize(900, 600);
    window.show();
    return app.exec();
}
