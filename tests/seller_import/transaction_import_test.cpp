#include "import_kit.h"
#include "support/test_registry.h"
#include "sync/transaction_repo_fixture.h"

#include "core/errors/error_messages.h"
#include "core/sync/page_sync.h"
#include "features/seller/presentation/import_texts.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"
#include "features/seller/presentation/widgets/add_transaction_dialog.h"
#include "features/seller/presentation/widgets/transaction_import_dialogs.h"
#include "shared/theme/app_colors.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

using namespace importtest;
using namespace synctest;

namespace {

// The ledger stand-in refuses a push whose description is "bad" (422) or "poor" (402).
struct ImportFixture : RepoFixture {
    Window ui;
    ScriptedFilePicker picker;
    TempFiles files;
    domain::Contact customer;

    ImportFixture() {
        customer.hashId = QStringLiteral("B");
        customer.name = QStringLiteral("علی رضایی");
        std::shared_ptr<TransactionRepository> shared = repo;
        container.overrideWith(transactionRepoProvider, [shared](Ref &) { return shared; });
        setBackgroundSyncRunner([](ProviderContainer *) -> QCoro::Task<void> { co_return; });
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
            pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
            ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
    }
    ~ImportFixture() { setBackgroundSyncRunner({}); }

    AddTransactionDialog *open() {
        showAddTransactionDialog(&ui.window, customer);
        return ui.topContent<AddTransactionDialog>();
    }
    int pushes() const { return server.countOf(kLedgerPath, "POST"); }
    // Submits and, when the input is valid, answers the count confirmation.
    void submit(AddTransactionDialog *dialog, bool expectConfirm = true, bool confirm = true) {
        QCoro::Task<void> run = dialog->submit();
        if (expectConfirm)
            QVERIFY(ui.answerConfirm(QStringLiteral("import-confirm-run"), confirm,
                                     QStringLiteral("import-confirm-cancel")));
        awaitTask(std::move(run), 20000);
    }
    static QString rows(const QStringList &objects) {
        return QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    static QString row(int amount, const QString &description = QStringLiteral("ok")) {
        return QStringLiteral("{\"type\":\"credit\",\"amount\":%1,\"business_type\":\"goods\",\"description\":\"%2\","
                              "\"transaction_date\":\"2024-03-10T08:00:00Z\"}")
            .arg(amount)
            .arg(description);
    }
};

} // namespace

class TransactionImportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsWithoutAnAmountAreLeftOutAndTheDialogCloses() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        QVERIFY(dialog);
        dialog->jsonField()->setPlainText(f.rows({f.row(120000), f.row(0), f.row(80000)}));
        f.submit(dialog);
        QCOMPARE(f.pushes(), 2);
        QCOMPARE(f.ui.top(), nullptr);
        QCOMPARE(f.ui.snackMessages(), QStringList{QStringLiteral("۲ تراکنش ثبت شد")});
        // Without installments of its own a transaction gets one of its whole amount, due on its date.
        const QJsonObject pushed = f.server.requestsTo(kLedgerPath, "POST").first().json().toObject();
        const QJsonArray installments = pushed.value(QStringLiteral("installments")).toArray();
        QCOMPARE(installments.size(), 1);
        QCOMPARE(installments.first().toObject().value(QStringLiteral("amount_rials")).toInteger(), 1200000);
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
        QCOMPARE(f.pushes(), 5);
        QCOMPARE(f.ui.top(), nullptr);
        const QList<SnackBarData> bars = f.ui.snackBars();
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars.at(0).message, QStringLiteral("۳ موفق، ۲ ناموفق"));
        QVERIFY(!bars.at(0).background);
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

    void theRunStopsAtTheFirstRefusalForBalance() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->jsonField()->setPlainText(
            f.rows({f.row(1000), f.row(2000, QStringLiteral("poor")), f.row(3000), f.row(4000)}));
        f.submit(dialog);
        QCOMPARE(f.pushes(), 2);
        const QStringList messages = f.ui.snackMessages();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0), QStringLiteral("۱ موفق، ۳ ناموفق"));
        QCOMPARE(messages.at(1),
                 QStringLiteral("ردیف ۲: ") +
                     AddTransactionDialog::errorMessage(std::make_exception_ptr(InsufficientBalanceException())));
        QVERIFY(messages.at(1).contains(QStringLiteral("موجودی کیف‌پول کافی نیست")));
    }

    void declinedConfirmationSendsNothing() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->jsonField()->setPlainText(f.row(1000));
        f.submit(dialog, true, false);
        QCOMPARE(f.pushes(), 0);
        QCOMPARE(f.ui.topContent<AddTransactionDialog>(), dialog);
        QVERIFY(!dialog->isBusy());
    }

    void inputThatCannotRunKeepsTheDialogOpen_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("a bare number") << int(AddTransactionDialog::kJsonTab) << "5" << ImportTexts::invalidJson;
        QTest::newRow("not JSON") << int(AddTransactionDialog::kJsonTab) << "{amount:" << ImportTexts::invalidJson;
        QTest::newRow("empty field") << int(AddTransactionDialog::kJsonTab) << "  " << ImportTexts::noValidTransaction;
        QTest::newRow("empty array") << int(AddTransactionDialog::kJsonTab) << "[]" << ImportTexts::noValidTransaction;
        QTest::newRow("only zero amounts")
            << int(AddTransactionDialog::kJsonTab) << "[{\"amount\":0}]" << ImportTexts::noValidTransaction;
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
        f.submit(dialog, false);
        QCOMPARE(dialog->errorText(), error);
        QCOMPARE(f.pushes(), 0);
        QCOMPARE(f.ui.topContent<AddTransactionDialog>(), dialog);
    }

    void offlineShowsTheConnectionText() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        dialog->jsonField()->setPlainText(f.row(1000));
        f.connectivity.setOffline();
        f.submit(dialog);
        QCOMPARE(dialog->errorText(), mutationErrorMessage(std::make_exception_ptr(OnlineRequiredException())));
        QVERIFY(dialog->errorText() != QStringLiteral("online_required"));
        QCOMPARE(f.pushes(), 0);
        QCOMPARE(f.ui.topContent<AddTransactionDialog>(), dialog);
        QVERIFY(!dialog->isBusy());
    }

    void csvFileIsReadFromTheCsvTab() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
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
        f.picker.path = f.files.write(QStringLiteral("first.csv"), QByteArrayLiteral("amount\n1000\n"));
        awaitTask(dialog->pickCsv());
        f.picker.path = f.files.sized(QStringLiteral("big.csv"), size);
        awaitTask(dialog->pickCsv());
        if (accepted) {
            QCOMPARE(dialog->errorText(), QString());
            QCOMPARE(dialog->csvFileName(), std::optional<QString>(QStringLiteral("big.csv")));
            QCOMPARE(dialog->csvText()->size(), size);
        } else {
            QCOMPARE(dialog->errorText(), ImportTexts::fileTooLarge);
            // The earlier file stays chosen.
            QCOMPARE(dialog->csvFileName(), std::optional<QString>(QStringLiteral("first.csv")));
        }
    }

    void legacyEncodingIsReadWithReplacements() {
        ImportFixture f;
        AddTransactionDialog *dialog = f.open();
        f.picker.path =
            f.files.write(QStringLiteral("old.txt"), QByteArrayLiteral("amount,description\n1000,caf\xe9\n"));
        awaitTask(dialog->pickCsv());
        QCOMPARE(dialog->errorText(), QString());
        QVERIFY(dialog->csvText()->contains(QChar(0xFFFD)));
    }

    void formatGuideShowsTheSamples() {
        Window ui;
        showTransactionImportSchemaDialog(&ui.window);
        GlassModalRoute *route = ui.top();
        QVERIFY(route);
        auto *json = route->content()->findChild<QPlainTextEdit *>(QStringLiteral("import-guide-json"));
        auto *csv = route->content()->findChild<QPlainTextEdit *>(QStringLiteral("import-guide-csv"));
        QVERIFY(json && csv);
        QCOMPARE(json->toPlainText(), ImportTexts::guideJsonSample);
        QCOMPARE(csv->toPlainText().count(QLatin1Char('\n')), 2);
        route->content()->findChild<TextActionButton *>(QStringLiteral("import-guide-close"))->click();
        QVERIFY(processEventsUntil([&] { return ui.top() == nullptr; }));
    }
};

TESSARO_TEST(TransactionImportTest)
#include "transaction_import_test.moc"
