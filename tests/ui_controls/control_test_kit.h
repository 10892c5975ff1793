#pragma once

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QTest>
#include <QWidget>

#include <memory>

// Options are written with designated initializers that leave the defaults in place.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// A shown, active right-to-left window holding `child` at `width`, so focus and keys behave
// as on screen. Activation gives the first focusable widget the focus.
inline std::unique_ptr<QWidget> activeHost(QWidget *child, int width = 390) {
    auto host = std::make_unique<QWidget>();
    host->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    layout->addStretch(1);
    host->resize(width, 400);
    host->show();
    QApplication::setActiveWindow(host.get());
    if (!QTest::qWaitForWindowActive(host.get())) qWarning("the test window did not become active");
    return host;
}

// Pastes `text` into the focused editor as Ctrl+V does.
inline void paste(QWidget *editor, const QString &text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
}

// Types `text` into `widget` one character at a time (Persian characters included, which
// QTest::keyClicks cannot send).
inline void typeText(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
