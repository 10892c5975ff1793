// The account backup's round trip at 10,000 sales (3 installments each, a payment on every
// fourth, 300 contacts with sealed national ids): the export to a file through the export
// folder, then the file read, opened and restored into an empty account, against the bare
// work of the same bytes (the key derivation, AES-GCM and the file written and read back,
// twice). Also the settings page's CSV export (read, built and written as the page does it).
// Prints seconds, "ratio N.NNx" and the longest wait of a 5 ms timer on the event loop
// during each part over every round, with the most processor time the loop's thread spent
// between two ticks (the longest work that held the loop, whatever else the machine runs).
//
// Usage: bench_backup [rounds]   (build it without sanitizers, in Release)

#include "bench_timing.h"
#include "core/async/on_worker.h"
#include "core/crypto/account_data_cipher.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/secure_random.h"
#include "core/database/app_database.h"
#include "core/export_import/account_exporter.h"
#include "core/export_import/backup_run.h"
#include "core/export_import/export_files.h"
#include "core/storage/app_secret_storage.h"
#include "features/settings/presentation/providers/export_import_page.h"
#include "support/in_memory_secret_storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using bench::median;

namespace {

constexpr int kSales = 10000;
constexpr int kContacts = 300;
const QString kBenchPin = QStringLiteral("246813");
const QString kSeller = QStringLiteral("bench-seller");
const QDateTime kBase(QDate(2026, 1, 10), QTime(9, 0));

class BenchExportFiles final : public ExportFiles {
public:
    BenchExportFiles() { ExportFiles::setInstance(this); }
    ~BenchExportFiles() override { ExportFiles::setInstance(nullptr); }
    QString documentsFolder() override { return dir.path(); }
    QCoro::Task<void> share(QStringList, QString, QString) override { co_return; }
    QTemporaryDir dir;
};

QCoro::Task<void> seedBackupLedger(AppDatabase *db, std::shared_ptr<AccountDataCipher> cipher) {
    db->transaction([db] {
        for (int c = 0; c < kContacts; ++c)
            db->contacts().insert(ContactsCompanion::insert(
                QStringLiteral("buyer-%1").arg(c), QStringLiteral("خریدار %1").arg(c), QStringLiteral("buyer"), kBase));
        for (int i = 0; i < kSales; ++i) {
            const QDateTime when = kBase.addSecs(i * 60);
            auto tx = LocalTransactionsCompanion::insert(
                QStringLiteral("debit"), 1500000.0 + i, QStringLiteral("buyer-%1").arg(i % kContacts), when, when, when,
                QStringLiteral("فروش اقساطی کالا شماره %1").arg(i), QStringLiteral("synced"));
            const qint64 id = db->localTransactions().insert(tx);
            for (int n = 1; n <= 3; ++n)
                db->localInstallments().insert(
                    LocalInstallmentsCompanion::insert(id, n, 500000.0 + i, when.addDays(30 * n)));
            if (i % 4 == 0)
                db->localInstallmentPayments().insert(LocalInstallmentPaymentsCompanion::insert(
                    id, 1, 500000.0 + i, when.addDays(29), when.addDays(29), QStringLiteral("017"),
                    QStringLiteral("card_to_card"), QStringLiteral("TRK-%1").arg(i)));
        }
    });
    QHash<QString, QString> ids;
    for (int c = 0; c < kContacts; ++c)
        ids.insert(QStringLiteral("buyer-%1").arg(c), QStringLiteral("00%1").arg(10000000 + c));
    auto sealing = cipher->sealContactNidsForStorage(ids);
    const QHash<QString, QString> sealed = co_await std::move(sealing);
    db->transaction([db, &sealed] {
        for (auto it = sealed.constBegin(); it != sealed.constEnd(); ++it)
            db->userSettings().insert(
                UserSettingsCompanion::insert(AccountDataCipher::contactNidKey(it.key()), it.value(), kBase));
    });
}

struct RoundTrip {
    double exportSeconds = 0;
    double restoreSeconds = 0;
    qsizetype fileBytes = 0;
    int restored = 0;
};

// The longest event-loop stall of one part over every round, and the most work of the
// loop's own thread between two ticks.
struct Stall {
    qint64 wall = 0;
    qint64 busy = 0;
    void note(const bench::StallWatch &watch) {
        wall = std::max(wall, watch.longest);
        busy = std::max(busy, watch.longestBusy);
    }
    void print(const char *part) const {
        std::printf("longest event-loop stall during the %-8s %4lld ms   (%lld ms of it working on the loop)\n", part,
                    static_cast<long long>(wall), static_cast<long long>(busy));
    }
};

QCoro::Task<QString> exportToFile(AppDatabase *db, std::shared_ptr<AccountDataCipher> cipher) {
    AccountExporter exporter(db, cipher);
    auto exporting = exporter.exportBackup(kBenchPin, kSeller);
    const ExportResult result = co_await std::move(exporting);
    const QList<QPair<QString, QByteArray>> written{{result.fileName, result.bytes}};
    auto writing = ExportFiles::writeDocumentsOffThread(written);
    const QStringList paths = co_await std::move(writing);
    co_return paths.value(0);
}

// A backup file's bytes; empty when it cannot be read.
QByteArray readBackupFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// As the page does: the file read on a worker, opened, restored, the envelope let go of on a
// worker.
QCoro::Task<int> restoreFromFile(AppDatabase *db, std::shared_ptr<AccountDataCipher> cipher, QString path) {
    auto reading = onWorker([path] { return readBackupFile(path); });
    const QByteArray bytes = co_await std::move(reading);
    if (bytes.isEmpty()) co_return -1;
    AccountExporter exporter(db, cipher);
    auto opening = exporter.importAndDecrypt(bytes, kBenchPin);
    QJsonObject envelope = co_await std::move(opening);
    auto restoring = exporter.restoreFromEnvelope(envelope);
    const RestoreResult restored = co_await std::move(restoring);
    auto dropping = onWorker([held = std::move(envelope)]() mutable {
        held = QJsonObject();
        return true;
    });
    co_await std::move(dropping);
    co_return int(restored.transactionIds.size());
}

// The bare work of the round trip: the envelope's bytes sealed and written, read and opened.
double bareCipherAndFile(const QByteArray &plain, const QString &folder) {
    return bench::timed([&] {
        const QByteArray salt = secureRandomBytes(AccountExporter::kSaltLength);
        const QByteArray key = AesGcmCipher::deriveKeyFromPinNow(kBenchPin, salt);
        const QByteArray bytes = salt + AesGcmCipher::encryptNow(plain, key).toWireFormat();
        const QString path = QDir(folder).filePath(QStringLiteral("bare.tessaro"));
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.commit();
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        const QByteArray read = in.readAll();
        const QByteArray again = AesGcmCipher::deriveKeyFromPinNow(kBenchPin, read.left(AccountExporter::kSaltLength));
        const QByteArray opened =
            AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(read.mid(AccountExporter::kSaltLength)), again);
        if (opened.size() != plain.size()) std::printf("bare round trip lost bytes\n");
    });
}

