/*
 * Drives the seller's transaction import from end to end: text or a CSV file goes into the
 * add-transaction dialog, the submit coroutine asks for a confirmation, and the sales it pushes
 * land on a scripted ledger server. A fixture joins window, file picker, temporary files,
 * repository and server, so a test can compare what the user is told with what the server
 * received. Submitting suspends at the question, so a test has to answer it before awaiting the
 * run. The later tests measure the same question and error texts in small windows, and the last
 * one checks the format guide.
 */
#include "import_kit.h"
#include "support/test_registry.h"
#include "support/widgets/layout_check.h"
#include "support/widgets/window_shot.h"
#include "sync/transaction_repo_fixture.h"

#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/sync/page_sync.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/import_texts.h"
#include "features/seller/presentation/providers/transaction_import_plan.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/seller/presentation/widgets/add_transaction_dialog.h"
#include "features/seller/presentation/widgets/transaction_import_dialogs.h"
#include "shared/theme/app_colors.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace importtest;
using namespace synctest;

namespace {

// The ledger stand-in refuses a push whose description is "bad" (422) or "poor" (402).
struct ImportFixture : RepoFixture {
    // The dialogs open inside this window, and their questions and snack bars are read back
    // through it. Tests about small layouts resize it before opening the dialog.
    Window ui;
    // Answers the file choice with whatever `path` holds, so a test sets `path` first and calls
    // pickCsv() after. It also remembers the extensions it was asked for.
    ScriptedFilePicker picker;
    TempFiles files;
    // The buyer each import is booked to. The hash travels as counterparty_hash in the pushed
    // JSON, and the name appears in the confirmation question.
    domain::Contact customer;

    ImportFixture() {
        customer.hashId = QStringLiteral("B");
        customer.name = QStringLiteral("علی رضایی");
        // The copy has the type the provider hands out, and the lambda captures it by value, so
        // the override shares ownership of the repository with the fixture.
        std::shared_ptr<TransactionRepository> shared = repo;
        container.overrideWith(transactionRepoProvider, [shared](Ref &) { return shared; });
        // Background sync becomes a coroutine that ends at once, so it adds no traffic of its own
        // to the requests these tests count. The runner is set through a free function and not on
        // the fixture, which is why the destructor has to put it back.
        setBackgroundSyncRunner([](ProviderContainer *) -> QCoro::Task<void> { co_return; });
        // Plays the ledger for one pushed sale. Both refusals return before the append, so
        // `ledger` holds accepted sales alone, while pushes() counts the refused requests as well.
        server.on("POST", kLedgerPath, [this](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            const QString description = pushed.value(QStringLiteral("description")).toString();
            if (description == QLatin1String("bad"))
                return ScriptedResponse::json(
                    QJsonObject{{QStringLiteral("detail"), QStringLiteral("مبلغ نامعتبر است")}}, 422);
            if (description == QLatin1String("poor"))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("insufficient")}},
                                              402);
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            // take() removes the key while returning its value, so the counterparty is filed under
            // buyer_hash and the stored row no longer has counterparty_hash. This changes a parsed
            // copy; the recorded request still shows the sale as it was sent.
            pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
            ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
    }
    // An empty runner removes the replacement set in the constructor, so it does not carry over
    // into tests that run later in the same process.
    ~ImportFixture() { setBackgroundSyncRunner({}); }

    // Returns the dialog now on top. A run that saves something closes it, so after such a run the
    // tests look at `ui` and the server and no longer at this pointer.
    AddTransactionDialog *open() {
        showAddTransactionDialog(&ui.window, customer);
        return ui.topContent<AddTransactionDialog>();
    }
    // Counts requests and not saved sales: five valid rows of which two are refused still make 5.
    int pushes() const { return server.countOf(kLedgerPath, "POST"); }
    // Each sale the server received: "credit 1200 'note' 2026-05-27 [1:1200@2026-06-27]",
    // amounts in Toman and days as the local calendar has them.
    QStringList savedSales() const {
        // Turns a sent instant into a local day, because the same moment can fall on different
        // dates. In a zone at +03:30, 2026-05-26T20:30:00Z is midnight of 2026-05-27. A value that
        // does not parse gives an empty day, which then shows up in the comparison.
        const auto day = [](const QJsonValue &value) {
            return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toLocalTime().toString(u"yyyy-MM-dd");
        };
        QStringList out;
        // Walks the requests in the order the server recorded them, so comparing the result with a
        // list also checks the order in which the sales were sent.
        for (const RecordedRequest &request : server.requestsTo(kLedgerPath, "POST")) {
            const QJsonObject sale = request.json().toObject();
            QStringList installments;
            for (const QJsonValue &value : sale.value(QStringLiteral("installments")).toArray()) {
                const QJsonObject installment = value.toObject();
                // The wire carries rials, ten to a Toman, so 25000000 prints as 2500000.
                // toInteger() yields 0 for a missing or fractional value, so such an amount
                // appears as 0 in the line.
                installments << QStringLiteral("%1:%2@%3")
                                    .arg(installment.value(QStringLiteral("number")).toInt())
                                    .arg(installment.value(QStringLiteral("amount_rials")).toInteger() / 10)
                                    .arg(day(installment.value(QStringLiteral("due_date"))));
            }
            // The last three texts go into one arg() call, which fills their places together. With
            // separate calls, a description containing something like %4 would be taken for a
            // place still to be filled.
            out << QStringLiteral("%1 %2 '%3' %4 [%5]")
                       .arg(sale.value(QStringLiteral("type")).toString())
                       .arg(sale.value(QStringLiteral("amount_rials")).toInteger() / 10)
                       .arg(sale.value(QStringLiteral("description")).toString(),
                            day(sale.value(QStringLiteral("transaction_date"))), installments.join(u' '));
        }
        return out;
    }
    // The lines of a question that name a row.
    static QStringList rowLines(const QString &question) {
        // Keeps the lines starting with the row prefix and drops the others, such as the title,
        // the heading and the line that counts the unlisted rows. The same filter serves the
        // dialog's error text, which names its rows in the same form.
        QStringList out;
        for (const QString &line : question.split(u'\n'))
            if (line.startsWith(ImportTexts::rowPrefix)) out << line;
        return out;
    }
    // Submits and, when the input is valid, answers the count confirmation.
    void submit(AddTransactionDialog *dialog, bool expectConfirm = true, bool confirm = true) {
        // The coroutine runs up to its question and suspends there, so the task must be kept and
        // the question answered before it is awaited; awaiting first would wait for an answer
        // nobody gives. With expectConfirm false the input should be refused before any question,
        // and the run ends by itself. A QVERIFY that fails here leaves this helper only, and the
        // calling test goes on to its own checks.
        QCoro::Task<void> run = dialog->submit();
        if (expectConfirm)
            QVERIFY(ui.answerConfirm(QStringLiteral("import-confirm-run"), confirm,
                                     QStringLiteral("import-confirm-cancel")));
        awaitTask(std::move(run), 20000);
    }
    // Joins ready JSON objects into an array without parsing them, so the position of an object in
    // the list is the row number the messages use, counted from 1.
    static QString rows(const QStringList &objects) {
        return QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // Builds one JSON sale with an amount in Toman and no installments. The description is
    // inserted unescaped, so it must not hold quotes or backslashes. The descriptions "bad" and
    // "poor" choose the server's refusals, and the default "ok" is accepted.
    static QString row(int amount, const QString &description = QStringLiteral("ok")) {
        return QStringLiteral("{\"type\":\"credit\",\"amount\":%1,\"business_type\":\"goods\",\"description\":\"%2\","
                              "\"transaction_date\":\"2024-03-10T08:00:00Z\"}")
            .arg(amount)
            .arg(description);
    }
};

} // namespace

