#include "app/app_lock_gate.h"
#include "app/app_lock_screen.h"
#include "core/async/detached.h"
#include "core/export/file_save_share.h"
#include "lock_fixture.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

namespace lock_other_windows {

const QByteArray kCsv = QByteArrayLiteral("national_id,phone\n0012345678,09121234567\n");
const QString kSuggested = QStringLiteral("national_ids");
const QString kSavedName = QStringLiteral("national_ids.csv");
const QString kFolderTitle = QStringLiteral("پوشه‌ی خروجی کدهای ملی");
const QString kFolderName = QStringLiteral("ids_folder");
const QString kListName = QStringLiteral("national_ids_list.csv");
const QString kBoxTitle = QStringLiteral("خروجی کدهای ملی");
const QString kBoxText = QStringLiteral("فایل کدهای ملی و تلفن‌ها آماده است");
const QString kPanelTitle = QStringLiteral("کدهای ملی مشتریان");
const QString kPanelText = QStringLiteral("0012345678 · 09121234567");

// What a flow behind one of the windows ended with.
struct Outcome {
    bool done = false;
    std::optional<QString> path;
};

QCoro::Task<void> exportIds(std::shared_ptr<Outcome> out) {
    QByteArray bytes = kCsv;
    QString extension = QStringLiteral("csv");
    QString suggested = kSuggested;
    auto saving = saveDesktopFile(std::move(bytes), std::move(extension), std::move(suggested));
    out->path = co_await std::move(saving);
    out->done = true;
}

QCoro::Task<void> chooseFolder(std::shared_ptr<Outcome> out) {
    QString title = kFolderTitle;
    auto choosing = FileDialogs::instance().folderPath(std::move(title));
    out->path = co_await std::move(choosing);
    out->done = true;
}

QCoro::Task<void> pickList(std::shared_ptr<Outcome> out) {
    QStringList extensions{QStringLiteral("csv")};
    auto picking = TextFilePicker::instance().pickFile(nullptr, std::move(extensions));
    out->path = co_await std::move(picking);
    out->done = true;
}

// Everything an assistive technology is told of a node.
QString said(QAccessibleInterface *node) {
    QStringList parts;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
        parts.append(node->text(t));
    if (QAccessibleActionInterface *actions = node->actionInterface()) parts.append(actions->actionNames());
    return parts.join(QLatin1Char('|'));
}

// Every node below `node`, hidden ones too.
void walkAll(QAccessibleInterface *node, const std::function<void(QAccessibleInterface *)> &visit, int depth = 0) {
    if (!node || depth > 60) return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i) walkAll(node->child(i), visit, depth + 1);
}

// The nodes shown below `node` (invisible ones left out), as a screen reader reads them.
void walkShown(QAccessibleInterface *node, const std::function<void(QAccessibleInterface *)> &visit, int depth = 0) {
    if (!node || node->state().invisible || depth > 60) return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i) walkShown(node->child(i), visit, depth + 1);
}

// The application's main window: a page under the lock gate.
struct MainWindow {
    explicit MainWindow(LockFixture &f) {
        window = new QWidget;
        window->setObjectName(QStringLiteral("TessaroWindow"));
        window->resize(420, 780);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        gate = new AppLockGate(f.container.get(), new QLineEdit);
        layout->addWidget(gate);
        window->show();
    }
    ~MainWindow() { delete window; }

    AppLockScreen *screen() const { return gate->lockScreen(); }

    QWidget *window;
    AppLockGate *gate;
};

