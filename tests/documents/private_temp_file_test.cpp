#include "document_test_support.h"

#include "core/export/document_texts.h"
#include "core/export/file_save_share.h"
#include "core/export/invoice_service.h"
#include "core/export/professional_bill_pdf.h"
#include "core/export/report_pdf_export.h"
#include "core/files/private_temp_file.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The permission bits of what stands at the path (the link itself for a link); -1 when nothing.
int modeOf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void plant(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Save dialogs that save to one path, or cancel when it is empty.
class PrivateTempDialogs final : public FileDialogs {
public:
    explicit PrivateTempDialogs(QString answer) : m_answer(std::move(answer)) { FileDialogs::setInstance(this); }
    ~PrivateTempDialogs() override { FileDialogs::setInstance(nullptr); }
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest) override {
        offered = true;
        co_return m_answer.isEmpty() ? std::nullopt : std::optional<QString>(m_answer);
    }
    QCoro::Task<std::optional<QString>> folderPath(QString) override { co_return std::nullopt; }
    bool offered = false;

private:
    QString m_answer;
};

Transaction privateTempSale(qint64 id) {
    Transaction tx;
    tx.id = id;
    tx.amount = 250'000;
    tx.counterpartyHash = QStringLiteral("cp-%1").arg(id);
    tx.transactionDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    tx.status = TransactionStatus::confirmed;
    return tx;
}

} // namespace

class PrivateTempFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { doctest::useAssets(); }
    void init() {
        m_base = std::make_unique<QTemporaryDir>();
        QVERIFY(m_base->isValid());
        private_temp::setBaseForTests(m_base->path());
    }
    void cleanup() { private_temp::setBaseForTests(QString()); }

    // A document is written into a folder of its own inside the private folder, under the name
    // it is offered with, readable by its owner alone; the same name twice gives two files.
    void documentsAreWrittenPrivately() {
        QString error;
        const QString path = private_temp::writeFile("%PDF-1.4 one", QStringLiteral("../invoice_7.pdf"), &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        const QString root = m_base->filePath(QStringLiteral("documents"));
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), root);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("invoice_7.pdf"));
        QCOMPARE(contentOf(path), QByteArray("%PDF-1.4 one"));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), 0700);
        QCOMPARE(modeOf(root), 0700);
        const QString again = private_temp::writeFile("%PDF-1.4 two", QStringLiteral("invoice_7.pdf"));
        QVERIFY(!again.isEmpty() && again != path);
        QCOMPARE(contentOf(path), QByteArray("%PDF-1.4 one"));

        private_temp::remove(path);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
        // A path outside the private folder is never removed.
        const QString outside = m_base->filePath(QStringLiteral("mine.pdf"));
        plant(outside, "x");
        private_temp::remove(outside);
        QVERIFY(QFileInfo::exists(outside));
        // What an earlier run left goes at the next start; the rest of the cache stays.
        private_temp::removeLeftovers();
        QVERIFY(!QFileInfo::exists(again));
        QVERIFY(QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        QVERIFY(QFileInfo::exists(outside));
    }

    // The private folder is used only when it is a folder of ours: a link or a file planted
    // at its place is refused (nothing is written through it); a folder of ours open to
    // others is closed to them.
    void privateFolderMustBeOurs_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("usable");
        QTest::newRow("link to another folder") << QStringLiteral("link") << false;
        QTest::newRow("a file") << QStringLiteral("file") << false;
        QTest::newRow("our folder, open to all") << QStringLiteral("open") << true;
    }
    void privateFolderMustBeOurs() {
        QFETCH(QString, planted);
        QFETCH(bool, usable);
        const QString root = m_base->filePath(QStringLiteral("documents"));
        const QString elsewhere = m_base->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        if (planted == QLatin1String("link")) QVERIFY(QFile::link(elsewhere, root));
        if (planted == QLatin1String("file")) plant(root, "x");
        if (planted == QLatin1String("open")) {
            QVERIFY(QDir().mkpath(root));
            QVERIFY(::chmod(QFile::encodeName(root).constData(), 0777) == 0);
        }
        QString error;
        const QString path = private_temp::writeFile("%PDF-1.4", QStringLiteral("receipt_1.pdf"), &error);
        QCOMPARE(!path.isEmpty(), usable);
        QCOMPARE(private_temp::folder().isEmpty(), !usable);
        if (usable)
            QCOMPARE(modeOf(root), 0700);
        else
            QVERIFY(!error.isEmpty());
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    // A file is created only where nothing stands: a planted file or link (to a file, or to
    // nothing yet) is refused and left as it was, and no file appears where a link points.
    void creationRefusesWhatWasPlanted_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("a link to a file") << QStringLiteral("link");
        QTest::newRow("a link to nothing yet") << QStringLiteral("dangling");
    }
    void creationRefusesWhatWasPlanted() {
        QFETCH(QString, planted);
        const QString path = m_base->filePath(QStringLiteral("invoice_9.pdf"));
        const QString target = m_base->filePath(QStringLiteral("target"));
        if (planted == QLatin1String("file")) plant(path, "planted");
        if (planted == QLatin1String("link")) {
            plant(target, "planted");
            QVERIFY(QFile::link(target, path));
        }
        if (planted == QLatin1String("dangling")) QVERIFY(QFile::link(target, path));
        QString error;
        QVERIFY(!private_temp::createExclusive(path, "secret", &error));
        QVERIFY(!error.isEmpty());
        if (planted == QLatin1String("file")) QCOMPARE(contentOf(path), QByteArray("planted"));
        if (planted == QLatin1String("link")) QCOMPARE(contentOf(target), QByteArray("planted"));
        if (planted == QLatin1String("dangling")) QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo(path).isSymLink() == (planted != QLatin1String("file")));

        const QString fresh = m_base->filePath(QStringLiteral("fresh.pdf"));
        QVERIFY(private_temp::createExclusive(fresh, "secret"));
        QCOMPARE(modeOf(fresh), 0600);
    }

    // The invoice, the receipt made on the device and the period report are built into the
    // private folder, and nothing of them stays there once offered: saved or not.
    void documentsLeaveNothingBehind_data() {
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << true;
        QTest::newRow("dialog cancelled") << false;
    }
    void documentsLeaveNothingBehind() {
        QFETCH(bool, saved);
        const QString root = m_base->filePath(QStringLiteral("documents"));
        const QString path = awaitTask(ProfessionalBillPdf::buildAndSave(
            QStringLiteral("0012345678"), QStringLiteral("09121234567"), DocumentTexts::invoiceTitle(),
            QStringLiteral("invoice"), QStringLiteral("فروشگاه"), std::nullopt, privateTempSale(5)));
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), root);
        QCOMPARE(modeOf(path), 0600);
        QVERIFY(contentOf(path).startsWith("%PDF"));
        private_temp::remove(path);

        const QString target = m_base->filePath(QStringLiteral("saved.pdf"));
        {
            PrivateTempDialogs dialogs(saved ? target : QString());
            InvoiceService service;
            awaitTask(service.shareInvoice(privateTempSale(6), {}, QStringLiteral("فروشگاه")));
            QVERIFY(dialogs.offered);
            QCOMPARE(QFileInfo::exists(target), saved);
            QFile::remove(target);
            const DateRange range{QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                                  QDateTime(QDate(2024, 3, 31), QTime(0, 0))};
            QCOMPARE(awaitTask(ReportPdfExport().sharePeriodSummaryPdf(range, MonthlyReport{})), saved);
        }
        QVERIFY(QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }

private:
    std::unique_ptr<QTemporaryDir> m_base;
};

#include "private_temp_file_test.moc"
TESSARO_TEST(PrivateTempFileTest)