// Qt Test runs each private slot as a test and calls a slot ending in _data first to fill the
// table of the slot it is named after. The import tests build a new fixture in each run, so push
// counts, ledger and snack bars start empty for every table row.
class TransactionImportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsWithoutAnAmountAreLeftOutAndTheDialogCloses() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        QVERIFY(dialog);
        // The middle row has amount 0. It is dropped before the run, so two sales are pushed, and
        // the closing message speaks of 2 transactions without counting the dropped row as a
        // failure.
        dialog->jsonField()->setPlainText(f.rows({f.row(120000), f.row(0), f.row(80000)}));
        f.submit(dialog);
        QCOMPARE(f.pushes(), 2);
        QCOMPARE(f.ui.top(), nullptr);
        QCOMPARE(f.ui.snackMessages(), QStringList{QStringLiteral("۲ تراکنش ثبت شد")});
        // Without installments of its own a transaction gets one of its whole amount, due on its date.
        const QJsonObject pushed = f.server.requestsTo(kLedgerPath, "POST").first().json().toObject();
        const QJsonArray installments = pushed.value(QStringLiteral("installments")).toArray();
        QCOMPARE(installments.size(), 1);
        // 120000 Toman in the row becomes 1200000 rials on the wire, and the single installment
        // carries all of it.
        QCOMPARE(installments.first().toObject().value(QStringLiteral("amount_rials")).toInteger(), 1200000);
        // Read from the recorded request, where the key still has the name the client sent; the
        // server's handler renames it only in its own copy.
        QCOMPARE(pushed.value(QStringLiteral("counterparty_hash")).toString(), QStringLiteral("B"));
    }

    void failedRowsAreNumberedByTheirPlaceInTheInput() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        // Five valid rows after one without an amount: the third and fifth rows of the
        // input (places 4 and 6) are refused.
        dialog->jsonField()->setPlainText(
            f.rows({f.row(0), f.row(1000), f.row(2000), f.row(3000, QStringLiteral("bad")), f.row(4000),
                    f.row(5000, QStringLiteral("bad"))}));
        f.submit(dialog);
        // A 422 refuses one row and does not end the run: all five valid rows are sent, though the
        // third of them is already refused. The refusal for lack of balance behaves differently
        // and has its own test below.
        QCOMPARE(f.pushes(), 5);
        QCOMPARE(f.ui.top(), nullptr);
        const QList<SnackBarData> bars = f.ui.snackBars();
        // The outcome comes as two messages, first the counts on a bar without a colour of its
        // own, then the failed rows on an amber bar.
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars.at(0).message, QStringLiteral("۳ موفق، ۲ ناموفق"));
        QVERIFY(!bars.at(0).background);
        // One line for each refused row, numbered by its place in the input. The row with amount 0
        // holds place 1, so the refused rows are 4 and 6; counting the pushed rows instead would
        // give 3 and 5.
        const QStringList lines = bars.at(1).message.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("ردیف ۴: ")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("ردیف ۶: ")));
        // The server's refusal in Persian words, never a code.
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("[A-Za-z0-9]{3}"))), qPrintable(line));
        QCOMPARE(bars.at(1).background, std::optional<QColor>(QColor::fromRgba(AppPalette::amber)));
        QCOMPARE(bars.at(1).duration, std::chrono::milliseconds(8000));
        // The refused rows left nothing behind locally.
        QCOMPARE(f.transactions().size(), 3);
    }

    // A file holds the same charge twice, another sale between them. The first push meets a
    // gateway's 504 page, and the server files it as the next sale comes. The third row is a
    // sale of its own: it is sent, never taken for the first; the first is reported as not
    // known to be saved, never as saved. The server holds both charges.
    void equalRowsOfAFileAreTwoSales() {
        ImportFixture f;
        // Holds the push the server has accepted but not filed yet. The handler keeps its own
        // share of the pointer, because this local variable is destroyed before the fixture whose
        // server stores the handler.
        const auto waiting = std::make_shared<QList<QJsonObject>>();
        // Takes over the path from the fixture's handler for this test. It has no refusals, and it
        // decides when each push is filed.
        f.server.on("POST", kLedgerPath, [&f, waiting](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
            // The first push is filed only when the next one comes.
            for (const QJsonObject &late : std::as_const(*waiting)) f.ledger.append(late);
            // Emptied after filing, so the late sale enters the ledger once and not again with
            // every later push.
            waiting->clear();
            // The request being handled is already in the count, so 1 means the first push. That
            // rug waits; the lamp arrives as number 2, files the rug and then itself; the second
            // rug arrives as number 3 and is filed directly. The ledger ends with 3 sales.
            if (f.server.countOf(kLedgerPath, "POST") == 1)
                waiting->append(pushed);
            else
                f.ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
        // Spoils the answer to one push only. The handler still sees that request, so the sale
        // exists on the server while the client is told of a timeout.
        f.server.injectFault(ServerFault::gatewayTimeout, "POST", kLedgerPath, 1);
        AddTransactionDialog *dialog = f.open();
        dialog->jsonField()->setPlainText(
            f.rows({f.row(100000, QStringLiteral("rug")), f.row(50000, QStringLiteral("lamp")),
                    f.row(100000, QStringLiteral("rug"))}));
        f.submit(dialog);
        // Three rows, three requests: the first is not sent again after the timeout, which would
        // charge the buyer twice, and the third is not dropped for looking like the first.
        QCOMPARE(f.pushes(), 3);
        QCOMPARE(f.ledger.size(), 3);
        QStringList filed;
        for (const QJsonValue &v : std::as_const(f.ledger))
            filed << v.toObject().value(QStringLiteral("description")).toString();
        // Sorted so that the check concerns which sales were filed and not their order, which here
        // is rug, lamp, rug.
        filed.sort();
        QCOMPARE(filed, (QStringList{QStringLiteral("lamp"), QStringLiteral("rug"), QStringLiteral("rug")}));
        const QList<SnackBarData> bars = f.ui.snackBars();
        QCOMPARE(bars.size(), 2);
        // The first row counts among the failed ones although its sale did reach the ledger,
        // because the client has no proof of it. Its line therefore says that the outcome is
        // unknown, in place of a plain refusal.
        QCOMPARE(bars.at(0).message, QStringLiteral("۲ موفق، ۱ ناموفق"));
        QCOMPARE(bars.at(1).message, QStringLiteral("ردیف ۱: ") + ErrorTexts::outcomeUnknown());
    }

    void theRunStopsAtTheFirstRefusalForBalance() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->jsonField()->setPlainText(
            f.rows({f.row(1000), f.row(2000, QStringLiteral("poor")), f.row(3000), f.row(4000)}));
        f.submit(dialog);
        // The first row is saved and the second meets the 402, after which nothing more is sent: 2
        // pushes for 4 rows.
        QCOMPARE(f.pushes(), 2);
        const QStringList messages = f.ui.snackMessages();
        QCOMPARE(messages.size(), 2);
        // 1 saved and 3 failed: the refused row plus the two that were never sent. Only the
        // refused one gets a line, since the others have no error of their own.
        QCOMPARE(messages.at(0), QStringLiteral("۱ موفق، ۳ ناموفق"));
        QCOMPARE(messages.at(1),
                 QStringLiteral("ردیف ۲: ") +
                     AddTransactionDialog::errorMessage(std::make_exception_ptr(InsufficientBalanceException())));
        // The comparison above takes its expected text from the dialog's own function, so a wrong
        // text would agree with itself. This line pins the actual words about the wallet balance.
        QVERIFY(messages.at(1).contains(QStringLiteral("موجودی کیف‌پول کافی نیست")));
    }

    void declinedConfirmationSendsNothing() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        // A single object without the array brackets is accepted as an import of one row.
        dialog->jsonField()->setPlainText(f.row(1000));
        f.submit(dialog, true, false);
        QCOMPARE(f.pushes(), 0);
        // Declining returns to the same dialog, no longer busy, so the input is still there and
        // can be submitted again.
        QCOMPARE(f.ui.topContent<AddTransactionDialog>(), dialog);
        QVERIFY(!dialog->isBusy());
    }

    // Each case gives the selected tab, the text in the JSON field and the whole error expected. A
    // blank field and an empty array are not called invalid JSON: they are readable input that
    // holds no sale, so they get the other message.
    void inputThatCannotRunKeepsTheDialogOpen_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        // A bare 5 parses as JSON but is neither an object nor an array of them, so it gets the
        // same message as text that does not parse.
        QTest::newRow("a bare number") << int(AddTransactionDialog::kJsonTab) << "5" << ImportTexts::invalidJson;
        QTest::newRow("not JSON") << int(AddTransactionDialog::kJsonTab) << "{amount:" << ImportTexts::invalidJson;
        QTest::newRow("empty field") << int(AddTransactionDialog::kJsonTab) << "  " << ImportTexts::noValidTransaction;
        QTest::newRow("empty array") << int(AddTransactionDialog::kJsonTab) << "[]" << ImportTexts::noValidTransaction;
        QTest::newRow("only zero amounts")
            << int(AddTransactionDialog::kJsonTab) << "[{\"amount\":0}]"
            << ImportTexts::noValidTransaction + u'\n' + ImportTexts::rowPrefix + QStringLiteral("۱: ") +
                   ImportTexts::skipNoAmount + ImportTexts::leftOutItself;
        // The selected tab decides: valid JSON waits in the other tab.
        QTest::newRow("CSV tab without a file")
            << int(AddTransactionDialog::kCsvTab) << "{\"amount\":1000}" << ImportTexts::noValidTransaction;
    }
    void inputThatCannotRunKeepsTheDialogOpen() {
        QFETCH(int, tab);
        QFETCH(QString, json);
        QFETCH(QString, error);
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->jsonField()->setPlainText(json);
        dialog->selectTab(tab);
        // No confirmation is expected here: the input has to be refused before the question
        // appears. A question that did open would stay unanswered, and the run would not finish.
        f.submit(dialog, false);
        QCOMPARE(dialog->errorText(), error);
        QCOMPARE(f.pushes(), 0);
        QCOMPARE(f.ui.topContent<AddTransactionDialog>(), dialog);
    }

    void offlineShowsTheConnectionText() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->jsonField()->setPlainText(f.row(1000));
        // The connection goes after the dialog is open and filled. The question is still asked and
        // answered, and the missing connection ends the run after that, before any push.
        f.connectivity.setOffline();
        f.submit(dialog);
        QCOMPARE(dialog->errorText(), mutationErrorMessage(std::make_exception_ptr(OnlineRequiredException())));
        // Rules out the exception's bare code on the screen. The comparison above would not notice
        // it if the message function itself returned that code.
        QVERIFY(dialog->errorText() != QStringLiteral("online_required"));
        QCOMPARE(f.pushes(), 0);
        QCOMPARE(f.ui.topContent<AddTransactionDialog>(), dialog);
        QVERIFY(!dialog->isBusy());
    }

    void csvFileIsReadFromTheCsvTab() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        // Two lines share the reference tx-1 and repeat the sale's own cells, and differ in
        // installment number and due date. They are one sale of 5000000 with two installments of
        // 2500000, hence a single push with two installments further down.
        f.picker.path = f.files.write(
            QStringLiteral("sales.csv"),
            QByteArrayLiteral(
                "transaction_ref,type,amount,business_type,description,transaction_date,installment_number,"
                "installment_amount,due_date\n"
                "tx-1,credit,5000000,goods,x,2026-05-27T12:00:00.000Z,1,2500000,2026-06-27T12:00:00.000Z\n"
                "tx-1,credit,5000000,goods,x,2026-05-27T12:00:00.000Z,2,2500000,2026-07-27T12:00:00.000Z\n"));
        dialog->selectTab(AddTransactionDialog::kCsvTab);
        awaitTask(dialog->pickCsv());
        QCOMPARE(f.picker.lastExtensions, (QStringList{QStringLiteral("csv"), QStringLiteral("txt")}));
        QCOMPARE(dialog->csvFileName(), std::optional<QString>(QStringLiteral("sales.csv")));
        f.submit(dialog);
        QCOMPARE(f.pushes(), 1);
        const QJsonObject pushed = f.server.requestsTo(kLedgerPath, "POST").first().json().toObject();
        QCOMPARE(pushed.value(QStringLiteral("installments")).toArray().size(), 2);
    }

    // The limit is inclusive: 1048576 bytes pass and 1048577 do not. The largest size starts from
    // a qint64 so that the product is computed in 64 bits; 4294967296 does not fit a 32-bit int.
    void fileSizeIsCheckedBeforeReading_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exactly one MiB") << qint64(1048576) << true;
        QTest::newRow("one byte more") << qint64(1048577) << false;
        // Read whole, this one would take gigabytes of memory.
        QTest::newRow("four GiB") << qint64(4) * 1024 * 1024 * 1024 << false;
    }
    void fileSizeIsCheckedBeforeReading() {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->selectTab(AddTransactionDialog::kCsvTab);
        // A small file is chosen first so that the refusal of the second has something to
        // preserve. Without it, the test could not tell a kept choice from an empty one.
        f.picker.path = f.files.write(QStringLiteral("first.csv"), QByteArrayLiteral("amount\n1000\n"));
        awaitTask(dialog->pickCsv());
        f.picker.path = f.files.sized(QStringLiteral("big.csv"), size);
        awaitTask(dialog->pickCsv());
        if (accepted) {
            // An accepted file replaces the earlier one completely: no error, the new name, and a
            // text as long as the file, so nothing was cut off at the limit.
            QCOMPARE(dialog->errorText(), QString());
            QCOMPARE(dialog->csvFileName(), std::optional<QString>(QStringLiteral("big.csv")));
            QCOMPARE(dialog->csvText()->size(), size);
        } else {
            QCOMPARE(dialog->errorText(), ImportTexts::fileTooLarge);
            // The earlier file stays chosen.
            QCOMPARE(dialog->csvFileName(), std::optional<QString>(QStringLiteral("first.csv")));
        }
    }

    // What a sales file says reaches the ledger as written, or the question before the charged
    // run names each row that will not; a file that reads as no text is refused whole.
    void aSalesFileReachesTheLedgerAsWrittenOrItsRowsAreNamed_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("saved"); // what the server received, one sale a line
        QTest::addColumn<QStringList>("named"); // the rows the question names
        QTest::addColumn<QString>("refusal");   // the error line of a refused file
        // The column order for most cases: six cells describe the sale and the last three one
        // installment. Rows with the same transaction_ref belong to one sale.
        const QByteArray header = "transaction_ref,type,amount,business_type,description,transaction_date,"
                                  "installment_number,installment_amount,due_date\n";
        const QByteArray rug = "\xD9\x81\xD8\xB1\xD8\xB4"; // فرش in UTF-8
        const QStringList rugSale{
            QStringLiteral("credit 5000000 'فرش' 2026-05-27 [1:2500000@2026-06-27 2:2500000@2026-07-27]")};
        const QString cable = QStringLiteral("credit 800 'cable' 2026-05-28 [1:800@2026-06-28]");
        const QByteArray cableRow = "tx-2,credit,800,goods,cable,2026-05-28,1,800,2026-06-28\n";
        const auto row = [](int line, const QString &reason) {
            return ImportTexts::rowPrefix + formatPersianInt(line) + QStringLiteral(": ") + reason;
        };

        QTest::newRow("every cell filled")
            << header + "tx-1,credit,5000000,goods," + rug +
                   ",2026-05-27T12:00:00.000Z,1,2500000,2026-06-27T12:00:00.000Z\n" + "tx-1,credit,5000000,goods," +
                   rug + ",2026-05-27T12:00:00.000Z,2,2500000,2026-07-27T12:00:00.000Z\n"
            << rugSale << QStringList() << QString();
        // Inside quotes a comma and a line break belong to the cell, and a doubled quote stands
        // for one. The cable row after it shows that reading finds its place again once the quote
        // closes.
        QTest::newRow("a quoted cell keeps its commas, quotes and line breaks")
            << header + "tx-1,credit,1200,goods,\"TV, 32\"\" black\nsecond line\",2026-05-27,1,1200,2026-06-27\n" +
                   cableRow
            << QStringList{QStringLiteral("credit 1200 'TV, 32\" black\nsecond line' 2026-05-27 [1:1200@2026-06-27]"),
                           cable}
            << QStringList() << QString();
        // The second row repeats nothing but the reference. That is enough to attach its
        // installment to the sale above, and the result equals that of the fully filled file.
        QTest::newRow("the second installment's row with blank sale cells")
            << header + "tx-1,credit,5000000,goods," + rug + ",2026-05-27,1,2500000,2026-06-27\n" +
                   "tx-1,,,,,,2,2500000,2026-07-27\n"
            << rugSale << QStringList() << QString();
        // The type decides who owes whom, so an unknown word is not replaced by a default: the
        // whole sale is left out and named, while the cable sale in the same file is still sent.
        QTest::newRow("a type word that is neither credit nor debit")
            << header +
                   "tx-1,\xD8\xA8\xD8\xB3\xD8\xAA\xD8\xA7\xD9\x86\xDA\xA9\xD8\xA7\xD8\xB1,5000000,goods,x,2026-05-27,1,"
                   "5000000,2026-06-27\n" +
                   cableRow
            << QStringList{cable}
            << QStringList{row(2, ImportTexts::skipUnreadableType.arg(QStringLiteral("بستانکار")) +
                                      ImportTexts::leftOutTransaction.arg(QStringLiteral("۲")))}
            << QString();
        // The first six Jalali months have 31 days, so the days fall differently from the
        // Gregorian cases: 1405/03/06 is 2026-05-27, 1405/04/06 is 2026-06-27, and 1405/05/06 is
        // 2026-07-28, not the 27th. One of the due days is written in Persian digits.
        QTest::newRow("Jalali due days")
            << header + "tx-1,credit,5000000,goods," + rug +
                   ",1405/03/06,1,2500000,\xDB\xB1\xDB\xB4\xDB\xB0\xDB\xB5/"
                   "\xDB\xB0\xDB\xB4/\xDB\xB0\xDB\xB6\n" +
                   "tx-1,credit,5000000,goods," + rug + ",1405/03/06,2,2500000,1405/05/06\n"
            << QStringList{QStringLiteral(
                   "credit 5000000 'فرش' 2026-05-27 [1:2500000@2026-06-27 2:2500000@2026-07-28]")}
            << QStringList() << QString();
        QTest::newRow("a due day that cannot be read")
            << header + "tx-1,credit,5000000,goods," + rug + ",2026-05-27,1,2500000,2026-06-27\n" +
                   "tx-1,,,,,,2,2500000,next month\n" + cableRow
            << QStringList{cable}
            << QStringList{row(3, ImportTexts::skipUnreadableDueDate.arg(QStringLiteral("next month")) +
                                      ImportTexts::leftOutTransaction.arg(QStringLiteral("۲")))}
            << QString();
        // The cell does not begin with a quote, so the mark is an ordinary character and opens
        // nothing. The row after it is still read as a row of its own.
        QTest::newRow("an inch mark inside a description")
            << header + "tx-1,credit,1200,goods,TV 32\" black,2026-05-27,1,1200,2026-06-27\n" + cableRow
            << QStringList{QStringLiteral("credit 1200 'TV 32\" black' 2026-05-27 [1:1200@2026-06-27]"), cable}
            << QStringList() << QString();
        // The description's bytes are not valid UTF-8, so the reader has to recognise the other
        // encoding to arrive at the same word as the UTF-8 cases. The lines also end in CR LF, and
        // no carriage return may stay on the due date.
        QTest::newRow("a file in the Windows Persian code page")
            << header + "tx-1,credit,5000000,goods,\xDD\xD1\xD4,2026-05-27,1,2500000,2026-06-27\r\n" +
                   "tx-1,credit,5000000,goods,\xDD\xD1\xD4,2026-05-27,2,2500000,2026-07-27\r\n"
            << rugSale << QStringList() << QString();
        // Giving the length keeps the bytes after the zero; built from the literal alone, the
        // array would end there. The zero byte makes the file unreadable as text, so it is refused
        // when picked, before any row is looked at.
        QTest::newRow("a file that reads as no text")
            << header + QByteArray("tx-1,credit,5000000,goods,\xDD\0\xD4,2026-05-27,1,5000000,2026-06-27\n", 58)
            << QStringList() << QStringList() << ImportTexts::fileNotText;
        // The minus sign must not be dropped, which would turn a refund of 40 into a debit of 40.
        // The row is named with its reason, and the sale beside it is saved.
        QTest::newRow("a minus-sign refund beside a sale")
            << header + "tx-1,credit,5000000,goods," + rug + ",2026-05-27,1,5000000,2026-06-27\n" +
                   "tx-2,debit,-40,goods,refund,2026-05-28,,,\n"
            << QStringList{QStringLiteral("credit 5000000 'فرش' 2026-05-27 [1:5000000@2026-06-27]")}
            << QStringList{row(3, ImportTexts::skipNegativeAmount +
                                      ImportTexts::leftOutTransaction.arg(QStringLiteral("۳")))}
            << QString();
        QTest::newRow("a row without an amount and a quote left open")
            << header + cableRow + "tx-3,credit,,goods,x,2026-05-28,,,\n" +
                   "tx-4,credit,900,goods,\"open,2026-05-28,1,900,2026-06-28\n" + cableRow
            << QStringList{cable}
            << QStringList{row(3, ImportTexts::skipNoAmount + ImportTexts::leftOutItself),
                           row(4, ImportTexts::skipUnclosedQuote)}
            << QString();
        // The first row carries the sale and leaves its installment cells blank, so it adds no
        // installment. The three rows below supply them, each 1000000 and together the 3000000 of
        // the sale.
        QTest::newRow("a sale's row, then one row per installment")
            << header + "tx-1,credit,3000000,goods,x,1403/01/05,,,\n" + "tx-1,,,,,,1,1000000,1403/02/05\n" +
                   "tx-1,,,,,,2,1000000,1403/03/05\n" + "tx-1,,,,,,3,1000000,1403/04/05\n"
            << QStringList{QStringLiteral("credit 3000000 'x' 2024-03-24 [1:1000000@2024-04-24 "
                                          "2:1000000@2024-05-25 3:1000000@2024-06-25]")}
            << QStringList() << QString();
        QTest::newRow("installment amounts with dots between groups")
            << header + "tx-1,credit,3000000,goods,x,2026-05-27,1,1.000.000,2026-06-27\n" +
                   "tx-1,,,,,,2,\xDB\xB1\xD9\xAB\xDB\xB0\xDB\xB0\xDB\xB0\xD9\xAB\xDB\xB0\xDB\xB0\xDB\xB0,2026-07-27\n" +
                   "tx-1,,,,,,3,1000000,2026-08-27\n" + cableRow
            << QStringList{cable}
            << QStringList{row(2, ImportTexts::skipUnreadableInstallmentAmount.arg(QStringLiteral("1.000.000")) +
                                      ImportTexts::leftOutTransaction.arg(QStringLiteral("۲"))),
                           row(3, ImportTexts::skipUnreadableInstallmentAmount.arg(QStringLiteral("۱٫۰۰۰٫۰۰۰")) +
                                      ImportTexts::leftOutTransaction.arg(QStringLiteral("۲")))}
            << QString();
        // The commas split 1,200,000 into three cells, giving six cells under four columns.
        // Reading the fourth alone would save a debt of 1 Toman, so the row is left out and shown
        // as written. The cable sale has no due date and gets one installment due on its own day.
        QTest::newRow("an unquoted thousands separator in the last column")
            << QByteArray("type,description,transaction_date,amount\ncredit,rug,2026-05-27,1,200,000\n"
                          "credit,cable,2026-05-28,800\n")
            << QStringList{QStringLiteral("credit 800 'cable' 2026-05-28 [1:800@2026-05-28]")}
            << QStringList{row(2, ImportTexts::skipTooManyCells.arg(QStringLiteral("credit,rug,2026-05-27,1,200,000")) +
                                      ImportTexts::leftOutItself)}
            << QString();
        // A spreadsheet's number formats and units: every sale reaches the server with the
        // file's installments.
        const auto spreadsheet = [&](const QString &sale, const QString &installment, const QByteArray &end = {}) {
            // Writes one sale row with blank installment cells, three installment rows and the
            // cable sale. The amounts are passed exactly as a cell holds them, so one with commas
            // must bring its own quotes; `end` is added to each data row but not to the header.
            QByteArray file = header + "tx-1,credit," + sale.toUtf8() + ",goods,x,2026-05-27,,," + end + '\n';
            // The due month is 5 + n, which gives 2026-06-27, 2026-07-27 and 2026-08-27. The zero
            // before it is fixed, so the pattern only holds for months of one digit.
            for (int n = 1; n <= 3; ++n)
                file += "tx-1,,,,,," + QByteArray::number(n) + ',' + installment.toUtf8() + ",2026-0" +
                        QByteArray::number(5 + n) + "-27" + end + '\n';
            // The cable row already ends in a line break. It is taken off so that `end` comes
            // before the break and not at the start of a new line.
            return file + cableRow.chopped(1) + end + '\n';
        };
        const QStringList threeInstallments{QStringLiteral("credit 3000000 'x' 2026-05-27 [1:1000000@2026-06-27 "
                                                           "2:1000000@2026-07-27 3:1000000@2026-08-27]"),
                                            cable};
        QTest::newRow("a spreadsheet's two decimals")
            << spreadsheet(QStringLiteral("\"3,000,000.00\""), QStringLiteral("\"1,000,000.00\"")) << threeInstallments
            << QStringList() << QString();
        // Two different signs are used here: ٬ separates the groups and ٫ starts the decimals.
        // Since ٫ occurs once per amount it reads as a decimal part, unlike the case above where
        // it stands between groups.
        QTest::newRow("Persian separators with a decimal part")
            << spreadsheet(QStringLiteral("3٬000٬000٫00"), QStringLiteral("1٬000٬000٫00")) << threeInstallments
            << QStringList() << QString();
        QTest::newRow("one decimal") << spreadsheet(QStringLiteral("3000000.0"), QStringLiteral("1000000.0"))
                                     << threeInstallments << QStringList() << QString();
        QTest::newRow("a Toman unit on every amount")
            << spreadsheet(QStringLiteral("\"3,000,000 تومان\""), QStringLiteral("1000000 تومان")) << threeInstallments
            << QStringList() << QString();
        // The Arabic comma is a different character from the one that separates cells, so these
        // amounts need no quotes and stay in one cell.
        QTest::newRow("thousands grouped by Arabic commas")
            << spreadsheet(QStringLiteral("۳،۰۰۰،۰۰۰"), QStringLiteral("۱،۰۰۰،۰۰۰")) << threeInstallments
            << QStringList() << QString();
        // Nine columns in the header and ten cells in each data row, the last one empty. Surplus
        // cells without content are ignored; the case further down with a word in the tenth cell
        // shows the limit of that.
        QTest::newRow("a trailing comma on every data row")
            << spreadsheet(QStringLiteral("3000000"), QStringLiteral("1000000"), ",") << threeInstallments
            << QStringList() << QString();
        // The surplus cells are on the installment rows alone, two on each, so the rows of one
        // sale differ in length and still belong together.
        QTest::newRow("trailing empty cells on the installment rows")
            << header + "tx-1,credit,3000000,goods,x,2026-05-27,,,\n" + "tx-1,,,,,,1,1000000,2026-06-27,,\n" +
                   "tx-1,,,,,,2,1000000,2026-07-27,,\n" + "tx-1,,,,,,3,1000000,2026-08-27,,\n" + cableRow
            << threeInstallments << QStringList() << QString();
        // Ten times the debt the file states if read as Toman: named, nothing saved for it.
        QTest::newRow("an amount in Rials")
            << header + "tx-1,credit,\"1,200,000 " + QStringLiteral("ریال").toUtf8() +
                   "\",goods,x,2026-05-27,1,1200000,2026-06-27\n" + cableRow
            << QStringList{cable}
            << QStringList{row(2, ImportTexts::skipRialAmount.arg(QStringLiteral("1,200,000 ریال")) +
                                      ImportTexts::leftOutTransaction.arg(QStringLiteral("۲")))}
            << QString();
        // Controls: a row with something beyond the header is still named.
        QTest::newRow("a cell with content beyond the header")
            << header + "tx-1,credit,5000000,goods,x,2026-05-27,1,5000000,2026-06-27,extra\n" + cableRow
            << QStringList{cable}
            << QStringList{row(2, ImportTexts::skipTooManyCells.arg(
                                      QStringLiteral("tx-1,credit,5000000,goods,x,2026-05-27,1") + QChar(0x2026)) +
                                      ImportTexts::leftOutItself)}
            << QString();
        // With no installment columns at all, the sale gets one installment of its whole amount,
        // due on the sale's own date.
        QTest::newRow("a sale without installment columns")
            << QByteArray("type,amount,business_type,description,transaction_date\ncredit,5000000,goods,") + rug +
                   ",2026-05-27\n"
            << QStringList{QStringLiteral("credit 5000000 'فرش' 2026-05-27 [1:5000000@2026-05-27]")} << QStringList()
            << QString();
    }
    void aSalesFileReachesTheLedgerAsWrittenOrItsRowsAreNamed() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, saved);
        QFETCH(QStringList, named);
        QFETCH(QString, refusal);
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->selectTab(AddTransactionDialog::kCsvTab);
        f.picker.path = f.files.write(QStringLiteral("sales.csv"), file);
        awaitTask(dialog->pickCsv());
        // A refused file is turned down at picking: the error is shown and no file is chosen. The
        // submit that follows has nothing to run with, so it expects no question and sends
        // nothing.
        if (!refusal.isEmpty()) {
            QCOMPARE(dialog->errorText(), refusal);
            QCOMPARE(dialog->csvFileName(), std::nullopt);
            f.submit(dialog, false);
            QCOMPARE(f.pushes(), 0);
            return;
        }
        QCOMPARE(dialog->errorText(), QString());
        // Runs the steps of the fixture's submit() by hand, because the question has to be read
        // while it is open, between the start of the run and the answer.
        QCoro::Task<void> run = dialog->submit();
        const QString question = f.ui.confirmText(QStringLiteral("import-confirm-run"));
        QVERIFY(question.contains(ImportTexts::confirmTitle));
        QVERIFY(
            f.ui.answerConfirm(QStringLiteral("import-confirm-run"), true, QStringLiteral("import-confirm-cancel")));
        awaitTask(std::move(run), 20000);
        // Compared after the run has ended, when every push has reached the server. Both lists are
        // compared in order: the named rows as the question shows them, the sales as they were
        // sent.
        QCOMPARE(ImportFixture::rowLines(question), named);
        QCOMPARE(f.savedSales(), saved);
    }

    // The same amounts pasted as JSON, texts or numbers: every sale reaches the server with
    // the text's installments.
    void aSalesTextReachesTheLedgerAsWritten_data() {
        // The values carry their own JSON quotes, because they are placed into the text as they
        // are. That is how the table can offer the same amount once as a text and once as a bare
        // number.
        QTest::addColumn<QString>("sale");        // the sale's amount as the text has it
        QTest::addColumn<QString>("installment"); // each installment's
        QTest::newRow("a spreadsheet's two decimals")
            << QStringLiteral("\"3,000,000.00\"") << QStringLiteral("\"1,000,000.00\"");
        QTest::newRow("Persian separators with a decimal part")
            << QStringLiteral("\"3٬000٬000٫00\"") << QStringLiteral("\"1٬000٬000٫00\"");
        QTest::newRow("one decimal, as a text") << QStringLiteral("\"3000000.0\"") << QStringLiteral("\"1000000.0\"");
        QTest::newRow("one decimal, as a number") << QStringLiteral("3000000.0") << QStringLiteral("1000000.0");
        QTest::newRow("a Toman unit on every amount")
            << QStringLiteral("\"3,000,000 تومان\"") << QStringLiteral("\"1,000,000 تومان\"");
        QTest::newRow("thousands grouped by Arabic commas")
            << QStringLiteral("\"۳،۰۰۰،۰۰۰\"") << QStringLiteral("\"۱،۰۰۰،۰۰۰\"");
    }
    void aSalesTextReachesTheLedgerAsWritten() {
        QFETCH(QString, sale);
        QFETCH(QString, installment);
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        QStringList installments;
        for (int n = 1; n <= 3; ++n)
            installments << QStringLiteral("{\"number\":%1,\"amount\":%2,\"due_date\":\"2026-0%3-27\"}")
                                .arg(n)
                                .arg(installment)
                                .arg(5 + n);
        // Both amounts and installments are filled in by one arg() call. The second sale has no
        // installments in the text, so it is expected with one of 800 due on 2026-05-28.
        const QString text = QStringLiteral("[{\"type\":\"credit\",\"amount\":%1,\"description\":\"x\","
                                            "\"transaction_date\":\"2026-05-27\",\"installments\":[%2]},"
                                            "{\"type\":\"credit\",\"amount\":800,\"description\":\"cable\","
                                            "\"transaction_date\":\"2026-05-28\"}]")
                                 .arg(sale, installments.join(u','));
        dialog->jsonField()->setPlainText(text);
        QCoro::Task<void> run = dialog->submit();
        const QString question = f.ui.confirmText(QStringLiteral("import-confirm-run"));
        // The count is that of the sales to be saved, 2 here, and not of the installments. On
        // failure the question is printed together with the dialog's error, which tells why no
        // question may have appeared.
        QVERIFY2(question.contains(ImportTexts::confirmMessage.arg(formatAmount(2), f.customer.name)),
                 qPrintable(question + dialog->errorText()));
        QCOMPARE(ImportFixture::rowLines(question), QStringList());
        QVERIFY(
            f.ui.answerConfirm(QStringLiteral("import-confirm-run"), true, QStringLiteral("import-confirm-cancel")));
        awaitTask(std::move(run), 20000);
        QCOMPARE(f.savedSales(), (QStringList{QStringLiteral("credit 3000000 'x' 2026-05-27 [1:1000000@2026-06-27 "
                                                             "2:1000000@2026-07-27 3:1000000@2026-08-27]"),
                                              QStringLiteral("credit 800 'cable' 2026-05-28 [1:800@2026-05-28]")}));
    }

    // The question names what will not be saved, and «انصراف» sends nothing.
    void theQuestionNamesTheRowsLeftOutAndCancellingSendsNothing_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("named");
        const QString refund = ImportTexts::skipNegativeAmount + ImportTexts::leftOutItself;
        QTest::newRow("a CSV refund row")
            << int(AddTransactionDialog::kCsvTab) << QStringLiteral("amount,description\n1000,a\n-40,refund\n2000,b\n")
            << 2 << QStringList{ImportTexts::rowPrefix + QStringLiteral("۳: ") + refund};
        QTest::newRow("JSON objects without an amount or with a minus")
            << int(AddTransactionDialog::kJsonTab)
            << QStringLiteral("[{\"amount\":1000},{\"amount\":0},{\"amount\":-5}]") << 1
            << QStringList{ImportTexts::rowPrefix + QStringLiteral("۲: ") + ImportTexts::skipNoAmount +
                               ImportTexts::leftOutItself,
                           ImportTexts::rowPrefix + QStringLiteral("۳: ") + refund};
        // The question does not scroll: past ten rows it counts the rest.
        QString many = QStringLiteral("amount\n1000\n");
        QStringList listed;
        for (int line = 3; line <= 14; ++line) {
            many += QStringLiteral("-1\n");
            if (line <= 12) listed << ImportTexts::rowPrefix + formatPersianInt(line) + QStringLiteral(": ") + refund;
        }
        QTest::newRow("more rows than the question lists") << int(AddTransactionDialog::kCsvTab) << many << 1 << listed;
    }
    void theQuestionNamesTheRowsLeftOutAndCancellingSendsNothing() {
        QFETCH(int, tab);
        QFETCH(QString, input);
        QFETCH(int, count);
        QFETCH(QStringList, named);
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        // The same input goes into the file and into the JSON field, so the tab selected
        // afterwards decides which reader gets it. One test body thus serves both kinds of case.
        f.picker.path = f.files.write(QStringLiteral("sales.csv"), input.toUtf8());
        awaitTask(dialog->pickCsv());
        dialog->jsonField()->setPlainText(input);
        dialog->selectTab(tab);
        QCoro::Task<void> run = dialog->submit();
        const QString question = f.ui.confirmText(QStringLiteral("import-confirm-run"));
        QVERIFY(question.contains(ImportTexts::confirmMessage.arg(formatAmount(count), f.customer.name)));
        QCOMPARE(ImportFixture::rowLines(question), named);
        // Holds for the long case alone, whose list is full: 12 rows left out less 10 named leaves
        // the 2 in the closing line. The shorter cases have no such line to look for.
        if (named.size() == kTransactionImportNamedRows)
            QVERIFY(question.split(u'\n').contains(ImportTexts::leftOutMore.arg(QStringLiteral("۲"))));
        QVERIFY(
            f.ui.answerConfirm(QStringLiteral("import-confirm-run"), false, QStringLiteral("import-confirm-cancel")));
        awaitTask(std::move(run), 20000);
        QCOMPARE(f.pushes(), 0);
        // Cancelling must leave no trace on either side: no request to the server and no
        // transaction stored locally that a later sync could send.
        QCOMPARE(f.transactions().size(), 0);
        QCOMPARE(f.ui.topContent<AddTransactionDialog>(), dialog);
        QVERIFY(!dialog->isBusy());
    }

    // When nothing can be saved the dialog still names every row left out, or says which
    // columns and separator a header should have.
    void aFileOfWhichNothingCanBeSavedNamesWhy_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("named");
        const QByteArray header = "transaction_ref,type,amount,business_type,description,transaction_date,"
                                  "installment_number,installment_amount,due_date\n";
        const auto row = [](int line, const QString &reason) {
            return ImportTexts::rowPrefix + formatPersianInt(line) + QStringLiteral(": ") + reason;
        };
        const auto header1 = [&](const QString &written) {
            return row(1, ImportTexts::skipUnknownColumns.arg(written, ImportTexts::csvColumnNames));
        };
        // 25/03/2024 has the day first, which is not among the forms the import reads. The sale is
        // left out with the text of its date quoted, and since it was the only one, nothing
        // remains to confirm.
        QTest::newRow("a day-first date") << header + "tx-1,credit,5000000,goods,x,25/03/2024,,,\n"
                                          << row(2, ImportTexts::skipUnreadableDate.arg(QStringLiteral("25/03/2024")) +
                                                        ImportTexts::leftOutTransaction.arg(QStringLiteral("۲")));
        QTest::newRow("the type in Persian words")
            << header + "tx-1,\xD8\xA8\xD8\xB3\xD8\xAA\xD8\xA7\xD9\x86\xDA\xA9\xD8\xA7\xD8\xB1,5000000,goods,x,2026-05-"
                        "27,,,\n"
            << row(2, ImportTexts::skipUnreadableType.arg(QStringLiteral("بستانکار")) +
                          ImportTexts::leftOutTransaction.arg(QStringLiteral("۲")));
        // A cell shown in a line is one line: the tabs read as blanks.
        QTest::newRow("tab-separated") << QByteArray("transaction_ref\ttype\tamount\ntx-1\tcredit\t5000000\n")
                                       << header1(QStringLiteral("transaction_ref type amount"));
        // The separator is a comma, so a line with semicolons is one single cell that matches no
        // column name. Its data rows are not named one by one, because the header explains them
        // all.
        QTest::newRow("semicolon-separated") << QByteArray("transaction_ref;type;amount\ntx-1;credit;5000000\n")
                                             << header1(QStringLiteral("transaction_ref;type;amount"));
        QTest::newRow("Persian header words")
            << QByteArray("\xD9\x86\xD9\x88\xD8\xB9,\xD9\x85\xD8\xA8\xD9\x84\xD8\xBA\ncredit,5000000\n")
            << header1(QStringLiteral("نوع,مبلغ"));
    }
    void aFileOfWhichNothingCanBeSavedNamesWhy() {
        QFETCH(QByteArray, file);
        QFETCH(QString, named);
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->selectTab(AddTransactionDialog::kCsvTab);
        // Uses the .txt extension, the second one the picker offers; the content is read as CSV
        // all the same.
        f.picker.path = f.files.write(QStringLiteral("sales.txt"), file);
        awaitTask(dialog->pickCsv());
        f.submit(dialog, false);
        // The whole text is compared, so the heading followed by exactly this one line is
        // required, and any further line would fail.
        QCOMPARE(dialog->errorText(), ImportTexts::noValidTransaction + u'\n' + named);
        QCOMPARE(f.pushes(), 0);
        QCOMPARE(f.ui.topContent<AddTransactionDialog>(), dialog);
    }

    // Twelve rows left out: every named row and the count of the rest can be read before
    // «ثبت», in a low window and in a narrow one; the question's text scrolls, its buttons stay.
    void theQuestionShowsEveryNamedRowInASmallWindow_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280x600") << QSize(1280, 600);
        QTest::newRow("390 wide") << QSize(390, 600);
    }
    void theQuestionShowsEveryNamedRowInASmallWindow() {
        QFETCH(QSize, window);
        // The application's look is applied before any widget exists, and the window gets its size
        // before the dialog opens, so that the layout measured below is built under those
        // conditions from the start.
        layoutcheck::useApplicationLook();
        ImportFixture f;
        f.ui.window.resize(window);
        AddTransactionDialog *dialog = f.open();
        // Each reason runs over two or three lines of the dialog.
        QString many = QStringLiteral("amount,type\n1000,credit\n");
        for (int line = 3; line <= 14; ++line) many += QStringLiteral("5,بستانکار\n");
        f.picker.path = f.files.write(QStringLiteral("sales.csv"), many.toUtf8());
        dialog->selectTab(AddTransactionDialog::kCsvTab);
        awaitTask(dialog->pickCsv());
        QCoro::Task<void> run = dialog->submit();
        const QString question = f.ui.confirmText(QStringLiteral("import-confirm-run"));
        QCOMPARE(ImportFixture::rowLines(question).size(), kTransactionImportNamedRows);
        QVERIFY(question.split(u'\n').contains(ImportTexts::leftOutMore.arg(QStringLiteral("۲"))));
        // The question is now the topmost route, above the import dialog, so the panel and the
        // buttons measured from here on are those of the question.
        GlassModalRoute *route = f.ui.top();
        layoutcheck::settleLayout();
        // Taken before the checks, so that a picture exists when one of them fails. The size in
        // the name keeps the cases apart.
        saveWindowShot(&f.ui.window, QStringLiteral("import-question-%1x%2").arg(window.width()).arg(window.height()));
        const QStringList found = layoutcheck::faults(route->panel());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        // The panel, and «ثبت» in it, stand whole inside the window.
        QVERIFY(f.ui.window.rect().contains(route->panel()->geometry()));
        auto *submitButton = route->content()->findChild<QWidget *>(QStringLiteral("import-confirm-run"));
        // The visible part is as large as the button itself, which means that no edge of the
        // window or of a scroll area cuts into it.
        QCOMPARE(layoutcheck::visibleBox(submitButton, &f.ui.window).size(), submitButton->size());
        // The message's last line can be scrolled into view.
        QList<StyledText *> texts = route->content()->findChildren<StyledText *>();
        // The text is found by its content: among the styled texts of the question, the one that
        // contains the heading of the rows left out.
        StyledText *message = nullptr;
        for (StyledText *text : texts)
            if (text->text().contains(ImportTexts::leftOutHeading)) message = text;
        QVERIFY(message);
        // A widget inside a scroll area has the viewport as its parent, and the scroll area comes
        // one step above. If the cast finds none, nothing is scrolled, and the check below then
        // requires the message to be visible as it stands.
        auto *scroll = qobject_cast<QScrollArea *>(message->parentWidget()->parentWidget());
        if (scroll) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QRect seen = layoutcheck::visibleBox(message, &f.ui.window);
        const QRect whole(message->mapTo(&f.ui.window, QPoint(0, 0)), message->size());
        // Both rectangles are in window coordinates, one clipped to what can be seen and one not.
        // Equal bottoms mean that the last line is in view after scrolling to the end.
        QCOMPARE(seen.bottom(), whole.bottom());
        QVERIFY(
            f.ui.answerConfirm(QStringLiteral("import-confirm-run"), false, QStringLiteral("import-confirm-cancel")));
        awaitTask(std::move(run), 20000);
        QCOMPARE(f.pushes(), 0);
    }

    // The same rows when nothing can be saved: the dialog's error names them all under one
    // heading, its list takes the height the window leaves (more than a few lines in view, in
    // a low window and in a narrow one), and its buttons stay in the window.
    void theRefusalShowsEveryNamedRowInASmallWindow_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("tab");
        QTest::newRow("1280x600") << QSize(1280, 600) << int(AddTransactionDialog::kCsvTab);
        QTest::newRow("390x600") << QSize(390, 600) << int(AddTransactionDialog::kCsvTab);
        // The JSON field gives way too, down to a few lines.
        QTest::newRow("390x600, JSON") << QSize(390, 600) << int(AddTransactionDialog::kJsonTab);
    }
    void theRefusalShowsEveryNamedRowInASmallWindow() {
        QFETCH(QSize, window);
        QFETCH(int, tab);
        layoutcheck::useApplicationLook();
        ImportFixture f;
        f.ui.window.resize(window);
        AddTransactionDialog *dialog = f.open();
        QString many = QStringLiteral("amount,type\n");
        QStringList objects;
        for (int line = 2; line <= 13; ++line) {
            many += QStringLiteral("5,بستانکار\n");
            objects << QStringLiteral("{\"amount\":5,\"type\":\"بستانکار\"}");
        }
        f.picker.path = f.files.write(QStringLiteral("sales.csv"), many.toUtf8());
        awaitTask(dialog->pickCsv());
        dialog->jsonField()->setPlainText(ImportFixture::rows(objects));
        dialog->selectTab(tab);
        f.submit(dialog, false);
        const QStringList shown = dialog->errorText().split(u'\n');
        QCOMPARE(ImportFixture::rowLines(dialog->errorText()).size(), kTransactionImportNamedRows);
        QCOMPARE(shown.first(), ImportTexts::noValidTransaction);
        // The first named row follows directly on the first line, so there is no second heading
        // between the two.
        QCOMPARE(shown.at(1), ImportFixture::rowLines(dialog->errorText()).first());
        GlassModalRoute *route = f.ui.top();
        layoutcheck::settleLayout();
        saveWindowShot(&f.ui.window,
                       QStringLiteral("import-refusal-%1x%2-tab%3").arg(window.width()).arg(window.height()).arg(tab));
        const QStringList found = layoutcheck::faults(route->panel());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        QVERIFY(f.ui.window.rect().contains(route->panel()->geometry()));
        auto *cancel = route->content()->findChild<QWidget *>(QStringLiteral("import-cancel"));
        QCOMPARE(layoutcheck::visibleBox(cancel, &f.ui.window).size(), cancel->size());
        // More than three whole lines of the named rows in view under the refusal's line.
        auto *error = route->content()->findChild<StyledText *>(QStringLiteral("import-error"));
        QVERIFY(error);
        // The text is wrapped again at the label's present width, which gives the lines as they
        // are displayed. One named row can take several of them.
        const QStringList lines = error->layoutLines(error->width());
        // The average height of a displayed line, from the full height of the text and not the
        // part in view.
        const qreal lineHeight = qreal(error->height()) / lines.size();
        const auto firstRow = std::find_if(lines.cbegin(), lines.cend(),
                                           [](const QString &line) { return line.startsWith(ImportTexts::rowPrefix); });
        // Measured before the list is scrolled, while its beginning is in view; after scrolling,
        // the lines above the first row could not be subtracted in this way.
        const int inView = layoutcheck::visibleBox(error, &f.ui.window).height();
        // Whole lines in view, less those above the first named row. With 100 px in view, lines of
        // 20 px and one line of heading, 5 - 1 leaves 4, which is enough; with 90 px the half line
        // is dropped, and 3 is too few.
        const int rowLinesInView = int(inView / lineHeight) - int(firstRow - lines.cbegin());
        QVERIFY2(rowLinesInView > 3, qPrintable(QStringLiteral("%1 px in view, %2 lines of the rows, lines of %3 px")
                                                    .arg(inView)
                                                    .arg(rowLinesInView)
                                                    .arg(lineHeight)));
        // Its last line can be scrolled into view.
        auto *scroll = qobject_cast<QScrollArea *>(error->parentWidget()->parentWidget());
        QVERIFY(scroll);
        // Unlike in the question above, the scroll area is required here: twelve refused entries
        // have to stay readable without pushing the buttons out of the window.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QRect whole(error->mapTo(&f.ui.window, QPoint(0, 0)), error->size());
        QCOMPARE(layoutcheck::visibleBox(error, &f.ui.window).bottom(), whole.bottom());
    }

    // A JSON entry without an amount: the refusal says once that nothing can be saved, and
    // names the entry under it.
    void aRefusalSaysItsHeadingOnce() {
        layoutcheck::useApplicationLook();
        ImportFixture f;
        f.ui.window.resize(390, 600);
        AddTransactionDialog *dialog = f.open();
        dialog->jsonField()->setPlainText(QStringLiteral("[{\"amount\":0}]"));
        // The only entry has amount 0, so nothing is left to confirm and the dialog answers at
        // once with its error. The split into exactly two lines below would show a repeated
        // heading as a third.
        f.submit(dialog, false);
        layoutcheck::settleLayout();
        saveWindowShot(&f.ui.window, QStringLiteral("import-refusal-zero-amount"));
        QCOMPARE(
            dialog->errorText().split(u'\n'),
            (QStringList{ImportTexts::noValidTransaction, ImportTexts::rowPrefix + QStringLiteral("۱: ") +
                                                              ImportTexts::skipNoAmount + ImportTexts::leftOutItself}));
        QCOMPARE(f.pushes(), 0);
    }

    // Needs no repository, server or picker, so it opens the guide in a bare window without the
    // fixture.
    void formatGuideShowsTheSamples() {
        Window ui;
        showTransactionImportSchemaDialog(&ui.window);
        GlassModalRoute *route = ui.top();
        QVERIFY(route);
        auto *json = route->content()->findChild<QPlainTextEdit *>(QStringLiteral("import-guide-json"));
        auto *csv = route->content()->findChild<QPlainTextEdit *>(QStringLiteral("import-guide-csv"));
        // Both fields are looked up by object name, and a renamed one would come back as null.
        // Checking here makes that a failed test and not a crash in the lines below.
        QVERIFY(json && csv);
        QCOMPARE(json->toPlainText(), ImportTexts::guideJsonSample);
        QCOMPARE(csv->toPlainText().count(QLatin1Char('\n')), 2);
        route->content()->findChild<TextActionButton *>(QStringLiteral("import-guide-close"))->click();
        // Closing may take several turns of the event loop, so the test processes events until no
        // route is left and does not look right after the click.
        QVERIFY(processEventsUntil([&] { return ui.top() == nullptr; }));
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its moc file has to be
// included after the class. It supplies the meta-object through which Qt Test finds the slots.
TESSARO_TEST(TransactionImportTest)
#include "transaction_import_test.moc"