// One other window of the application, opened the way the application opens it: the three
// kinds of file dialog behind an export or an import, a message box, a detached panel.
class OtherWindow {
public:
    OtherWindow(QString kind, QWidget *main, const QString &folder) : m_kind(std::move(kind)), m_main(main) {
        m_folder = folder;
        QDir(folder).mkdir(kFolderName);
        QFile list(QDir(folder).filePath(kListName));
        if (list.open(QIODevice::WriteOnly)) list.write(kCsv);
    }
    ~OtherWindow() {
        // A flow the test left open is cancelled, so nothing resumes after the test.
        if (auto *box = qobject_cast<QMessageBox *>(m_window.data())) box->reject();
        delete m_panel;
        if (!m_outcome) return;
        processEventsUntil([this] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(top)) dialog->reject();
            return m_outcome->done;
        });
    }

    // Starts it. A file dialog's flow is started; whether its window shows is the test's question.
    void open() {
        if (m_kind == QLatin1String("message box")) {
            auto *box = new QMessageBox(QMessageBox::Warning, kBoxTitle, kBoxText,
                                        QMessageBox::Ok | QMessageBox::Cancel, m_main);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setDefaultButton(QMessageBox::Ok);
            QObject::connect(box, &QDialog::finished, box, [this] { m_finished = true; });
            m_window = box;
            box->open();
            return;
        }
        if (m_kind == QLatin1String("detached window")) {
            m_panel = new QWidget(m_main, Qt::Tool);
            m_panel->setWindowTitle(kPanelTitle);
            auto *column = new QVBoxLayout(m_panel);
            auto *ids = new QLineEdit(kPanelText);
            ids->setObjectName(QStringLiteral("ids"));
            auto *note = new QLineEdit;
            note->setObjectName(QStringLiteral("note"));
            auto *send = new QPushButton(QStringLiteral("ارسال"));
            column->addWidget(ids);
            column->addWidget(note);
            column->addWidget(send);
            QObject::connect(send, &QPushButton::clicked, m_panel, [this] { m_finished = true; });
            QObject::connect(note, &QLineEdit::returnPressed, m_panel, [this] { m_finished = true; });
            m_window = m_panel;
            m_panel->show();
            return;
        }
        m_outcome = std::make_shared<Outcome>();
        if (m_kind == QLatin1String("save dialog"))
            runDetached(exportIds(m_outcome), QStringLiteral("test export"));
        else if (m_kind == QLatin1String("folder dialog"))
            runDetached(chooseFolder(m_outcome), QStringLiteral("test folder"));
        else
            runDetached(pickList(m_outcome), QStringLiteral("test import"));
    }

    // The window, once shown (a file dialog is looked for among the application's windows).
    QWidget *window() {
        if (!m_window && m_outcome) {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible()) m_window = dialog;
            }
        }
        return m_window;
    }

    // Where typing goes: the file name field, the message box, the panel's note field.
    QWidget *keys() {
        QWidget *w = window();
        if (!w) return nullptr;
        if (m_kind == QLatin1String("message box")) return w;
        if (m_kind == QLatin1String("detached window")) return w->findChild<QLineEdit *>(QStringLiteral("note"));
        return w->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    }
    // The button that finishes it.
    QAbstractButton *finishButton() {
        QWidget *w = window();
        if (!w) return nullptr;
        if (auto *box = qobject_cast<QMessageBox *>(w)) return box->button(QMessageBox::Ok);
        if (m_kind == QLatin1String("detached window")) return w->findChild<QPushButton *>();
        auto *buttons = w->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        for (QAbstractButton *b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) return b;
        return nullptr;
    }

    // What the user had entered there.
    void fill() {
        QWidget *w = window();
        if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
            dialog->setDirectory(m_folder);
            auto *field = qobject_cast<QLineEdit *>(keys());
            if (m_kind == QLatin1String("folder dialog"))
                field->setText(kFolderName);
            else if (m_kind == QLatin1String("open dialog"))
                field->setText(kListName);
            else
                field->setText(kSavedName);
            field->setFocus(Qt::OtherFocusReason);
        } else if (m_kind == QLatin1String("detached window")) {
            w->findChild<QLineEdit *>(QStringLiteral("note"))->setFocus(Qt::OtherFocusReason);
        }
    }

    // What the window shows that must not be read while the application is locked.
    QStringList secrets() const {
        if (m_kind == QLatin1String("save dialog")) return {kSavedName};
        if (m_kind == QLatin1String("folder dialog")) return {kFolderTitle, kFolderName};
        if (m_kind == QLatin1String("open dialog")) return {kListName};
        if (m_kind == QLatin1String("message box")) return {kBoxTitle, kBoxText};
        return {kPanelTitle, kPanelText};
    }
    // The text its field holds now.
    QString held() {
        QWidget *w = window();
        if (!w) return {};
        if (m_kind == QLatin1String("message box")) return static_cast<QMessageBox *>(w)->text();
        if (m_kind == QLatin1String("detached window")) return w->findChild<QLineEdit *>(QStringLiteral("ids"))->text();
        return qobject_cast<QLineEdit *>(keys())->text();
    }
    QString expectedHeld() const {
        if (m_kind == QLatin1String("message box")) return kBoxText;
        if (m_kind == QLatin1String("detached window")) return kPanelText;
        if (m_kind == QLatin1String("folder dialog")) return kFolderName;
        if (m_kind == QLatin1String("open dialog")) return kListName;
        return kSavedName;
    }

    // The work behind the window ended as the user meant: the export written, the folder or
    // file chosen, the box answered, the panel sent.
    bool finished() const {
        if (!m_outcome) return m_finished;
        if (!m_outcome->done || !m_outcome->path) return false;
        if (m_kind == QLatin1String("save dialog")) {
            QFile file(QDir(m_folder).filePath(kSavedName));
            return *m_outcome->path == file.fileName() && file.open(QIODevice::ReadOnly) && file.readAll() == kCsv;
        }
        const QString chosen = m_kind == QLatin1String("folder dialog") ? kFolderName : kListName;
        return QDir::cleanPath(*m_outcome->path) == QDir(m_folder).filePath(chosen);
    }
    // Anything of it happened: a file written, a choice handed back, an answer taken.
    bool anythingDone() const {
        return m_finished || (m_outcome && m_outcome->done) || QFile::exists(QDir(m_folder).filePath(kSavedName));
    }

