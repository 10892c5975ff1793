/*
 * Checks small helpers that reach outside the program: bot links, the birth date picker, and
 * saving files through a dialog. FakeLauncher and FakeDialogs register themselves as the shared
 * instance for as long as they live, so they must exist before the helper runs and stay until its
 * task has ended. The tests then compare what a fake recorded with what the helper returned,
 * showed or wrote. Tasks that finish by themselves are run with awaitTask. The picker tests start
 * theirs detached, since they have to press a button while the task is still waiting.
 */
#include "payment_test_kit.h"

#include "core/async/detached.h"
#include "core/export/file_save_share.h"
#include "core/utils/bot_link.h"
#include "core/utils/url_launcher.h"
#include "core/utils/wallet_csv_share.h"
#include "shared/widgets/app_utility_actions.h"
#include "shared/widgets/strings.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// A URL launcher that opens, refuses or fails as the test says, and records what it got.
class FakeLauncher final : public UrlLauncher {
public:
    enum class Answer { opens, refuses, throws };
    // Construction installs the fake and destruction resets the shared instance to null, whichever
    // fake is registered then. Two of them should not overlap in one test.
    explicit FakeLauncher(Answer answer) : m_answer(answer) { UrlLauncher::setInstance(this); }
    ~FakeLauncher() override { UrlLauncher::setInstance(nullptr); }
    QCoro::Task<bool> open(QUrl url) override {
        // The address is recorded before the answer is chosen, so a refused or failed launch is
        // counted as well.
        opened.append(url);
        // Because this is a coroutine, the exception is stored in the returned task and comes out
        // where the caller awaits it, not at the call itself.
        if (m_answer == Answer::throws) throw std::runtime_error("no handler");
        co_return m_answer == Answer::opens;
    }
    QList<QUrl> opened;

private:
    Answer m_answer;
};

// Save dialogs that answer with a path (or nothing) and record what they were asked.
class FakeDialogs final : public FileDialogs {
public:
    // No value stands for a cancelled dialog, while an empty string stands for a dialog that
    // answered with an empty path. The save tests cover both.
    explicit FakeDialogs(std::optional<QString> answer) : m_answer(std::move(answer)) {
        FileDialogs::setInstance(this);
    }
    ~FakeDialogs() override { FileDialogs::setInstance(nullptr); }
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        requests.append(request);
        co_return std::optional<QString>(m_answer); // a copy: the answer serves every call
    }
    QCoro::Task<std::optional<QString>> folderPath(QString) override { co_return std::nullopt; }
    QList<SaveDialogRequest> requests;

private:
    std::optional<QString> m_answer;
};

// A file that can't be opened gives the same empty result as an empty file, so this is useful only
// where some content is expected.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The arguments are taken by value, so they live in the coroutine's frame across suspensions. The
// extension comes before the name; both are strings, so swapping them would still compile.
QCoro::Task<std::optional<QString>> save(QByteArray bytes, QString extension, QString name) {
    co_return co_await saveDesktopFile(std::move(bytes), std::move(extension), std::move(name));
}

} // namespace

// The declaration specializes a Qt template and has to stand at global scope, outside the unnamed
// namespace. It lets the enum serve as a column type in the test table.
Q_DECLARE_METATYPE(FakeLauncher::Answer)

class SmallUtilitiesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void botLinks_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("link"); // empty: no link
        QTest::newRow("root path, at sign") << QStringLiteral("https://t.me/") << QStringLiteral("@tessaro_bot")
                                            << QStringLiteral("https://t.me/tessaro_bot");
        // All slashes at the end of the base path are dropped and one is put before the name, so
        // the result has no empty path parts.
        QTest::newRow("trailing slashes") << QStringLiteral("https://web.example/chat///") << QStringLiteral("bot")
                                          << QStringLiteral("https://web.example/chat/bot");
        // The name goes at the end of the path, in front of the query and the fragment, not at the
        // end of the whole text. The plus sign is kept as it is.
        QTest::newRow("query and fragment stay")
            << QStringLiteral("https://web.example/c?start=1#top") << QStringLiteral("a+b_9")
            << QStringLiteral("https://web.example/c/a+b_9?start=1#top");
        QTest::newRow("blanks around") << QStringLiteral("  https://t.me  ") << QStringLiteral("  @bot ")
                                       << QStringLiteral("https://t.me/bot");
        QTest::newRow("blank inside the name")
            << QStringLiteral("https://t.me/") << QStringLiteral("my bot") << QString();
        QTest::newRow("hyphen") << QStringLiteral("https://t.me/") << QStringLiteral("my-bot") << QString();
        QTest::newRow("empty name") << QStringLiteral("https://t.me/") << QString() << QString();
        QTest::newRow("only the at sign") << QStringLiteral("https://t.me/") << QStringLiteral("@") << QString();
        // Just one leading at sign is taken off. The second one remains as part of the name and
        // makes it invalid.
        QTest::newRow("two at signs") << QStringLiteral("https://t.me/") << QStringLiteral("@@bot") << QString();
        QTest::newRow("http") << QStringLiteral("http://t.me/") << QStringLiteral("bot") << QString();
        // The scheme is right here, but three slashes leave the host empty, which is refused as
        // well.
        QTest::newRow("no host") << QStringLiteral("https:///bots") << QStringLiteral("bot") << QString();
        QTest::newRow("not a link") << QStringLiteral("t.me") << QStringLiteral("bot") << QString();
    }
    void botLinks() {
        QFETCH(QString, base);
        QFETCH(QString, user);
        QFETCH(QString, link);
        const std::optional<QUrl> built = botLinkUri(base, user);
        // An empty cell in the link column means that no link may be built; the failure message
        // then shows the link that came out instead.
        if (link.isEmpty()) {
            QVERIFY2(!built, qPrintable(built ? built->toString() : QString()));
        } else {
            QVERIFY(built);
            QCOMPARE(built->toString(QUrl::FullyEncoded), link);
        }
    }

    void openingABot_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<FakeLauncher::Answer>("answer");
        QTest::addColumn<int>("launches");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::newRow("opens") << QStringLiteral("bot") << FakeLauncher::Answer::opens << 1 << QString();
        QTest::newRow("refused") << QStringLiteral("bot") << FakeLauncher::Answer::refuses << 1 << S::botLinkNotOpened;
        // An exception from the launcher must end inside openBotLink and give the same notice as a
        // refusal. If it came through, awaitTask would throw and the test would fail.
        QTest::newRow("launcher fails") << QStringLiteral("bot") << FakeLauncher::Answer::throws << 1
                                        << S::botLinkNotOpened;
        // The blank makes the name invalid, so the launcher must not be called at all and the
        // notice is a different one.
        QTest::newRow("no link") << QStringLiteral("bad name") << FakeLauncher::Answer::opens << 0
                                 << S::botLinkUnavailable;
    }
    void openingABot() {
        QFETCH(QString, user);
        QFETCH(FakeLauncher::Answer, answer);
        QFETCH(int, launches);
        QFETCH(QString, notice);
        // The clock is declared before the window and therefore destroyed after it, so the
        // window's timers don't outlive the clock they run on.
        ManualClock clock;
        FakeLauncher launcher(answer);
        auto window = activeHost(new QWidget);
        awaitTask(openBotLink(window.get(), QStringLiteral("https://t.me/"), user));
        QCOMPARE(launcher.opened.size(), launches);
        if (launches) QCOMPARE(launcher.opened.first(), QUrl(QStringLiteral("https://t.me/bot")));
        GlassSnackBar *bar = OverlayHost::of(window.get())->currentSnackBar();
        // A missing bar is read as an empty message, so the success row, whose notice is empty,
        // also proves that nothing was shown.
        QCOMPARE(bar ? bar->message() : QString(), notice);
        if (notice == S::botLinkNotOpened) {
            // The notice offers to copy the link while it is shown, and ends on its time-out
            // like every bar.
            QCOMPARE(bar->data().actionLabel, S::copyLink);
            clock.advance(std::chrono::seconds(1));
            // The same bar must still be up after one second, which comparing the pointers shows;
            // a new bar with the same text would not pass.
            QCOMPARE(OverlayHost::of(window.get())->currentSnackBar(), bar);
            // The clipboard is shared by the whole process, so it is emptied first. The link found
            // afterwards can only come from the action.
            QGuiApplication::clipboard()->clear();
            bar->triggerAction();
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://t.me/bot"));
        } else if (notice == S::botLinkUnavailable) {
            QVERIFY(bar->data().actionLabel.isEmpty());
            // The clock is moved by hand, so the time-out is reached without a real wait of five
            // seconds.
            clock.advance(std::chrono::seconds(5));
            QVERIFY(!OverlayHost::of(window.get())->currentSnackBar());
        }
    }

    void noNoticeAfterTheViewIsGone() {
        FakeLauncher launcher(FakeLauncher::Answer::refuses);
        // The null pointer stands for a view that was closed before the task got to its notice.
        // The launcher refuses, so the task takes the path that would show one. It must finish
        // without a window, and the link is still tried once.
        QPointer<QWidget> gone;
        awaitTask(openBotLink(gone, QStringLiteral("https://t.me/"), QStringLiteral("bot")));
        QCOMPARE(launcher.opened.size(), 1);
    }

    void birthDatePicker_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<JalaliDate>("initial");
        QTest::newRow("Persian digits") << QStringLiteral("۱۳۷۰/۵/۲۰") << jd(1370, 5, 20);
        // The 30th of the twelfth month exists only in leap years such as 1399, so this row also
        // checks that a valid leap day is not replaced.
        QTest::newRow("ASCII digits") << QStringLiteral("1399/12/30") << jd(1399, 12, 30);
        // This text splits into three numbers but names no real date. Like text that can't be read
        // at all, it falls back to 1378/1/1.
        QTest::newRow("no such day") << QStringLiteral("1370/13/40") << jd(1378, 1, 1);
        QTest::newRow("letters") << QStringLiteral("abc") << jd(1378, 1, 1);
        QTest::newRow("two parts") << QStringLiteral("1370/5") << jd(1378, 1, 1);
        QTest::newRow("empty") << QString() << jd(1378, 1, 1);
    }
    void birthDatePicker() {
        QFETCH(QString, current);
        QFETCH(JalaliDate, initial);
        // The day is fixed because the picker's range ends today: with this clock its last date is
        // 1403/1/1.
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0))); // 1403/01/01
        auto window = activeHost(new QWidget);
        // The outer optional tells whether the task has finished, the inner one holds its answer.
        // A single optional could not tell a picker that is still open from one closed without a
        // choice.
        std::optional<std::optional<QString>> result;
        auto task = pickBirthDate(window.get(), current);
        // The lambda has no captures and gets the task and the result pointer as parameters.
        // Captures would be destroyed with the temporary lambda at the end of this statement,
        // while parameters are kept in the coroutine's frame.
        runDetached(
            [](QCoro::Task<std::optional<QString>> t, std::optional<std::optional<QString>> *out) -> QCoro::Task<void> {
                *out = co_await std::move(t);
            }(std::move(task), &result));
        // The sheet is awaited rather than read at once, so the test does not depend on the picker
        // being open as soon as the task starts.
        auto *picker = awaitSheet<JalaliDatePickerSheet>(*window);
        QVERIFY(picker);
        QCOMPARE(picker->selectedDate(), initial);
        QCOMPARE(picker->selection().range().first, jd(1283, 1, 1));
        QCOMPARE(picker->selection().range().last, jd(1403, 1, 1));
        // Confirming without moving a wheel returns the initial date, formatted as text.
        picker->confirmButton()->click();
        QVERIFY(processEventsUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, std::optional<QString>(formatJalali(initial)));
    }

    void birthDatePickerClosedWithoutChoice() {
        ManualClock clock;
        auto window = activeHost(new QWidget);
        std::optional<std::optional<QString>> result;
        runDetached([](QPointer<QWidget> w, std::optional<std::optional<QString>> *out) -> QCoro::Task<void> {
            *out = co_await pickBirthDate(w, QString());
        }(window.get(), &result));
        auto *picker = awaitSheet<JalaliDatePickerSheet>(*window);
        QVERIFY(picker);
        picker->cancelButton()->click();
        QVERIFY(processEventsUntil([&] { return result.has_value(); }));
        // The task has finished, as the wait above shows, so the empty inner optional means closed
        // without a choice.
        QCOMPARE(*result, std::optional<QString>());
    }

    void saveFileNames_data() {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        // Both kinds of slash count as separators on any platform, and only the part after the
        // last one is kept.
        QTest::newRow("folders of both kinds")
            << QStringLiteral("C:\\reports\\2024/summary") << QStringLiteral("pdf") << QStringLiteral("summary.pdf");
        // The ending is compared without regard to case, so no second one is added, and the name
        // keeps its own spelling.
        QTest::newRow("upper-case ending")
            << QStringLiteral("a/b\\invoice_52.PDF") << QStringLiteral("pdf") << QStringLiteral("invoice_52.PDF");
        // Nothing follows the last separator, so the name is empty and the extension alone
        // remains.
        QTest::newRow("ends in a separator")
            << QStringLiteral("exports/") << QStringLiteral("pdf") << QStringLiteral(".pdf");
        QTest::newRow("already a csv") << QStringLiteral("wallet_transactions.csv") << QStringLiteral("csv")
                                       << QStringLiteral("wallet_transactions.csv");
        // Only the wanted extension counts as present. Another one is taken as part of the name,
        // and .csv is added after it.
        QTest::newRow("another ending") << QStringLiteral("report.txt") << QStringLiteral("csv")
                                        << QStringLiteral("report.txt.csv");
    }
    void saveFileNames() {
        QFETCH(QString, suggested);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QCOMPARE(desktopSaveFileName(suggested, extension), name);
    }

    void savingWritesTheChosenFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The old file has 4096 bytes and the new content 30. A write that did not shorten the
            // file would leave old bytes behind, and the comparison below would show them.
            old.write(QByteArray(4096, 'x'));
        }
        FakeDialogs dialogs(path);
        // The two literals must stay apart: a hex escape takes in all hex digits that follow, so
        // the d and a of "date" would become part of the last byte's escape.
        const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + QByteArrayLiteral("date,amount\n1403/01/01,100\n");
        QCOMPARE(awaitTask(save(bytes, QStringLiteral("csv"), QStringLiteral("exports\\out"))),
                 std::optional<QString>(path));
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.first().title, QStringLiteral("ذخیره فایل"));
        // The folder part is removed and the extension added before the dialog is asked, so it
        // gets "out.csv" for "exports\out".
        QCOMPARE(dialogs.requests.first().suggestedName, QStringLiteral("out.csv"));
        QCOMPARE(dialogs.requests.first().extension, QStringLiteral("csv"));
        // The earlier, longer file is replaced whole; nothing else is left in the folder.
        QCOMPARE(readAll(path), bytes);
        // Hidden files are listed too, so a temporary file left by the save would be noticed even
        // if its name began with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.csv")});
    }

    void cancelledOrFailedSaveLeavesNoFile_data() {
        QTest::addColumn<QString>("answer"); // relative to a fresh folder; "-" for a cancelled dialog
        QTest::addColumn<bool>("throws");
        QTest::newRow("cancelled") << QStringLiteral("-") << false;
        QTest::newRow("empty path") << QString() << false;
        QTest::newRow("missing folder") << QStringLiteral("missing/out.pdf") << true;
        QTest::newRow("a folder stands there") << QStringLiteral("taken") << true;
    }
    void cancelledOrFailedSaveLeavesNoFile() {
        QFETCH(QString, answer);
        QFETCH(bool, throws);
        QTemporaryDir dir;
        // The folder is made for each row, not only for the one that aims at it, so the listing at
        // the end is the same in all cases.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        std::optional<QString> path;
        // An empty answer is passed on as it is, because joining it to the folder would turn it
        // into a real path.
        if (answer != QLatin1String("-")) path = answer.isEmpty() ? QString() : dir.filePath(answer);
        FakeDialogs dialogs(path);
        bool threw = false;
        try {
            // A cancelled dialog and an empty path both give no value and no error. A path that
            // can't be written raises an exception instead, which passes through save and
            // awaitTask to the handler below.
            QCOMPARE(awaitTask(save(QByteArrayLiteral("%PDF-1.4"), QStringLiteral("pdf"), QStringLiteral("r"))),
                     std::optional<QString>());
        } catch (const FileWriteException &e) {
            threw = true;
            // The exception carries the path the dialog answered with. Reading it from the
            // optional is fine here, since the cancelled row expects no exception.
            QCOMPARE(e.path(), *path);
        }
        QCOMPARE(threw, throws);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("taken")});
        // The listing above doesn't look inside the folder, so this checks that nothing was
        // written into it in place of a file.
        QVERIFY(QDir(dir.filePath(QStringLiteral("taken"))).isEmpty());
    }

    void walletCsv() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.csv"));
        {
            // The block ends the first fake before the second is made, so its destructor can't
            // reset the instance while the second is in use.
            FakeDialogs dialogs(path);
            QVERIFY(awaitTask(shareWalletCsv(QByteArrayLiteral("a,b\n"))));
            QCOMPARE(dialogs.requests.first().suggestedName, QStringLiteral("wallet_transactions.csv"));
            QCOMPARE(dialogs.requests.first().extension, QStringLiteral("csv"));
            QCOMPARE(readAll(path), QByteArrayLiteral("a,b\n"));
        }
        FakeDialogs cancelled(std::nullopt);
        // A cancelled dialog is reported as false, not as an error, while a written file gives
        // true.
        QVERIFY(!awaitTask(shareWalletCsv(QByteArrayLiteral("a,b\n"))));
    }
};

// As Q_OBJECT is used in a .cpp file, the moc output has to be included below, after the class and
// the types it refers to.
TESSARO_TEST(SmallUtilitiesTest)
#include "small_utilities_test.moc"
