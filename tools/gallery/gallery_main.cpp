// UI kit gallery: a developer tool that lays out the theme, glass surfaces, buttons,
// app bar, home kit, desktop record rows, the paged list, status indicators, detail rows,
// bank logos, the date picker, the common controls (text fields, buttons, chips, tabs,
// the option picker, busy actions and the loading skeletons) and the installment and
// payment views (schedule editor, payment sheet, receipt attachments, time picker).
//
//   tessaro_gallery --out DIR           writes DIR/gallery-390.png, -900.png, -1280.png
//                                       (no display needed)
//   tessaro_gallery --window WIDTH      shows the gallery in a window WIDTH wide, with a
//                                       dialog, a sheet or a snack bar (--dialog, --sheet,
//                                       --snack), and with --grab FILE saves the screen
//                                       after a moment and quits
//   tessaro_gallery --documents DIR     writes the sample documents (an invoice of a credit
//                                       sale, the receipt of one installment, a credit report
//                                       and a long invoice) as PDF files into DIR
#include "gallery_page.h"
#include "sample_documents.h"

#include "app/application_fonts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit_accessibility.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

int renderPngs(const QString &dir) {
    QDir().mkpath(dir);
    for (int width : {390, 900, 1280}) {
        std::unique_ptr<QWidget> page(createGalleryPage(width, false));
        page->setAttribute(Qt::WA_DontShowOnScreen);
        page->show();
        QCoreApplication::processEvents();
        page->resize(width, galleryFullHeight(page.get()));
        QCoreApplication::processEvents();
        page->resize(width, galleryFullHeight(page.get()));
        QCoreApplication::processEvents();
        const QString file = QStringLiteral("%1/gallery-%2.png").arg(dir).arg(width);
        if (!page->grab().save(file)) {
            fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        printf("%s (%dx%d)\n", qPrintable(file), page->width(), page->height());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Rendering to files needs no display: the offscreen platform serves unless one is chosen.
    for (int i = 1; i < argc; ++i) {
        const bool out = qstrcmp(argv[i], "--out") == 0 || qstrncmp(argv[i], "--out=", 6) == 0 ||
                         qstrcmp(argv[i], "--documents") == 0 || qstrncmp(argv[i], "--documents=", 12) == 0;
        if (out && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    registerApplicationFonts();
    applyApplicationTheme(app);
    KitAccessibility::install();

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Write PNG files to this folder."),
                           QStringLiteral("dir"));
    QCommandLineOption window(QStringLiteral("window"), QStringLiteral("Show a window this wide."),
                              QStringLiteral("width"));
    QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Save the screen to this file and quit."),
                            QStringLiteral("file"));
    QCommandLineOption dialog(QStringLiteral("dialog"), QStringLiteral("Open a glass dialog."));
    QCommandLineOption sheet(QStringLiteral("sheet"), QStringLiteral("Open a glass bottom sheet."));
    QCommandLineOption snack(QStringLiteral("snack"), QStringLiteral("Show a snack bar."));
    QCommandLineOption documents(QStringLiteral("documents"),
                                 QStringLiteral("Write the sample documents as PDF files to this folder."),
                                 QStringLiteral("dir"));
    parser.addOptions({out, window, grab, dialog, sheet, snack, documents});
    parser.process(app);

    if (parser.isSet(out)) return renderPngs(parser.value(out));
    if (parser.isSet(documents)) {
        const QStringList written = sample_documents::write(parser.value(documents));
        for (const QString &path : written) printf("%s\n", qPrintable(path));
        if (written.isEmpty())
            fprintf(stderr, "cannot write the documents to %s\n", qPrintable(parser.value(documents)));
        return written.isEmpty() ? 1 : 0;
    }

    const int width = parser.isSet(window) ? parser.value(window).toInt() : 1280;
    std::unique_ptr<QWidget> page(createGalleryPage(width, true));
    page->resize(width, 800);
    page->setWindowTitle(QStringLiteral("Tessaro UI kit"));
    page->show();
    if (parser.isSet(dialog)) openGalleryDialog(page.get());
    if (parser.isSet(sheet)) openGallerySheet(page.get());
    if (parser.isSet(snack)) showGallerySnackBar(page.get());
    if (parser.isSet(grab)) {
        const QString file = parser.value(grab);
        QWidget *shown = page.get();
        QTimer::singleShot(1500, &app, [shown, file] {
            QPixmap shot = shown->screen()->grabWindow(0);
            if (shot.isNull()) shot = shown->grab();
            shot.save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
