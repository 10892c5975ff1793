#include "document_test_support.h"

#include "core/export/document_texts.h"
#include "core/export/file_save_share.h"
#include "core/export/invoice_service.h"
#include "core/export/transaction_receipt_service.h"
#include "core/export_import/backup_run.h"
#include "core/network/dio_client.h"
#include "support/await_task.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// File dialogs that answer from queues (an empty queue cancels) and record what they were asked.
class ScriptedDialogs final : public FileDialogs {
public:
    // Construction installs this object as the global dialog instance and destruction clears it to
    // null, whichever object is installed by then. Two of them must therefore not overlap:
    // destroying the older one would also uninstall the newer.
    ScriptedDialogs() { FileDialogs::setInstance(this); }
    ~ScriptedDialogs() override { FileDialogs::setInstance(nullptr); }

    // The request is logged before an answer is taken, so a cancelled dialog counts in
    // saveRequests too.
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        saveRequests.append(request);
        // The second branch names std::optional<QString> because std::nullopt alone gives the
        // conditional no common type with a QString. The emptiness check also guards takeFirst,
        // which must not be called on an empty list.
        co_return saveAnswers.isEmpty() ? std::nullopt : std::optional<QString>(saveAnswers.takeFirst());
    }
    QCoro::Task<std::optional<QString>> folderPath(QString title) override {
        folderTitles.append(title);
        co_return folderAnswers.isEmpty() ? std::nullopt : std::optional<QString>(folderAnswers.takeFirst());
    }

    // Answers are used up front to back, one per dialog, so a test that opens a second dialog has
    // to queue a second answer or that dialog reads as cancelled.
    QStringList saveAnswers;
    QStringList folderAnswers;
    QList<SaveDialogRequest> saveRequests;
    QStringList folderTitles;
};

// A file that cannot be opened gives the same empty array as an empty file; comparing with
// non-empty bytes fails in both cases.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since QFile does not. The path is returned even if the write
// failed, so such a failure shows only later, when the file is read or shared.
QString writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

// The counterparty hash is built from the id, so transaction 71 carries "cp-71", the value the
// receipt request is later checked for.
Transaction transaction(qint64 id, TransactionStatus status) {
    Transaction tx;
    tx.id = id;
    tx.amount = 500'000;
    tx.counterpartyHash = QStringLiteral("cp-%1").arg(id);
    tx.counterpartyName = QStringLiteral("مریم");
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    tx.status = status;
    return tx;
}

// Where the invoices' parties are asked for: records the folder dialogs asked by then, and
// cancels the run (or fails) at the transaction `stopAt`.
struct PartyProbe {
    // Borrowed, and used without a null check: it must be set before the first lookup.
    ScriptedDialogs *dialogs = nullptr;
    // Needed only when a lookup should cancel, that is when stopAt matches a transaction and fail
    // is false.
    std::shared_ptr<BackupRun> run;
    // The default of -1 matches none of the ids used here, so a probe left as it is never stops a
    // run.
    qint64 stopAt = -1;
    bool fail = false;
    // One entry per lookup, in call order: the number of folder dialogs already asked at that
    // moment.
    QList<qsizetype> foldersAskedBefore;
};

// The transaction is taken by value so the coroutine keeps its own copy, while the probe is only
// pointed to and must outlive the task. The tests hold it in a local that lasts past awaitTask.
QCoro::Task<InvoicePartyDetails> probedParty(PartyProbe *probe, Transaction tx) {
    probe->foldersAskedBefore.append(probe->dialogs->folderTitles.size());
    if (tx.id == probe->stopAt) {
        if (probe->fail) throw StateError(QStringLiteral("party_failed"));
        // Cancelling does not leave this function: it still returns empty details, and the stop
        // surfaces from the sharing call as BackupCancelled.
        probe->run->cancel();
    }
    co_return InvoicePartyDetails{};
}

QString receiptPath(qint64 id) { return QStringLiteral("/api/v1/sync/ledger/transactions/%1/receipt.pdf").arg(id); }

