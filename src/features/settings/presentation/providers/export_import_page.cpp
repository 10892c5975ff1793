#include "features/settings/presentation/providers/export_import_page.h"

#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/async/clock.h"
#include "core/crypto/crypto_error.h"
#include "core/database/app_database.h"
#include "core/export/csv_line.h"
#include "core/export/transactions_csv_export.h"
#include "core/export_import/export_files.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/security/app_pin_policy.h"
#include "core/sync/ledger_sync_service.h"
#include "core/utils/jalali_date.h"
#include "core/validation/persian_digits.h"
#include "features/settings/presentation/export_import_texts.h"

#include <QStringDecoder>

#include <algorithm>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString kHashSetting = QStringLiteral("user.hash_id");

QString errorText(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TessaroException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// What the user reads when a restore fails. A wrong PIN and a changed file fail alike.
QString importErrorText(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NewerBackupSchemaError &e) {
        return e.message().isEmpty() ? ExportImportTexts::invalidFile : e.message();
    } catch (const CryptoError &) {
        return ExportImportTexts::wrongPin;
    } catch (const FormatError &) {
        return ExportImportTexts::invalidFile;
    } catch (const TypeError &) {
        return ExportImportTexts::invalidFile;
    } catch (...) {
    }
    return ExportImportTexts::serverError;
}

QString exportImportWholeToman(double amount) { return QString::number(qint64(std::trunc(amount))); }

QString exportImportIsoOf(const QDateTime &time) {
    return time.isValid() ? time.toString(Qt::ISODateWithMs) : QString();
}

QString jalaliDayOf(const QDateTime &time) { return formatJalali(dateTimeToJalali(time)); }

QString csvLine(const QStringList &cells) { return cells.join(u',') + u'\n'; }

struct ContactsImport {
    AppDatabase *db = nullptr;
    QList<CsvRecord> records;
    qsizetype hashColumn = -1;
    qsizetype nameColumn = -1;
    qsizetype roleColumn = -1;
    QDateTime now;
    int count = 0;
};

void upsertContacts(ContactsImport *run) {
    auto &contacts = run->db->contacts();
    const qsizetype needed = std::max({run->hashColumn, run->nameColumn, run->roleColumn}) + 1;
    for (qsizetype i = 1; i < run->records.size(); ++i) {
        const QStringList &cells = run->records.at(i).cells;
        if (cells.size() < needed) continue;
        const QString hash = cells.at(run->hashColumn);
        if (hash.trimmed().isEmpty()) continue;
        const QString role = run->roleColumn >= 0 ? cells.at(run->roleColumn) : QStringLiteral("buyer");
        contacts.insertOnConflictUpdate(ContactsCompanion::insert(hash, cells.at(run->nameColumn), role, run->now),
                                        contacts.hashId);
        ++run->count;
    }
}

QCoro::Task<void> upsertContactsBody(ContactsImport *run) {
    upsertContacts(run);
    co_return;
}

} // namespace

ExportImportNotifier::ExportImportNotifier(ProviderContainer *container, QObject *prompts, QObject *parent)
    : Notifier<ExportImportState>(ExportImportState{}, parent), m_container(container), m_prompts(prompts) {}

QString ExportImportNotifier::pinError(const QString &pin, const std::optional<QString> &repeat) {
    const QString digits = asciiDigitsOnly(pin);
    if (!AppPinPolicy::isValidLength(int(digits.size()))) return ExportImportTexts::pinLength;
    if (repeat && asciiDigitsOnly(*repeat) != digits) return ExportImportTexts::pinMismatch;
    return {};
}

void ExportImportNotifier::update(const std::function<void(ExportImportState &)> &change) {
    ExportImportState next = state();
    change(next);
    if (next != state()) setState(std::move(next));
}

ExportImportPrompts *ExportImportNotifier::promptsOf(const QPointer<QObject> &prompts) {
    return prompts ? dynamic_cast<ExportImportPrompts *>(prompts.data()) : nullptr;
}

void ExportImportNotifier::tell(const Self &self, ExportImportNotice notice) {
    if (self) Q_EMIT self->notice(notice);
}

QCoro::Task<void> ExportImportNotifier::startExport() {
    if (state().exporting) co_return;
    co_await exportIn(Self(this), m_container, m_prompts);
}