private:
    QString m_kind;
    QWidget *m_main;
    QString m_folder;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_panel;
    std::shared_ptr<Outcome> m_outcome;
    bool m_finished = false;
};

// Counts the file dialogs that show.
class FileDialogShows : public QObject {
public:
    FileDialogShows() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && qobject_cast<QFileDialog *>(watched)) ++count;
        return false;
    }
};

// The application's windows on screen besides the main one (tool tips aside).
QList<QWidget *> otherWindowsShown(QWidget *main) {
    QList<QWidget *> shown;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != main && top->isVisible() && top->windowType() != Qt::ToolTip) shown.append(top);
    }
    return shown;
}

// Locks on a return to the foreground: for the PIN, or, with the secure storage failing,
// because nobody can tell whether a PIN is set.
void lock(LockFixture &f, bool storageFails = false) {
    f.signInWithPin();
    if (storageFails) f.store.secrets.setMode(InMemorySecretStorage::Mode::Fail);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

// Types the PIN on the lock screen's pad, once the screen has read the PIN's length (it shows
// six places until then). A lock for a storage that failed is first tried again, the storage
// answering by then.
bool unlock(MainWindow &w, LockFixture &f, bool storageFails = false) {
    if (storageFails) {
        auto *retry = w.screen() ? w.screen()->findChild<QAbstractButton *>(QStringLiteral("lockRetry")) : nullptr;
        if (!retry || !retry->isVisible() || !w.screen()->isStorageUnavailable()) return false;
        f.store.secrets.setMode(InMemorySecretStorage::Mode::Normal);
        retry->click();
    }
    const bool ready = processEventsUntil([&w] {
        return w.screen() &&
               w.screen()->findChild<QWidget *>(QStringLiteral("pinDots"))->property("length").toInt() == 4;
    });
    if (!ready) return false;
    for (const QChar digit : QStringLiteral("1234"))
        w.screen()->findChild<QAbstractButton *>(QStringLiteral("pinKey_") + digit)->click();
    return true;
}

} // namespace lock_other_windows