// The settings page's CSV export, as the page runs it.
QCoro::Task<qsizetype> csvExport(AppDatabase *db) {
    auto writing = ExportImportNotifier::writeCsvExport(db, std::make_shared<BackupRun>());
    const QStringList paths = co_await std::move(writing);
    co_return paths.size();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    InMemorySecretStorage sourceDevice;
    InMemorySecretStorage targetDevice;
    BenchExportFiles files;

    AppDatabase source(AppDatabase::openConnection());
    auto sourceCipher = std::make_shared<AccountDataCipher>(sourceDevice.storage(), source.userSettingsDao(), kSeller);
    QCoro::waitFor(seedBackupLedger(&source, sourceCipher));

    std::vector<double> trips;
    std::vector<double> bare;
    std::vector<double> csv;
    RoundTrip last;
    Stall exportStall;
    Stall restoreStall;
    Stall csvStall;
    bench::StallWatch watch;
    for (int round = 0; round < rounds; ++round) {
        RoundTrip trip;
        QString path;
        watch.reset();
        trip.exportSeconds = watch.run([&] { path = QCoro::waitFor(exportToFile(&source, sourceCipher)); });
        exportStall.note(watch);
        trip.fileBytes = QFileInfo(path).size();

        AppDatabase target(AppDatabase::openConnection());
        auto targetCipher =
            std::make_shared<AccountDataCipher>(targetDevice.storage(), target.userSettingsDao(), kSeller);
        watch.reset();
        trip.restoreSeconds =
            watch.run([&] { trip.restored = QCoro::waitFor(restoreFromFile(&target, targetCipher, path)); });
        restoreStall.note(watch);
        trips.push_back(trip.exportSeconds + trip.restoreSeconds);

        // The same envelope's bytes, for the bare work.
        const QByteArray bytes = readBackupFile(path);
        const QByteArray key = AesGcmCipher::deriveKeyFromPinNow(kBenchPin, bytes.left(AccountExporter::kSaltLength));
        const QByteArray plain =
            AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(bytes.mid(AccountExporter::kSaltLength)), key);
        bare.push_back(bareCipherAndFile(plain, files.dir.path()));

        watch.reset();
        csv.push_back(watch.run([&] { QCoro::waitFor(csvExport(&source)); }));
        csvStall.note(watch);
        last = trip;
    }
    const double trip = median(trips);
    const double baseline = median(bare);
    std::printf("backup file of %d sales: %lld bytes, %d transactions restored\n", kSales,
                static_cast<long long>(last.fileBytes), last.restored);
    std::printf("%-44s %8.3f s   baseline %8.3f s   ratio %.2fx\n", "backup round trip, 10,000 sales", trip, baseline,
                trip / baseline);
    std::printf("%-44s %8.3f s\n", "  export to the file", last.exportSeconds);
    std::printf("%-44s %8.3f s\n", "  restore from the file", last.restoreSeconds);
    std::printf("%-44s %8.3f s\n", "CSV export, 10,000 sales", median(csv));
    exportStall.print("export");
    restoreStall.print("restore");
    csvStall.print("CSV");
    return 0;
}