// Tests compare saved files with these exact bytes: equal means the server's receipt was saved,
// while a different file that still starts with %PDF was rendered locally.
const QByteArray kServerReceipt = QByteArrayLiteral("%PDF-1.4 server receipt");

} // namespace

class FileSaveShareTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { doctest::useAssets(); }
    // Qt Test runs this before every test function and again before every data row, so each row
    // starts with empty queues and logs.
    void init() {
        QVERIFY(m_dir.isValid());
        m_dialogs = std::make_unique<ScriptedDialogs>();
    }
    void cleanup() {
        // The old dialogs must go before init makes new ones. Assigning over a live object would
        // construct the new one first and then destroy the old, whose destructor would leave no
        // instance installed.
        m_dialogs.reset();
        // removeRecursively deletes the directory itself as well as its contents, so the path is
        // created again for the next test.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void emptyBytesWriteNothing() {
        // An answer is queued although no dialog is expected: if the empty bytes were offered
        // after all, the save would go through and leave a file to be noticed.
        m_dialogs->saveAnswers = {m_dir.filePath(QStringLiteral("out.pdf"))};
        try {
            awaitTask(saveOrSharePdfBytes(QByteArray(), QStringLiteral("out.pdf"), QStringLiteral("subject")));
            QFAIL("empty bytes were offered for saving");
        } catch (const StateError &error) {
            QCOMPARE(error.code(), QStringLiteral("pdf_empty"));
        }
        QVERIFY(m_dialogs->saveRequests.isEmpty());
        QVERIFY(QDir(m_dir.path()).isEmpty());
    }

    // The suggested name keeps the source's upper-case "report.PDF", while the extension passed to
    // the dialog is the lower-case "pdf".
    void fileIsOfferedUnderItsOwnName() {
        const QString source = writeFile(m_dir.filePath(QStringLiteral("in/report.PDF")), "%PDF-1.4 a");
        const QString target = m_dir.filePath(QStringLiteral("saved.pdf"));
        m_dialogs->saveAnswers = {target};
        QVERIFY(awaitTask(saveOrSharePdfFile(source, QStringLiteral("subject"))));
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        QCOMPARE(m_dialogs->saveRequests.first().suggestedName, QStringLiteral("report.PDF"));
        QCOMPARE(m_dialogs->saveRequests.first().extension, QStringLiteral("pdf"));
        QCOMPARE(readAll(target), QByteArray("%PDF-1.4 a"));
        // A cancelled dialog writes nothing and is no failure.
        QVERIFY(!awaitTask(saveOrSharePdfFile(source, QStringLiteral("subject"))));
    }

    // An empty list returns false without any dialog. A single file goes through the ordinary save
    // dialog, so it lands under the chosen name, mine.pdf, with no number and no new folder.
    void oneOrNoFilesNeedNoFolder() {
        QVERIFY(!awaitTask(saveOrSharePdfFiles({})));
        QVERIFY(m_dialogs->saveRequests.isEmpty());
        const QString source = writeFile(m_dir.filePath(QStringLiteral("in/invoice_7.pdf")), "%PDF-1.4 7");
        m_dialogs->saveAnswers = {m_dir.filePath(QStringLiteral("mine.pdf"))};
        QVERIFY(awaitTask(saveOrSharePdfFiles({source})));
        QVERIFY(m_dialogs->folderTitles.isEmpty());
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        QCOMPARE(readAll(m_dir.filePath(QStringLiteral("mine.pdf"))), QByteArray("%PDF-1.4 7"));
    }

    void cancelledFolderDialogCreatesNoFolder() {
        QStringList sources;
        for (int i = 1; i <= 3; ++i)
            sources << writeFile(m_dir.filePath(QStringLiteral("in/invoice_%1.pdf").arg(i)), "%PDF");
        // No folder answer is queued, so the dialog cancels; afterwards the directory may hold
        // only "in", the folder of the sources.
        QVERIFY(!awaitTask(saveOrSharePdfFiles(sources)));
        QCOMPARE(m_dialogs->folderTitles, QStringList{kInvoicesFolderDialogTitle});
        QVERIFY(m_dialogs->saveRequests.isEmpty());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"in"});
    }

    // Files of one name from different folders are both kept, numbered in list order.
    void filesOfOneNameAreNumbered() {
        const QString first = writeFile(m_dir.filePath(QStringLiteral("a/invoice_52.pdf")), "%PDF first");
        const QString second = writeFile(m_dir.filePath(QStringLiteral("b/invoice_52.pdf")), "%PDF second");
        const QString chosen = m_dir.filePath(QStringLiteral("chosen"));
        QDir().mkpath(chosen);
        m_dialogs->folderAnswers = {chosen};
        QVERIFY(awaitTask(saveOrSharePdfFiles({first, second})));
        const QStringList folders = QDir(chosen).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QVERIFY2(folders.first().startsWith(kInvoicesFolderPrefix), qPrintable(folders.first()));
        // The name must be longer than the prefix alone, since something after the prefix has to
        // tell one save's folder from the next.
        QVERIFY(folders.first().size() > kInvoicesFolderPrefix.size());
        const QDir folder(QDir(chosen).filePath(folders.first()));
        // entryList sorts by name by default, so the order compared here does not depend on the
        // file system.
        QCOMPARE(folder.entryList(QDir::Files), (QStringList{"1_invoice_52.pdf", "2_invoice_52.pdf"}));
        QCOMPARE(readAll(folder.filePath("1_invoice_52.pdf")), QByteArray("%PDF first"));
        QCOMPARE(readAll(folder.filePath("2_invoice_52.pdf")), QByteArray("%PDF second"));
        // A second save makes a second folder; the first stays as it was.
        m_dialogs->folderAnswers = {chosen};
        // The first answer was used up, so the same folder is queued again; both saves then land
        // side by side in it.
        QVERIFY(awaitTask(saveOrSharePdfFiles({first, second})));
        QCOMPARE(QDir(chosen).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    }

    void invoiceIsOfferedAsInvoiceOfItsId() {
        const QString target = m_dir.filePath(QStringLiteral("invoice.pdf"));
        m_dialogs->saveAnswers = {target};
        InvoiceService service;
        awaitTask(service.shareInvoice(transaction(52, TransactionStatus::confirmed), {}, QStringLiteral("فروشگاه")));
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        QCOMPARE(m_dialogs->saveRequests.first().suggestedName, QStringLiteral("invoice_52.pdf"));
        const QByteArray saved = readAll(target);
        QVERIFY(saved.startsWith("%PDF"));
        QCOMPARE(doctest::pageCount(saved), 1);
    }

    void allInvoicesAreBuiltInOrderThenSavedTogether() {
        InvoiceService service;
        // With no transactions the call returns false before any dialog, even though both
        // callbacks are null.
        QVERIFY(!awaitTask(service.shareAllInvoices({}, nullptr, nullptr, QStringLiteral("فروشگاه"))));
        QVERIFY(m_dialogs->folderTitles.isEmpty() && m_dialogs->saveRequests.isEmpty());

        QList<qint64> progress;
        QList<qint64> asked;
        InvoiceService::Progress onProgress = [&progress](const Transaction &tx) { progress.append(tx.id); };
        // A coroutine lambda reaches its captures through the closure object, so the closure has
        // to live until the task ends, and so does the list it refers to.
        InvoiceService::PartyFor partyFor = [&asked](Transaction tx) -> QCoro::Task<InvoicePartyDetails> {
            asked.append(tx.id);
            co_return InvoicePartyDetails{};
        };
        const QString chosen = m_dir.filePath(QStringLiteral("chosen"));
        QDir().mkpath(chosen);
        m_dialogs->folderAnswers = {chosen};
        // 61 stands before 60, so sorting by id anywhere would show in the progress, in the
        // lookups and in the file numbers: 1_invoice_61.pdf, then 2_invoice_60.pdf.
        const QList<Transaction> list{transaction(61, TransactionStatus::confirmed),
                                      transaction(60, TransactionStatus::synced)};
        QVERIFY(awaitTask(service.shareAllInvoices(list, onProgress, partyFor, QStringLiteral("فروشگاه"))));
        QCOMPARE(progress, (QList<qint64>{61, 60}));
        QCOMPARE(asked, (QList<qint64>{61, 60}));
        const QStringList folders = QDir(chosen).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QCOMPARE(QDir(QDir(chosen).filePath(folders.first())).entryList(QDir::Files),
                 (QStringList{"1_invoice_61.pdf", "2_invoice_60.pdf"}));
    }

    // Several invoices ask where they go before anything is looked up or built: a cancelled
    // folder dialog builds nothing.
    void severalInvoicesAskForTheirFolderFirst() {
        InvoiceService service;
        PartyProbe probe;
        probe.dialogs = m_dialogs.get();
        // A plain lambda that forwards to a free coroutine: the running task holds the probe's
        // address and the transaction, not the lambda's captures.
        const InvoiceService::PartyFor partyFor = [&probe](Transaction tx) { return probedParty(&probe, tx); };
        const QList<Transaction> list{transaction(61, TransactionStatus::confirmed),
                                      transaction(60, TransactionStatus::synced)};
        QVERIFY(!awaitTask(service.shareAllInvoices(list, nullptr, partyFor, QStringLiteral("فروشگاه"))));
        QCOMPARE(m_dialogs->folderTitles, QStringList{kInvoicesFolderDialogTitle});
        // No lookup ran, so the cancelled dialog came before any work on the invoices.
        QVERIFY(probe.foldersAskedBefore.isEmpty());

        const QString chosen = m_dir.filePath(QStringLiteral("chosen"));
        QDir().mkpath(chosen);
        m_dialogs->folderAnswers = {chosen};
        QVERIFY(awaitTask(service.shareAllInvoices(list, nullptr, partyFor, QStringLiteral("فروشگاه"))));
        // The log still holds the cancelled dialog, so the second call's dialog makes two. Both
        // lookups see 2; a lookup made before that dialog would have recorded 1.
        QCOMPARE(probe.foldersAskedBefore, (QList<qsizetype>{2, 2}));
    }

    // A run cancelled part-way, or an invoice that cannot be made, removes the new folder with
    // the invoices already written into it: they are saved all together or not at all.
    void stoppedInvoicesLeaveNothing_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("cancelled") << false;
        QTest::newRow("failed") << true;
    }
    void stoppedInvoicesLeaveNothing() {
        QFETCH(bool, fail);
        InvoiceService service;
        PartyProbe probe;
        probe.dialogs = m_dialogs.get();
        probe.run = std::make_shared<BackupRun>();
        // The stop falls on the second of three transactions, when one invoice is already on disk
        // and there is something to remove.
        probe.stopAt = 62;
        probe.fail = fail;
        QList<double> shares;
        probe.run->progress = [&shares](double done) { shares.append(done); };
        const InvoiceService::PartyFor partyFor = [&probe](Transaction tx) { return probedParty(&probe, tx); };
        const QString chosen = m_dir.filePath(QStringLiteral("chosen"));
        QDir().mkpath(chosen);
        m_dialogs->folderAnswers = {chosen};
        const QList<Transaction> list{transaction(61, TransactionStatus::confirmed),
                                      transaction(62, TransactionStatus::synced),
                                      transaction(63, TransactionStatus::synced)};
        // Separate flags tell the two outcomes apart. If nothing is thrown both stay false and one
        // of the comparisons below fails.
        bool cancelled = false;
        bool failed = false;
        try {
            awaitTask(service.shareAllInvoices(list, nullptr, partyFor, QStringLiteral("فروشگاه"), probe.run));
        } catch (const BackupCancelled &) {
            cancelled = true;
        } catch (const StateError &) {
            failed = true;
        }
        QCOMPARE(cancelled, !fail);
        QCOMPARE(failed, fail);
        // The first invoice was written (a third of the work) before the stop.
        QCOMPARE(shares, QList<double>{1.0 / 3.0});
        // Only the run's own subfolder is removed; the folder the user chose stays, and must be
        // empty.
        QCOMPARE(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void pendingReceiptNeverCallsTheServer_data() {
        QTest::addColumn<TransactionStatus>("status");
        QTest::newRow("pending") << TransactionStatus::pending;
        QTest::newRow("queued") << TransactionStatus::queued;
    }
    void pendingReceiptNeverCallsTheServer() {
        QFETCH(TransactionStatus, status);
        StandInServer server;
        QVERIFY(server.listen());
        // The server is ready to answer with a receipt, so an empty request log shows that the
        // call was never made rather than that it failed.
        server.on("GET", receiptPath(70), ScriptedResponse::bytes(kServerReceipt, "application/pdf"));
        const QString target = m_dir.filePath(QStringLiteral("receipt.pdf"));
        m_dialogs->saveAnswers = {target};
        TransactionReceiptService service(
            std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
        const QString file = awaitTask(service.shareReceipt({}, QStringLiteral("فروشگاه"), transaction(70, status)));
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("receipt_70.pdf"));
        const QByteArray saved = readAll(target);
        // A PDF that differs from the server's bytes can only be the locally built one.
        QVERIFY(saved.startsWith("%PDF") && saved != kServerReceipt);
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
    }

    // Each row gives the HTTP status, whether the first save goes to an unwritable path, and
    // whether the saved file should be the local receipt. The last row downloads successfully but
    // still ends with the local one, because saving the server's copy failed.
    void serverReceiptOrLocalOne_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("serverSaveFails");
        QTest::addColumn<bool>("local");
        QTest::newRow("server receipt") << 200 << false << false;
        QTest::newRow("server refuses") << 404 << false << true;
        QTest::newRow("server fails") << 503 << false << true;
        QTest::newRow("saving the server's fails") << 200 << true << true;
    }
    void serverReceiptOrLocalOne() {
        QFETCH(int, status);
        QFETCH(bool, serverSaveFails);
        QFETCH(bool, local);
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", receiptPath(71), ScriptedResponse::bytes(kServerReceipt, "application/pdf", status));
        const QString target = m_dir.filePath(QStringLiteral("receipt.pdf"));
        // A path in a folder that does not exist cannot be written.
        if (serverSaveFails) m_dialogs->saveAnswers << m_dir.filePath(QStringLiteral("missing/receipt.pdf"));
        // Queued after the unwritable path when there is one, so the first dialog fails to save
        // and the second, for the local receipt, gets the real target.
        m_dialogs->saveAnswers << target;
        TransactionReceiptService service(
            std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString())));
        const QString file = awaitTask(
            service.shareReceipt({}, QStringLiteral("فروشگاه"), transaction(71, TransactionStatus::confirmed)));
        // Exactly one request is expected in every row, so neither a 503 nor a failed save leads
        // to another download.
        QCOMPARE(server.requestsTo(receiptPath(71)).size(), 1);
        QCOMPARE(server.requests().first().query.queryItemValue(QStringLiteral("counterparty_hash")),
                 QStringLiteral("cp-71"));
        QCOMPARE(m_dialogs->saveRequests.size(), serverSaveFails ? 2 : 1);
        const QByteArray saved = readAll(target);
        QVERIFY(saved.startsWith("%PDF"));
        // Equality with the server's bytes must hold exactly when no local receipt is expected,
        // which covers both kinds of row in one check.
        QCOMPARE(saved == kServerReceipt, !local);
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("receipt_71.pdf"));
        QVERIFY(!QFileInfo::exists(file)); // the private copy goes once offered
    }

    // A cancelled save dialog is no failure, and leaves nothing of the receipt behind.
    void cancelledReceiptLeavesNothingBehind() {
        // A null client is enough here, because a pending transaction's receipt is built without
        // the server.
        TransactionReceiptService service(nullptr);
        const QString file =
            awaitTask(service.shareReceipt({}, QStringLiteral("فروشگاه"), transaction(72, TransactionStatus::pending)));
        // The one request with no queued answer shows that the dialog was opened and cancelled,
        // not skipped; the call still returns the receipt's path, whose file is gone by then.
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("receipt_72.pdf"));
        QVERIFY(!QFileInfo::exists(file));
    }

private:
    // Shared by all tests of the class, which is why cleanup has to empty it.
    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

#include "file_save_share_test.moc"
TESSARO_TEST(FileSaveShareTest)
