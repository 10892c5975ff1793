/*
 * Runs the ledger list's exports and its receipt on the notifier alone, with no widget, against a
 * scripted server. The checks await a task of flow and then read what it left behind: the notices,
 * the save dialogs asked for and the requests the server received. One flag, state().exporting,
 * holds back a second export and has to be down again when the first one ends. Delayed answers
 * arrive when the fixture's clock is advanced.
 */
#include "reports_kit.h"

#include "features/seller/presentation/providers/seller_transactions_list.h"
#include "features/seller/presentation/seller_ledger_texts.h"
#include "support/test_registry.h"

#include <QTest>

using namespace reportstest;

namespace {

using ListExport = SellerTransactionsListNotifier::ExportKind;

// The ledger list's flow over the stand-in server, without its page; it records the notices.
struct ListFlowFixture : ReportsKit {
    SaveDialogStub dialogs;
    SellerTransactionsListNotifier flow{&container};
    QStringList notices;

    ListFlowFixture() {
        // Messages are kept in the order they come, so comparing the whole list also catches a
        // notice given twice.
        QObject::connect(&flow, &SellerTransactionsListNotifier::notice,
                         [this](const QString &message) { notices << message; });
    }
};

} // namespace

// The transactions list's flow against the stand-in server, without widgets.
class TransactionsListFlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anExportEndsInItsNotice_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("notice"); // empty: nothing said
        QTest::addColumn<QString>("file");   // the name offered for saving; empty: nothing offered
        // Notice and dialog are expected separately: a failing server is reported but offers no
        // file, while a cancelled save has offered its file and then says nothing.
        QTest::newRow("the local file") << false << 200 << false << LedgerViewTexts::exportReady
                                        << "tessaro_transactions_14030101.csv";
        QTest::newRow("the server's file")
            << true << 200 << false << LedgerViewTexts::exportReady << "tessaro_ledger_synced_14030101.csv";
        QTest::newRow("the server fails") << true << 500 << false << LedgerViewTexts::serverError << "";
        QTest::newRow("the save is cancelled") << true << 200 << true << ""
                                               << "tessaro_ledger_synced_14030101.csv";
    }
    void anExportEndsInItsNotice() {
        QFETCH(bool, server);
        QFETCH(int, httpStatus);
        QFETCH(bool, cancel);
        QFETCH(QString, notice);
        QFETCH(QString, file);
        ListFlowFixture f;
        f.ledger = QJsonArray{record(1, QStringLiteral("B1"), 5000000), record(2, QStringLiteral("B2"), 1000000)};
        f.dialogs.cancel = cancel;
        // Rows with status 200 rely on the answer the kit gives by itself; the failing row alone
        // queues one of its own.
        if (httpStatus != 200)
            f.server.enqueue(
                "GET", kExportPath,
                ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("x")}}, httpStatus));
        f.flow.setQuery(QStringLiteral("zzz")); // a search narrows the list, not the file
        awaitTask(f.flow.exportCsv(server ? ListExport::server : ListExport::local));
        QCOMPARE(f.notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
        QCOMPARE(f.dialogs.requests.size(), file.isEmpty() ? 0 : 1);
        if (!file.isEmpty()) QCOMPARE(f.dialogs.requests.first().suggestedName, file);
        // The local file is made without asking the server for its export.
        QCOMPARE(f.server.countOf(kExportPath, "GET"), server ? 1 : 0);
        QVERIFY(!f.flow.state().exporting);
    }

    void oneExportAtATime() {
        ListFlowFixture f;
        f.server.enqueue(
            "GET", kExportPath,
            ScriptedResponse::bytes("local_id,counterparty_hash\n", "text/csv").after(std::chrono::seconds(1)));
        QCoro::Task<void> first = f.flow.exportCsv(ListExport::server);
        // Waiting for the request makes sure that the first export is in the middle of its work
        // when the next two calls come.
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kExportPath, "GET") == 1; }));
        QVERIFY(f.flow.state().exporting);
        // Both calls come back while the first answer is still held, whichever kind they ask for,
        // and they add no request, dialog or notice.
        awaitTask(f.flow.exportCsv(ListExport::server));
        awaitTask(f.flow.exportCsv(ListExport::local));
        // Two seconds go past the answer's delay of one second, so the first export can finish.
        f.clock.advance(std::chrono::seconds(2));
        awaitTask(std::move(first));
        QCOMPARE(f.server.countOf(kExportPath, "GET"), 1);
        QCOMPARE(f.dialogs.requests.size(), 1);
        QCOMPARE(f.notices, QStringList{LedgerViewTexts::exportReady});
    }

    // The list was left while the server's file was on its way: nothing is said.
    void aLateExportAfterLeavingSaysNothing() {
        ListFlowFixture f;
        f.server.enqueue("GET", kExportPath, ScriptedResponse::json(QJsonObject{}, 500).after(std::chrono::seconds(1)));
        QCoro::Task<void> running = f.flow.exportCsv(ListExport::server);
        QVERIFY(processEventsUntil([&f] { return f.server.countOf(kExportPath, "GET") == 1; }));
        // Without this the late status 500 would end in the serverError notice, as in the table of
        // the export test.
        f.flow.dispose();
        f.clock.advance(std::chrono::seconds(2));
        awaitTask(std::move(running));
        QVERIFY(f.notices.isEmpty());
        QVERIFY(!f.flow.state().exporting);
    }

    // Two counterparties share the local id 1: a row's receipt asks for that row's record.
    void aReceiptAsksForItsOwnRecord() {
        ListFlowFixture f;
        const QString path = kLedgerPath + QStringLiteral("/1/receipt.pdf");
        f.server.enqueue("GET", path, ScriptedResponse::bytes("%PDF-1.4 receipt", "application/pdf"));
        Transaction other;
        other.id = 1;
        other.counterpartyHash = QStringLiteral("B1");
        other.status = TransactionStatus::synced;
        // The copy keeps id 1 and changes the hash, so the path /1/receipt.pdf cannot tell the two
        // apart. The counterparty_hash in the query has to, and B2 is expected there.
        Transaction mine = other;
        mine.counterpartyHash = QStringLiteral("B2");
        mine.amount = 700;
        awaitTask(f.flow.shareReceipt(mine));
        const QList<RecordedRequest> asked = f.server.requestsTo(path, "GET");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("counterparty_hash")), QStringLiteral("B2"));
        // Saved, it says so as every export does.
        QCOMPARE(f.notices, QStringList{LedgerViewTexts::exportReady});
        QCOMPARE(f.dialogs.requests.size(), 1);
    }
};

TESSARO_TEST(TransactionsListFlowTest)
#include "transactions_list_flow_test.moc"