QCoro::Task<void> ExportImportNotifier::startImport() {
    if (state().importing) co_return;
    co_await importIn(Self(this), m_container, m_prompts);
}

QCoro::Task<void> ExportImportNotifier::exportCsv() {
    if (state().exportingCsv) co_return;
    co_await exportCsvIn(Self(this), m_container);
}

QCoro::Task<void> ExportImportNotifier::importCsv() {
    if (state().importingCsv) co_return;
    co_await importCsvIn(Self(this), m_container, m_prompts);
}

// ---- the backup ------------------------------------------------------------------------

QCoro::Task<void> ExportImportNotifier::exportIn(Self self, QPointer<ProviderContainer> container,
                                                 QPointer<QObject> prompts) {
    ExportImportPrompts *ask = promptsOf(prompts);
    if (!ask) co_return;
    const ExportImportPrompts::PinRequest request{ExportImportTexts::backupTitle, ExportImportTexts::exportPinMessage,
                                                  true};
    auto asking = ask->askPin(request);
    const std::optional<QString> pin = co_await std::move(asking);
    if (!pin || !self) co_return;
    self->update([](ExportImportState &s) { s.exporting = true; });

    ExportImportNotice notice;
    std::exception_ptr failure;
    try {
        AppDatabase *database = container ? container->read(appDatabaseProvider) : nullptr;
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        auto reading = database->userSettingsDao().get(kHashSetting);
        const std::optional<QString> stored = co_await std::move(reading);
        const QString hash = stored.value_or(QStringLiteral("unknown"));
        AccountExporter exporter(database);
        auto exporting = exporter.exportBackup(*pin, hash);
        const ExportResult result = co_await std::move(exporting);
        const QString path = ExportFiles::writeDocument(result.fileName, result.bytes);
        notice.message = result.fileName + ExportImportTexts::saved;
        notice.durationMs = 6000;
        notice.sharePaths = {path};
        notice.shareMimeType = QStringLiteral("application/octet-stream");
        notice.shareSubject = ExportImportTexts::backupSubject;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure)
        notice = ExportImportNotice{ExportImportTexts::serverError + QStringLiteral(": ") + errorText(failure)};
    self->update([](ExportImportState &s) { s.exporting = false; });
    tell(self, notice);
}

