/*
 * Opens the application's save dialog for real and inspects the widget that Qt puts on the screen,
 * then checks that Qt's own texts are translated. The save runs as a detached coroutine that stays
 * suspended while the dialog is open, which leaves the test free to find the dialog, examine it
 * and reject it. Rejecting it ends the coroutine, which writes its answer into a variable of the
 * test.
 */
#include "app/app_startup.h"
#include "control_test_kit.h"
#include "core/async/detached.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

namespace {

// Polls the top-level windows, as the dialog appears some time after the request. Returns null if
// none became visible before the wait ran out.
QFileDialog *openFileDialog() {
    QFileDialog *found = nullptr;
    processEventsUntil([&found] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

// The first standard folder that exists, or the home folder when none does, as on an account
// without a documents folder.
QString expectedFolder(QStandardPaths::StandardLocation kind) {
    for (const QString &folder : QStandardPaths::standardLocations(kind))
        if (QDir(folder).exists()) return QDir(folder).absolutePath();
    return QDir::homePath();
}

// `out` is written after the dialog closes, so it must live until then.
QCoro::Task<void> saveInto(std::optional<QString> *out) {
    DesktopFileDialogs dialogs;
    SaveDialogRequest request{QStringLiteral("ذخیره"), QStringLiteral("r.pdf"), QStringLiteral("pdf")};
    auto saving = dialogs.savePath(std::move(request));
    *out = co_await std::move(saving);
}

} // namespace

// The toolkit's own dialogs in a Persian, right-to-left application.
class DesktopDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The save dialog opens in the user's documents folder (never the working directory) and
    // its file list keeps left-to-right columns in a right-to-left application.
    void theSaveDialogOpensInDocumentsAndReadsLeftToRight() {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        // The direction belongs to the whole application, and a failing check returns early, so a
        // guard puts it back on every way out.
        const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
        // Starts with a value because a cancelled dialog answers with none; that way the change to
        // empty shows that the save has ended.
        std::optional<QString> chosen = QStringLiteral("unset");
        runDetached(saveInto(&chosen), QStringLiteral("test save dialog"));
        QFileDialog *dialog = openFileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->directory().absolutePath(), expectedFolder(QStandardPaths::DocumentsLocation));
        QVERIFY(dialog->directory().absolutePath() != QDir::currentPath());
        int lists = 0;
        for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
            // Names of the two file views inside Qt's dialog, the detailed and the plain one.
            // Other item views, such as the sidebar, are passed over.
            if (view->objectName() != QLatin1String("treeView") && view->objectName() != QLatin1String("listView"))
                continue;
            ++lists;
            QCOMPARE(view->layoutDirection(), Qt::LeftToRight);
        }
        QCOMPARE(lists, 2);
        QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
        dialog->reject();
        QVERIFY(processEventsUntil([&chosen] { return !chosen.has_value(); }));
    }

    // Qt's own texts (the file dialog's buttons and columns) come in Persian.
    void theToolkitSpeaksPersian() {
        QVERIFY2(installToolkitTranslations(*QCoreApplication::instance()),
                 "qtbase_fa.qm is missing: scripts/setup installs qt6-translations-l10n");
        const QString open = QCoreApplication::translate("QFileDialog", "&Open");
        // translate returns the source text when it finds no translation, so any other text means
        // that one is loaded.
        QVERIFY2(open != QStringLiteral("&Open"), qPrintable(open));
    }
};

TESSARO_TEST(DesktopDialogsTest)
#include "desktop_dialogs_test.moc"