// While the application is locked, none of its other windows (a file dialog of an export or
// an import, a message box, a detached panel) is on screen, read by assistive technology or
// reached by keys, the mouse or a press of assistive technology; one open at the lock comes
// back after the unlock as it was, one due during the lock opens after it; either can then be
// finished.
class LockOtherWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void otherWindowsWaitForTheUnlock_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opensWhileLocked");
        QTest::addColumn<bool>("storageFails"); // locked because the keyring could not be read
        for (const char *kind : {"save dialog", "folder dialog", "open dialog", "message box", "detached window"}) {
            QTest::addRow("%s open at the lock", kind) << QString::fromLatin1(kind) << false << false;
            QTest::addRow("%s due during the lock", kind) << QString::fromLatin1(kind) << true << false;
        }
        QTest::newRow("message box open at a lock for an unreadable keyring")
            << QStringLiteral("message box") << false << true;
        QTest::newRow("save dialog due during a lock for an unreadable keyring")
            << QStringLiteral("save dialog") << true << true;
    }
    void otherWindowsWaitForTheUnlock() {
        using namespace lock_other_windows;
        QFETCH(QString, kind);
        QFETCH(bool, opensWhileLocked);
        QFETCH(bool, storageFails);
        DesktopFileDialogs::install();
        const auto uninstall = qScopeGuard([] { FileDialogs::setInstance(nullptr); });
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        LockFixture f;
        MainWindow w(f);
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        QVERIFY(processEventsUntil([&] { return f.state().initialized; }));
        QVERIFY(!w.screen());
        OtherWindow other(kind, w.window, QDir(folder.path()).canonicalPath());

        // Open before the lock: filled in, its field focused, read by assistive technology.
        QRect placeBefore;
        QPointer<QWidget> focusBefore;
        QList<QAccessible::Id> describedBefore;
        if (!opensWhileLocked) {
            other.open();
            QVERIFY(processEventsUntil([&] { return other.window() && other.window()->isVisible(); }));
            other.fill();
            QCOMPARE(other.held(), other.expectedHeld());
            // The user moved it aside (a dialog shown again would otherwise be centred anew).
            const QPoint moved = other.window()->geometry().topLeft() + QPoint(37, 23);
            other.window()->windowHandle()->setPosition(moved);
            QVERIFY(processEventsUntil([&] { return other.window()->geometry().topLeft() == moved; }));
            placeBefore = other.window()->geometry();
            focusBefore = other.window()->focusWidget();
            QVERIFY(focusBefore);
            for (QWidget *node : {other.keys(), static_cast<QWidget *>(other.finishButton()), other.window()})
                describedBefore.append(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(node)));
        }

        lock(f, storageFails);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.screen()->isVisible(); }));
        QCOMPARE(w.screen()->isStorageUnavailable(), storageFails);
        // The lock screen's window has the keyboard.
        QVERIFY(processEventsUntil([&] { return QApplication::activeWindow() == w.window; }));
        auto shows = std::make_unique<FileDialogShows>();
        if (opensWhileLocked) {
            other.open();
            QCoreApplication::processEvents();
        }

        // Nothing of it is on screen, and nothing modal stands over the lock.
        QVERIFY2(otherWindowsShown(w.window).isEmpty(),
                 qPrintable(otherWindowsShown(w.window).value(0) ? otherWindowsShown(w.window).value(0)->windowTitle()
                                                                 : QString()));
        QVERIFY(!QApplication::activeModalWidget());

        // Assistive technology, from the application down (hidden nodes too), reaches the lock
        // screen's window only and reads nothing the other window holds.
        QStringList heard;
        QList<QObject *> reached;
        walkAll(QAccessible::queryAccessibleInterface(qApp), [&](QAccessibleInterface *node) {
            heard.append(said(node));
            reached.append(node->object());
        });
        for (const QString &secret : other.secrets())
            QVERIFY2(!heard.join(QLatin1Char('\n')).contains(secret), qPrintable(secret));
        for (QObject *object : std::as_const(reached)) {
            auto *widget = qobject_cast<QWidget *>(object);
            QVERIFY2(object == qApp || (widget && widget->window() == w.window),
                     qPrintable(object ? QString::fromLatin1(object->metaObject()->className()) : QString()));
        }

        if (QWidget *window = other.window()) {
            // Reached directly, or by what an assistive technology kept from before the lock, its
            // widgets say nothing and their presses do nothing.
            QList<QAccessibleInterface *> nodes;
            for (QAccessible::Id id : std::as_const(describedBefore))
                if (QAccessibleInterface *kept = QAccessible::accessibleInterface(id)) nodes.append(kept);
            for (QWidget *node : {other.keys(), static_cast<QWidget *>(other.finishButton()), window})
                nodes.append(QAccessible::queryAccessibleInterface(node));
            for (QAccessibleInterface *node : std::as_const(nodes)) {
                QVERIFY2(node->state().invisible, qPrintable(said(node)));
                for (const QString &secret : other.secrets())
                    QVERIFY2(!said(node).contains(secret), qPrintable(said(node)));
                QCOMPARE(node->childCount(), 0);
                if (QAccessibleActionInterface *actions = node->actionInterface()) {
                    QVERIFY2(actions->actionNames().isEmpty(), qPrintable(said(node)));
                    actions->doAction(QAccessibleActionInterface::pressAction());
                }
            }
            // Keys and clicks aimed at it do nothing.
            const QString heldBefore = other.held();
            QTest::keyClicks(other.keys(), QStringLiteral("zz"));
            QTest::keyClick(other.keys(), Qt::Key_Return);
            QTest::mouseClick(other.finishButton(), Qt::LeftButton);
            QCoreApplication::processEvents();
            QCOMPARE(other.held(), heldBefore);
        }
        QVERIFY(!other.anythingDone());
        QVERIFY(otherWindowsShown(w.window).isEmpty());
        // A file dialog never shows during the lock, not even for a moment: the desktop's own
        // dialog, drawn outside the application, could not be held out of sight.
        QCOMPARE(shows->count, 0);
        shows.reset();

        // The unlock brings it back as it was (or opens it now), read again by assistive
        // technology, and it can be finished.
        QVERIFY(unlock(w, f, storageFails));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        QVERIFY(processEventsUntil([&] { return other.window() && other.window()->isVisible(); }));
        QVERIFY(!other.anythingDone());
        QVERIFY(processEventsUntil([&] { return QApplication::activeWindow() == other.window(); }));
        if (!opensWhileLocked) {
            QCOMPARE(other.held(), other.expectedHeld());
            QCOMPARE(other.window()->geometry(), placeBefore);
            QCOMPARE(other.window()->focusWidget(), focusBefore.data());
        } else {
            other.fill();
        }
        QStringList read;
        walkShown(QAccessible::queryAccessibleInterface(qApp),
                  [&](QAccessibleInterface *node) { read.append(said(node)); });
        QVERIFY2(read.join(QLatin1Char('\n')).contains(other.expectedHeld()), qPrintable(read.join(QLatin1Char('\n'))));
        QTest::keyClick(other.keys(), Qt::Key_Return);
        QVERIFY(processEventsUntil([&] { return other.finished(); }));
    }

    // A popup menu, open at the lock or popped up during it, closes and stays closed.
    void popupMenusClose_data() {
        QTest::addColumn<bool>("opensWhileLocked");
        QTest::newRow("open at the lock") << false;
        QTest::newRow("popped up during the lock") << true;
    }
    void popupMenusClose() {
        using namespace lock_other_windows;
        QFETCH(bool, opensWhileLocked);
        LockFixture f;
        MainWindow w(f);
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        QVERIFY(processEventsUntil([&] { return f.state().initialized; }));
        QPointer<QMenu> menu = new QMenu(w.window);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(kPanelText);
        if (!opensWhileLocked) menu->popup(w.window->mapToGlobal(QPoint(40, 40)));
        lock(f);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.screen()->isVisible(); }));
        if (opensWhileLocked) {
            menu->popup(w.window->mapToGlobal(QPoint(40, 40)));
            // Not read by assistive technology even before it has closed.
            QStringList heard;
            walkAll(QAccessible::queryAccessibleInterface(qApp),
                    [&](QAccessibleInterface *node) { heard.append(said(node)); });
            QVERIFY(!heard.join(QLatin1Char('\n')).contains(kPanelText));
        }
        QVERIFY(processEventsUntil([&] { return !menu || !menu->isVisible(); }));
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(unlock(w, f));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        QCoreApplication::processEvents();
        QVERIFY(!menu || !menu->isVisible());
        QVERIFY(otherWindowsShown(w.window).isEmpty());
    }

    // A dialog the desktop draws outside the application cannot be held out of sight: an
    // answer it gives while the application is locked saves nothing, and the dialog is over.
    void anAnswerGivenWhileLockedSavesNothing() {
        using namespace lock_other_windows;
        DesktopFileDialogs::install();
        const auto uninstall = qScopeGuard([] { FileDialogs::setInstance(nullptr); });
        QTemporaryDir folder;
        LockFixture f;
        MainWindow w(f);
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        QVERIFY(processEventsUntil([&] { return f.state().initialized; }));
        OtherWindow other(QStringLiteral("save dialog"), w.window, QDir(folder.path()).canonicalPath());
        other.open();
        QVERIFY(processEventsUntil([&] { return other.window() && other.window()->isVisible(); }));
        other.fill();
        auto *dialog = qobject_cast<QFileDialog *>(other.window());
        lock(f);
        QVERIFY(processEventsUntil([&] { return w.screen() && w.screen()->isVisible(); }));
        static_cast<QDialog *>(dialog)->accept(); // as the desktop reports a choice
        QVERIFY(processEventsUntil([&] { return other.anythingDone(); }));
        QVERIFY(!other.finished());
        QVERIFY(!QFile::exists(QDir(folder.path()).filePath(kSavedName)));
        QVERIFY(unlock(w, f));
        QVERIFY(processEventsUntil([&] { return !w.screen(); }));
        QCoreApplication::processEvents();
        QVERIFY(otherWindowsShown(w.window).isEmpty());
    }
};

TESSARO_TEST(LockOtherWindowsTest)
#include "lock_other_windows_test.moc"