QCoro::Task<void> ExportImportNotifier::importIn(Self self, QPointer<ProviderContainer> container,
                                                 QPointer<QObject> prompts) {
    ExportImportPrompts *ask = promptsOf(prompts);
    if (!ask) co_return;
    const QStringList anyType;
    auto picking = ask->pickFile(anyType, AccountExporter::kMaxFileBytes);
    const std::optional<PickedFile> file = co_await std::move(picking);
    if (!file || !self) co_return;
    const QString name = file->name.toLower();
    const bool enciphered = name.endsWith(QLatin1String(".tessaro"));
    if ((!enciphered && !name.endsWith(QLatin1String(".json"))) || !file->content || file->content->isEmpty()) {
        tell(self, {ExportImportTexts::invalidFile});
        co_return;
    }
    std::optional<QString> pin;
    if (enciphered) {
        ask = promptsOf(prompts);
        if (!ask) co_return;
        const ExportImportPrompts::PinRequest request{ExportImportTexts::restoreTitle,
                                                      ExportImportTexts::importPinMessage, false};
        auto asking = ask->askPin(request);
        pin = co_await std::move(asking);
        if (!pin || !self) co_return;
    }
    self->update([](ExportImportState &s) {
        s.importing = true;
        s.importStatus = ExportImportTexts::importing;
    });

    std::exception_ptr failure;
    QList<qint64> unsent;
    bool declined = false;
    try {
        AppDatabase *database = container ? container->read(appDatabaseProvider) : nullptr;
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        AccountExporter exporter(database);
        QJsonObject envelope;
        if (enciphered) {
            auto opening = exporter.importAndDecrypt(*file->content, *pin);
            envelope = co_await std::move(opening);
        } else {
            envelope = AccountExporter::envelopeFromJson(*file->content);
        }
        std::optional<QString> current = container ? container->read(activeAccountHashProvider) : std::nullopt;
        if (!current || current->isEmpty()) {
            auto reading = database->userSettingsDao().get(kHashSetting);
            current = co_await std::move(reading);
        }
        if (AccountExporter::isCrossAccountImport(envelope, current)) {
            bool confirmed = false;
            ask = promptsOf(prompts);
            if (ask && self) {
                auto confirming = ask->confirmCrossAccount(AccountExporter::importedBuyers(envelope));
                confirmed = co_await std::move(confirming);
            }
            declined = !confirmed || !self;
        }
        if (!declined) {
            if (self) self->update([](ExportImportState &s) { s.importStatus = ExportImportTexts::importing; });
            auto restoring = exporter.restoreFromEnvelope(envelope);
            const RestoreResult restored = co_await std::move(restoring);
            if (!restored.transactionIds.isEmpty()) {
                if (self) self->update([](ExportImportState &s) { s.importStatus = ExportImportTexts::pushing; });
                const std::shared_ptr<LedgerSyncService> sync =
                    container ? container->read(ledgerSyncServiceProvider) : nullptr;
                if (!sync) throw StateError(QStringLiteral("sync_unavailable"));
                auto pushing = sync->pushImportedTransactions(restored.transactionIds);
                unsent = co_await std::move(pushing);
                try {
                    auto pulling = sync->pullAndMerge();
                    co_await std::move(pulling);
                } catch (...) {
                    // The rows are local already; the next sync brings the server's view.
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure && !declined && container) invalidateAccountScopedProviders(*container);
    self->update([](ExportImportState &s) {
        s.importing = false;
        s.importStatus.clear();
    });
    if (declined) co_return;
    if (failure) {
        tell(self, {importErrorText(failure)});
        co_return;
    }
    tell(self,
         {unsent.isEmpty() ? ExportImportTexts::importDone : ExportImportTexts::importNotSent(int(unsent.size()))});
}

// ---- CSV -------------------------------------------------------------------------------

QList<QPair<QString, QByteArray>> ExportImportNotifier::buildCsvFiles(AppDatabase *database) {
    auto &contactsTable = database->contacts();
    QString contacts = csvLine({QStringLiteral("hash_id"), QStringLiteral("display_name"), QStringLiteral("role"),
                                QStringLiteral("share_enabled"), QStringLiteral("created_at")});
    for (const db::Contact &c : contactsTable.select({}, {contactsTable.displayName.asc()})) {
        contacts += csvLine({csvTextCell(c.hashId), csvTextCell(c.displayName), csvTextCell(c.role),
                             c.shareEnabled ? QStringLiteral("true") : QStringLiteral("false"),
                             exportImportIsoOf(c.createdAt)});
    }

    auto &transactionsTable = database->localTransactions();
    auto &installmentsTable = database->localInstallments();
    QString transactions =
        csvLine({QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("amount"),
                 QStringLiteral("counterparty_hash"), QStringLiteral("description"), QStringLiteral("transaction_date"),
                 QStringLiteral("status"), QStringLiteral("created_at")});
    QString installments = csvLine({QStringLiteral("id"), QStringLiteral("transaction_id"),
                                    QStringLiteral("installment_number"), QStringLiteral("amount"),
                                    QStringLiteral("due_date"), QStringLiteral("status"), QStringLiteral("paid_at")});
    for (const LocalTransaction &tx : transactionsTable.select({}, {transactionsTable.createdAt.desc()})) {
        transactions +=
            csvLine({QString::number(tx.id), csvTextCell(tx.type), exportImportWholeToman(tx.amount),
                     csvTextCell(tx.counterpartyHash), csvTextCell(tx.description.value_or(QString())),
                     jalaliDayOf(tx.transactionDate), csvTextCell(tx.status), exportImportIsoOf(tx.createdAt)});
        const QList<LocalInstallment> parts = installmentsTable.select(installmentsTable.transactionId.equals(tx.id),
                                                                       {installmentsTable.installmentNumber.asc()});
        for (const LocalInstallment &part : parts) {
            installments += csvLine({QString::number(part.id), QString::number(part.transactionId),
                                     QString::number(part.installmentNumber), exportImportWholeToman(part.amount),
                                     jalaliDayOf(part.dueDate), csvTextCell(part.status),
                                     part.paidAt ? exportImportIsoOf(*part.paidAt) : QString()});
        }
    }
    return {{exportFilename(QStringLiteral("contacts")), csvBytesWithBom(contacts)},
            {exportFilename(QStringLiteral("transactions")), csvBytesWithBom(transactions)},
            {exportFilename(QStringLiteral("installments")), csvBytesWithBom(installments)}};
}

QCoro::Task<void> ExportImportNotifier::exportCsvIn(Self self, QPointer<ProviderContainer> container) {
    self->update([](ExportImportState &s) { s.exportingCsv = true; });
    ExportImportNotice notice;
    try {
        AppDatabase *database = container ? container->read(appDatabaseProvider) : nullptr;
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        QStringList paths;
        for (const auto &[name, bytes] : buildCsvFiles(database)) paths << ExportFiles::writeDocument(name, bytes);
        notice = {ExportImportTexts::csvSaved, ExportImportNotice::Tone::plain, 6000, paths,
                  QStringLiteral("text/csv"),  ExportImportTexts::csvSubject};
    } catch (...) {
        notice = {ExportImportTexts::csvExportFailed + errorText(std::current_exception()),
                  ExportImportNotice::Tone::danger};
    }
    if (!self) co_return;
    self->update([](ExportImportState &s) { s.exportingCsv = false; });
    tell(self, notice);
}

QCoro::Task<std::optional<ExportImportNotice>> ExportImportNotifier::importContactsCsv(AppDatabase *database,
                                                                                       QByteArray content) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(content);
    if (decoder.hasError()) throw FormatError(QStringLiteral("malformed UTF-8"));
    auto run = std::make_shared<ContactsImport>();
    for (const CsvRecord &record : readCsvRecords(text))
        if (!record.isBlank()) run->records.append(record);
    if (run->records.isEmpty()) co_return std::nullopt;

    QStringList header = run->records.first().cells;
    for (QString &cell : header) cell = cell.trimmed();
    run->hashColumn = header.indexOf(QStringLiteral("hash_id"));
    run->nameColumn = header.indexOf(QStringLiteral("display_name"));
    run->roleColumn = header.indexOf(QStringLiteral("role"));
    if (run->hashColumn < 0 || run->nameColumn < 0) {
        if (header.contains(QStringLiteral("counterparty_hash")))
            co_return ExportImportNotice{ExportImportTexts::csvTransactions};
        co_return ExportImportNotice{ExportImportTexts::csvImported(0), ExportImportNotice::Tone::success};
    }
    run->db = database;
    run->now = Clock::instance().now();
    ContactsImport *raw = run.get();
    std::function<QCoro::Task<void>()> body = [raw] { return upsertContactsBody(raw); };
    auto write = database->transactionAsync(std::move(body));
    co_await std::move(write);
    co_return ExportImportNotice{ExportImportTexts::csvImported(run->count), ExportImportNotice::Tone::success};
}

QCoro::Task<void> ExportImportNotifier::importCsvIn(Self self, QPointer<ProviderContainer> container,
                                                    QPointer<QObject> prompts) {
    ExportImportPrompts *ask = promptsOf(prompts);
    if (!ask) co_return;
    const QStringList csvOnly{QStringLiteral("csv")};
    auto picking = ask->pickFile(csvOnly, kMaxCsvBytes);
    const std::optional<PickedFile> file = co_await std::move(picking);
    if (!file || !self) co_return;
    if (!file->content) {
        tell(self, {ExportImportTexts::invalidFile});
        co_return;
    }
    self->update([](ExportImportState &s) { s.importingCsv = true; });
    std::optional<ExportImportNotice> notice;
    try {
        AppDatabase *database = container ? container->read(appDatabaseProvider) : nullptr;
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        auto importing = importContactsCsv(database, *file->content);
        notice = co_await std::move(importing);
    } catch (...) {
        notice = ExportImportNotice{ExportImportTexts::csvImportFailed + errorText(std::current_exception()),
                                    ExportImportNotice::Tone::danger};
    }
    if (!self) co_return;
    if (notice && notice->tone == ExportImportNotice::Tone::success && container)
        invalidateAccountScopedProviders(*container);
    self->update([](ExportImportState &s) { s.importingCsv = false; });
    if (notice) tell(self, *notice);
}
