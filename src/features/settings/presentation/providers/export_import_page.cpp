/*
 * Runs the backup, restore, CSV export and CSV import flows and reports each outcome as state
 * changes and notices. A public start method hands a static coroutine to runClaimed, which admits
 * one flow per action at a time; the coroutine asks its questions through the prompts object, does
 * the work for the account it found active and then clears its busy flag. The notifier may be
 * destroyed while a flow waits, so flows hold it as a Self that can turn null and test it again
 * after waiting. Long work reports through a BackupRun, which also carries the cancel request and
 * the check that the account is still the same.
 */
#include "features/settings/presentation/providers/export_import_page.h"

#include "core/account/account_hold.h"
#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/async/clock.h"
#include "core/async/on_worker.h"
#include "core/crypto/crypto_error.h"
#include "core/database/app_database.h"
#include "core/export/csv_line.h"
#include "core/export/transactions_csv_export.h"
#include "core/export_import/backup_run.h"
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

// Settings key of the account's hash. The export writes "unknown" when it is not stored; the
// restore reads it only when the captured account has no hash of its own.
const QString kHashSetting = QStringLiteral("user.hash_id");

// Rethrowing is the way to reach the type inside an exception_ptr. The app's own exceptions are
// tried first so that toString() wins over what(). The pointer must not be null: rethrowing a null
// one is undefined.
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
        // This error may carry a message meant for the user, so its own text is shown; an empty
        // one falls back to the text for an invalid file.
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

// Cuts the fraction towards zero: 1999.9 gives "1999" and -1999.9 gives "-1999". Going through
// qint64 also keeps large amounts in plain digits, where QString::number on the double itself
// would turn 1500000 into "1.5e+06". The amount must fit a qint64, since converting one that does
// not is undefined.
QString exportImportWholeToman(double amount) { return QString::number(qint64(std::trunc(amount))); }

// An invalid time becomes an empty cell.
QString exportImportIsoOf(const QDateTime &time) {
    return time.isValid() ? time.toString(Qt::ISODateWithMs) : QString();
}

QString jalaliDayOf(const QDateTime &time) { return formatJalali(dateTimeToJalali(time)); }

// Joins the cells as they are, without quoting. Free text has to pass through csvTextCell first,
// or a comma in a name would shift the columns after it.
QString csvLine(const QStringList &cells) { return cells.join(u',') + u'\n'; }

// Working data of one contacts import. importContactsCsv owns it and lends a raw pointer to the
// transaction body. A column of -1 is absent from the header; the hash and name columns are
// checked before any row is written, so only the role may still be -1 then.
struct ContactsImport {
    AppDatabase *db = nullptr;
    QList<CsvRecord> records;
    qsizetype hashColumn = -1;
    qsizetype nameColumn = -1;
    qsizetype roleColumn = -1;
    // Taken once, so that all rows of one import carry the same time.
    QDateTime now;
    // Rows written, not distinct contacts: a hash that stands twice in the file counts twice.
    int count = 0;
};

// Writes the records after the header, which is record 0. Rows that are too short or have no hash
// are skipped without an error and are not counted.
void upsertContacts(ContactsImport *run) {
    auto &contacts = run->db->contacts();
    // The number of cells a row must have for each lookup below to be in range. With the columns
    // at 0, 1 and 2 it is 3, so a row of two cells is skipped; without a role column the -1 drops
    // out of the maximum and 2 is enough.
    const qsizetype needed = std::max({run->hashColumn, run->nameColumn, run->roleColumn}) + 1;
    for (qsizetype i = 1; i < run->records.size(); ++i) {
        const QStringList &cells = run->records.at(i).cells;
        if (cells.size() < needed) continue;
        const QString hash = cells.at(run->hashColumn);
        // Trimming serves this test only; the hash is stored with the spaces it has in the file.
        if (hash.trimmed().isEmpty()) continue;
        const QString role = run->roleColumn >= 0 ? cells.at(run->roleColumn) : QStringLiteral("buyer");
        // A hash already in the table updates that contact, so the last of several rows with the
        // same hash wins.
        contacts.insertOnConflictUpdate(ContactsCompanion::insert(hash, cells.at(run->nameColumn), role, run->now),
                                        contacts.hashId);
        ++run->count;
    }
}

// Gives the plain loop the coroutine form that transactionAsync takes. It never suspends, so the
// event loop does not run between two rows.
QCoro::Task<void> upsertContactsBody(ContactsImport *run) {
    upsertContacts(run);
    co_return;
}

} // namespace

ExportImportNotifier::ExportImportNotifier(ProviderContainer *container, QObject *prompts, QObject *parent)
    : Notifier<ExportImportState>(ExportImportState{}, parent), m_container(container), m_prompts(prompts) {}

// Returns an empty string when the PIN is acceptable. Both entries go through asciiDigitsOnly, so
// length and equality are judged on the same form; the repeat is compared only when one is given.
QString ExportImportNotifier::pinError(const QString &pin, const std::optional<QString> &repeat) {
    const QString digits = asciiDigitsOnly(pin);
    if (!AppPinPolicy::isValidLength(int(digits.size()))) return ExportImportTexts::pinLength;
    if (repeat && asciiDigitsOnly(*repeat) != digits) return ExportImportTexts::pinMismatch;
    return {};
}

// Changes a copy and publishes it only when it differs. Progress reports of 0.501 and 0.505 both
// give 50 percent, so the second one sets no new state.
void ExportImportNotifier::update(const std::function<void(ExportImportState &)> &change) {
    ExportImportState next = state();
    change(next);
    if (next != state()) setState(std::move(next));
}

// Casts from the QObject to the prompts interface; the result is null when the object is gone or
// does not implement it. The raw pointer is good only until the next co_await, so a flow that asks
// twice calls this again.
ExportImportPrompts *ExportImportNotifier::promptsOf(const QPointer<QObject> &prompts) {
    return prompts ? dynamic_cast<ExportImportPrompts *>(prompts.data()) : nullptr;
}

void ExportImportNotifier::tell(const Self &self, ExportImportNotice notice) {
    if (self) Q_EMIT self->notice(notice);
}

QCoro::Task<void> ExportImportNotifier::startExport() {
    const Self self(this);
    // The function captures copies and not this, because the flow may outlive the notifier.
    // runClaimed keeps the function in its own frame while the task runs, so the captures stay
    // valid.
    std::function<QCoro::Task<void>()> flow = [self, container = m_container, prompts = m_prompts] {
        return exportIn(self, container, prompts);
    };
    return runClaimed(Action::exportBackup, state().exporting, std::move(flow));
}

QCoro::Task<void> ExportImportNotifier::startImport() {
    const Self self(this);
    std::function<QCoro::Task<void>()> flow = [self, container = m_container, prompts = m_prompts] {
        return importIn(self, container, prompts);
    };
    return runClaimed(Action::importBackup, state().importing, std::move(flow));
}

QCoro::Task<void> ExportImportNotifier::exportCsv() {
    const Self self(this);
    std::function<QCoro::Task<void>()> flow = [self, container = m_container] { return exportCsvIn(self, container); };
    return runClaimed(Action::exportCsv, state().exportingCsv, std::move(flow));
}

QCoro::Task<void> ExportImportNotifier::importCsv() {
    const Self self(this);
    std::function<QCoro::Task<void>()> flow = [self, container = m_container, prompts = m_prompts] {
        return importCsvIn(self, container, prompts);
    };
    return runClaimed(Action::importCsv, state().importingCsv, std::move(flow));
}

// Runs the flow unless the action is running or its flow is on its way (its dialogs
// included); what the flow throws passes on once the flow is marked done.
QCoro::Task<void> ExportImportNotifier::runClaimed(Action action, bool running,
                                                   std::function<QCoro::Task<void>()> flow) {
    // Two guards are needed: the busy flag is set only after the first dialogs, and the claim
    // covers the time before that. When the flag is already set no claim is made, so there is none
    // to give back.
    if (running || !claim(action)) co_return;
    const Self self(this);
    std::exception_ptr failure;
    try {
        auto started = flow();
        co_await std::move(started);
    } catch (...) {
        failure = std::current_exception();
    }
    // The notifier may be gone after the wait, so the claim is given back through self and not
    // through this. It happens before the rethrow, as a claim left behind would block the action
    // for good.
    release(self, action);
    if (failure) std::rethrow_exception(failure);
}

// ---- the account a flow works for -------------------------------------------------------

ExportImportAccount ExportImportAccount::capture(ProviderContainer *container) {
    // Reads everything a flow needs in one go, without a wait in between, so that the parts belong
    // to the same account. A null container gives an account whose stillActive() is false.
    ExportImportAccount account;
    account.container = container;
    if (!container) return account;
    account.hash = container->read(activeAccountHashProvider).value_or(QString());
    account.database = container->read(appDatabaseProvider);
    account.cipher = container->read(accountDataCipherProvider);
    account.sync = container->read(ledgerSyncServiceProvider);
    // The sync service was built for the account of its database; without one, the account
    // the store holds active now.
    account.work = account.sync ? account.sync->owner() : AccountWork::ofActive();
    return account;
}

// Runs ask this through keepGoing, and pushRestored asks it before each row.
bool ExportImportAccount::stillActive() const { return database && container && work.isCurrent(); }

QCoro::Task<RestoredPush> ExportImportAccount::pushRestored(QList<qint64> ids) const {
    // A copy in the coroutine frame, since the object this was called on may be gone by the time a
    // push returns.
    const ExportImportAccount account = *this;
    RestoredPush result;
    if (!account.sync) throw StateError(QStringLiteral("sync_unavailable"));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // The service is its account's: its requests carry that account, and a switch while
        // one is under way stops it with AccountChangedError before anything else is sent.
        // Rows left then stay as written: nothing marked "pending" in a database that is
        // emptied with its account would be sent by anyone.
        bool left = !account.stillActive();
        if (!left) {
            try {
                // One row per call, so that a switch of account is noticed between rows and the
                // rows left can be counted exactly.
                const QList<qint64> one{ids.at(i)};
                auto pushing = account.sync->pushImportedTransactions(one);
                const LedgerSyncService::ImportedPush pushed = co_await std::move(pushing);
                result.pending += pushed.unsent;
                result.missing += int(pushed.missing.size());
            } catch (const AccountChangedError &) {
                left = true;
            }
        }
        if (left) {
            // The row at i counts as left too: with 5 ids and a stop at index 2, 3 are stranded.
            result.stranded = int(ids.size() - i);
            break;
        }
    }
    co_return result;
}

// ---- runs, their progress and their cancel ----------------------------------------------

ExportImportProgress ExportImportState::*ExportImportNotifier::progressOf(Action action) {
    // Returns a pointer to member, so that callbacks can reach the field in whichever copy of the
    // state update() gives them. Both CSV actions share one field; runningOf must use the same
    // grouping.
    switch (action) {
    case Action::exportBackup: return &ExportImportState::exportProgress;
    case Action::importBackup: return &ExportImportState::importProgress;
    case Action::exportCsv:
    case Action::importCsv: break;
    }
    return &ExportImportState::csvProgress;
}

ExportImportNotifier::Running &ExportImportNotifier::runningOf(Action action) {
    switch (action) {
    case Action::exportBackup: return m_exportRun;
    case Action::importBackup: return m_importRun;
    case Action::exportCsv:
    case Action::importCsv: break;
    }
    return m_csvRun;
}

// Creates the run and ties its callbacks to the progress field of the action. A run is returned
// even when the notifier is gone, so callers need no null check.
std::shared_ptr<BackupRun> ExportImportNotifier::beginRun(const Self &self, Action action) {
    auto run = std::make_shared<BackupRun>();
    if (!self) return run;
    const auto field = progressOf(action);
    // The run is shared and may outlive the notifier, so each callback tests self before it
    // touches the state.
    run->progress = [self, field](double done) {
        if (!self) return;
        // Cuts to whole percent, then clamps: 0.456 gives 45 and 1.2 gives 100.
        const int percent = std::clamp(int(done * 100), 0, 100);
        self->update([field, percent](ExportImportState &s) { (s.*field).percent = percent; });
    };
    // Once the run starts to write, the state no longer offers to cancel it.
    run->writing = [self, field] {
        if (self) self->update([field](ExportImportState &s) { (s.*field).cancellable = false; });
    };
    Running &running = self->runningOf(action);
    running.run = run;
    // Progress is revealed only when the run lasts longer than kProgressDelay. endRun destroys the
    // timer, so a shorter run never shows any.
    running.reveal = Clock::instance().createTimer();
    running.reveal->setSingleShot(true);
    QObject::connect(running.reveal.get(), &ClockTimer::timeout, self.data(), [self, field] {
        if (self) self->update([field](ExportImportState &s) { (s.*field).shown = true; });
    });
    running.reveal->start(kProgressDelay);
    // Back to the defaults, so that nothing of an earlier run's progress is left.
    self->update([field](ExportImportState &s) { s.*field = ExportImportProgress{}; });
    return run;
}

// Drops the run and its timer and resets the progress. After this a cancel finds no run and does
// nothing.
void ExportImportNotifier::endRun(const Self &self, Action action) {
    if (!self) return;
    Running &running = self->runningOf(action);
    running.run.reset();
    running.reveal.reset();
    const auto field = progressOf(action);
    self->update([field](ExportImportState &s) { s.*field = ExportImportProgress{}; });
}

// Only passes the request to the run. The flow itself stays in charge: it stops, calls endRun and
// clears its flag.
void ExportImportNotifier::cancelExport() {
    if (m_exportRun.run) m_exportRun.run->cancel();
}

void ExportImportNotifier::cancelImport() {
    if (m_importRun.run) m_importRun.run->cancel();
}

// Only the CSV export fills m_csvRun; the CSV import starts no run, so there is nothing of it to
// cancel here.
void ExportImportNotifier::cancelCsvExport() {
    if (m_csvRun.run) m_csvRun.run->cancel();
}

bool ExportImportNotifier::claim(Action action) {
    if (m_flowsOnTheirWay.contains(int(action))) return false;
    m_flowsOnTheirWay.insert(int(action));
    return true;
}

void ExportImportNotifier::release(const Self &self, Action action) {
    if (self) self->m_flowsOnTheirWay.remove(int(action));
}

// ---- the backup ------------------------------------------------------------------------

QCoro::Task<void> ExportImportNotifier::exportIn(Self self, QPointer<ProviderContainer> container,
                                                 QPointer<QObject> prompts) {
    ExportImportPrompts *ask = promptsOf(prompts);
    if (!ask) co_return;
    // A local of the coroutine, so it lives in the frame for as long as the dialog is awaited.
    const ExportImportPrompts::PinRequest request{ExportImportTexts::backupTitle, ExportImportTexts::exportPinMessage,
                                                  true};
    auto asking = ask->askPin(request);
    const std::optional<QString> pin = co_await std::move(asking);
    // The busy flag is not set yet, so a dismissed dialog leaves nothing to undo.
    if (!pin || !self) co_return;
    self->update([](ExportImportState &s) { s.exporting = true; });
    // Captured after the dialog: if the account was switched while it stood open, the backup is of
    // the account active now.
    const ExportImportAccount account = ExportImportAccount::capture(container);
    const std::shared_ptr<BackupRun> run = beginRun(self, Action::exportBackup);
    run->keepGoing = [account] { return account.stillActive(); };

    ExportImportNotice notice;
    std::exception_ptr failure;
    try {
        if (!account.database) throw StateError(QStringLiteral("database_unavailable"));
        auto reading = account.database->userSettingsDao().get(kHashSetting);
        const std::optional<QString> stored = co_await std::move(reading);
        const QString hash = stored.value_or(QStringLiteral("unknown"));
        AccountExporter exporter(account.database, account.cipher);
        auto exporting = exporter.exportBackup(*pin, hash, run);
        const ExportResult result = co_await std::move(exporting);
        // The last check of this flow before the file is written; a cancel that comes later does
        // not change the outcome.
        run->check();
        auto writing = ExportFiles::writeDocumentsOffThread({{result.fileName, result.bytes}});
        const QStringList paths = co_await std::move(writing);
        notice.message = result.fileName + ExportImportTexts::saved;
        notice.durationMs = 6000;
        notice.sharePaths = paths;
        notice.shareMimeType = QStringLiteral("application/octet-stream");
        notice.shareSubject = ExportImportTexts::backupSubject;
    } catch (...) {
        // Kept for later, so that success and failure share the same test of self and the same
        // endRun.
        failure = std::current_exception();
    }
    if (!self) co_return;
    endRun(self, Action::exportBackup);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const BackupCancelled &) {
            notice = ExportImportNotice{ExportImportTexts::exportCancelled};
        } catch (...) {
            notice = ExportImportNotice{ExportImportTexts::serverError + QStringLiteral(": ") + errorText(failure)};
        }
    }
    // Cleared before the notice goes out, so whoever handles the notice already sees the export as
    // finished.
    self->update([](ExportImportState &s) { s.exporting = false; });
    tell(self, notice);
}

QCoro::Task<void> ExportImportNotifier::importIn(Self self, QPointer<ProviderContainer> container,
                                                 QPointer<QObject> prompts) {
    ExportImportPrompts *ask = promptsOf(prompts);
    if (!ask) co_return;
    // An empty list sets no filter in the picker; the extension is judged below, in lower case, so
    // "A.JSON" passes as well.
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
        // The pointer from before the file picker may be stale by now.
        ask = promptsOf(prompts);
        if (!ask) co_return;
        const ExportImportPrompts::PinRequest request{ExportImportTexts::restoreTitle,
                                                      ExportImportTexts::importPinMessage, false};
        auto asking = ask->askPin(request);
        pin = co_await std::move(asking);
        if (!pin || !self) co_return;
    }
    // From here until its push ends the restore holds the active account: a restored row
    // that has not reached the server exists only in this account's database, which a switch
    // or a sign-out would empty.
    std::shared_ptr<AccountHold::Lease> hold = AccountHold::take(ExportImportTexts::accountHeld);
    self->update([](ExportImportState &s) {
        s.importing = true;
        s.importStatus = ExportImportTexts::importing;
    });
    const ExportImportAccount account = ExportImportAccount::capture(container);
    const std::shared_ptr<BackupRun> run = beginRun(self, Action::importBackup);
    run->keepGoing = [account] { return account.stillActive(); };
    // Whether rows were written: a restore stopped after that was not cancelled.
    auto wrote = std::make_shared<bool>(false);
    // The capture copies the callback of beginRun before the assignment replaces it, so both
    // effects take place. The flag is shared because the run may outlive this frame.
    run->writing = [wrote, uncancellable = run->writing] {
        *wrote = true;
        if (uncancellable) uncancellable();
    };

    std::exception_ptr failure;
    RestoredPush unsent;
    int unreadableIds = 0;
    bool declined = false;
    try {
        if (!account.database) throw StateError(QStringLiteral("database_unavailable"));
        AccountExporter exporter(account.database, account.cipher);
        QJsonObject envelope;
        if (enciphered) {
            auto opening = exporter.importAndDecrypt(*file->content, *pin, run);
            envelope = co_await std::move(opening);
        } else {
            // An unencrypted backup needs no PIN. It is parsed on a worker, which gets its own
            // handle on the bytes.
            const QByteArray content = *file->content;
            auto reading = onWorker([content] { return AccountExporter::envelopeFromJson(content); });
            envelope = co_await std::move(reading);
        }
        run->check();
        // The captured hash goes first and the stored setting is the fallback; current stays empty
        // when neither exists.
        std::optional<QString> current =
            account.hash.isEmpty() ? std::optional<QString>() : std::optional<QString>(account.hash);
        if (!current) {
            auto reading = account.database->userSettingsDao().get(kHashSetting);
            current = co_await std::move(reading);
        }
        if (AccountExporter::isCrossAccountImport(envelope, current)) {
            bool confirmed = false;
            // Without prompts, confirmed stays false, so a backup of another account is never
            // restored unasked. The same holds when the notifier has gone during the question.
            ask = promptsOf(prompts);
            if (ask && self) {
                auto confirming = ask->confirmCrossAccount(AccountExporter::importedBuyers(envelope));
                confirmed = co_await std::move(confirming);
            }
            declined = !confirmed || !self;
        }
        if (!declined) {
            if (self) self->update([](ExportImportState &s) { s.importStatus = ExportImportTexts::importing; });
            auto restoring = exporter.restoreFromEnvelope(envelope, run);
            const RestoreResult restored = co_await std::move(restoring);
            unreadableIds = restored.unreadableNationalIds;
            // The envelope is let go of on a worker: freeing a large one takes a while.
            auto dropping = onWorker([held = std::move(envelope)]() mutable {
                held = QJsonObject();
                return true;
            });
            co_await std::move(dropping);
            if (!restored.transactionIds.isEmpty()) {
                if (self) self->update([](ExportImportState &s) { s.importStatus = ExportImportTexts::pushing; });
                auto pushing = account.pushRestored(restored.transactionIds);
                unsent = co_await std::move(pushing);
                // The sending is over, so the account is free to be switched before the pull
                // starts; hence the new test of stillActive(). The sync service is not null here,
                // because pushRestored throws without one.
                hold.reset();
                if (account.stillActive()) {
                    try {
                        auto pulling = account.sync->pullAndMerge();
                        co_await std::move(pulling);
                    } catch (...) {
                        // The rows are local already; the next sync brings the server's view.
                    }
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Also reached after a failure or a refusal, and placed before the return below, so the
    // account is not held any longer than needed. Resetting a lease already given up has no
    // effect.
    hold.reset();
    if (!self) co_return;
    endRun(self, Action::importBackup);
    // Makes the screens read the restored rows. It is left out after a switch, when the active
    // account is not the one that was restored.
    if (!failure && !declined && account.stillActive() && container) invalidateAccountScopedProviders(*container);
    self->update([](ExportImportState &s) {
        s.importing = false;
        s.importStatus.clear();
    });
    // The user said no, so no notice follows.
    if (declined) co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const BackupCancelled &) {
            // A stop after the first write may leave restored rows behind, so it must not be
            // reported as a plain cancel.
            tell(self, {*wrote ? ExportImportTexts::importStopped : ExportImportTexts::importCancelled});
            co_return;
        } catch (...) {
        }
        tell(self, {importErrorText(failure)});
        co_return;
    }
    QString message = ExportImportTexts::importDone;
    const int pendingCount = int(unsent.pending.size());
    // The gravest outcome decides the text. Stranded rows come first and take the others into one
    // sum: 3 stranded, 1 pending and 1 missing are reported as 5. Without stranded rows, 2 missing
    // and 1 pending are passed on separately.
    if (unsent.stranded > 0)
        message = ExportImportTexts::importStoppedSending(unsent.stranded + pendingCount + unsent.missing);
    else if (unsent.missing > 0)
        message = ExportImportTexts::importNotRestored(unsent.missing, pendingCount);
    else if (pendingCount > 0)
        message = ExportImportTexts::importNotSent(pendingCount);
    // Added to whichever message was chosen, the one for full success included.
    if (unreadableIds > 0) message += QLatin1Char('\n') + ExportImportTexts::nationalIdsUnread(unreadableIds);
    tell(self, {message});
}

// ---- CSV -------------------------------------------------------------------------------

QList<QPair<QString, QByteArray>> ExportImportNotifier::csvFilesOf(const QList<db::Contact> &contactRows,
                                                                   const QList<LedgerRowSet> &ledger,
                                                                   const QStringList &names) {
    // Works on its arguments alone, so it can run on a worker. importContactsCsv finds its columns
    // by the names hash_id, display_name and role, and knows a transactions file by
    // counterparty_hash; a header renamed here has to be renamed there too.
    QString contacts = csvLine({QStringLiteral("hash_id"), QStringLiteral("display_name"), QStringLiteral("role"),
                                QStringLiteral("share_enabled"), QStringLiteral("created_at")});
    for (const db::Contact &c : contactRows) {
        contacts += csvLine({csvTextCell(c.hashId), csvTextCell(c.displayName), csvTextCell(c.role),
                             c.shareEnabled ? QStringLiteral("true") : QStringLiteral("false"),
                             exportImportIsoOf(c.createdAt)});
    }
    QString transactions =
        csvLine({QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("amount"),
                 QStringLiteral("counterparty_hash"), QStringLiteral("description"), QStringLiteral("transaction_date"),
                 QStringLiteral("status"), QStringLiteral("created_at")});
    QString installments = csvLine({QStringLiteral("id"), QStringLiteral("transaction_id"),
                                    QStringLiteral("installment_number"), QStringLiteral("amount"),
                                    QStringLiteral("due_date"), QStringLiteral("status"), QStringLiteral("paid_at")});
    for (const LedgerRowSet &set : ledger) {
        const LocalTransaction &tx = set.transaction;
        // One row per transaction; its installments go to the third file and point back through
        // transaction_id. A missing description or payment time leaves an empty cell.
        transactions +=
            csvLine({QString::number(tx.id), csvTextCell(tx.type), exportImportWholeToman(tx.amount),
                     csvTextCell(tx.counterpartyHash), csvTextCell(tx.description.value_or(QString())),
                     jalaliDayOf(tx.transactionDate), csvTextCell(tx.status), exportImportIsoOf(tx.createdAt)});
        for (const LocalInstallment &part : set.installments) {
            installments += csvLine({QString::number(part.id), QString::number(part.transactionId),
                                     QString::number(part.installmentNumber), exportImportWholeToman(part.amount),
                                     jalaliDayOf(part.dueDate), csvTextCell(part.status),
                                     part.paidAt ? exportImportIsoOf(*part.paidAt) : QString()});
        }
    }
    // The names must come in the order contacts, transactions, installments; a missing one becomes
    // an empty name. The byte order mark lets spreadsheet programs recognise UTF-8, so that
    // Persian text is shown correctly.
    return {{names.value(0), csvBytesWithBom(contacts)},
            {names.value(1), csvBytesWithBom(transactions)},
            {names.value(2), csvBytesWithBom(installments)}};
}

QCoro::Task<QStringList> ExportImportNotifier::writeCsvExport(QPointer<AppDatabase> database,
                                                              std::shared_ptr<BackupRun> run) {
    // Reading gets the progress from 0.0 to 0.7; 0.9 is reported once the files are built, and the
    // writing takes the rest.
    auto reading = readLedgerInSlices(database, false, run, 0.0, 0.7);
    QList<LedgerRowSet> ledger = co_await std::move(reading);
    run->check();
    // The database may have been closed while the slices were read. That ends the export as
    // cancelled, not as an error.
    if (!database) throw BackupCancelled();
    auto &contactsTable = database->contacts();
    const QList<db::Contact> contacts = contactsTable.select({}, {contactsTable.displayName.asc()});
    const QStringList names{exportFilename(QStringLiteral("contacts")), exportFilename(QStringLiteral("transactions")),
                            exportFilename(QStringLiteral("installments"))};
    // The rows are let go of on the worker: freeing thousands of them takes a while.
    auto building = onWorker([contacts, rows = std::move(ledger), names]() mutable {
        QList<QPair<QString, QByteArray>> built = csvFilesOf(contacts, rows, names);
        rows.clear();
        return built;
    });
    const QList<QPair<QString, QByteArray>> files = co_await std::move(building);
    // The last point at which a cancel still leaves no files behind.
    run->check();
    run->report(0.9);
    auto writing = ExportFiles::writeDocumentsOffThread(files);
    co_return co_await std::move(writing);
}

QCoro::Task<void> ExportImportNotifier::exportCsvIn(Self self, QPointer<ProviderContainer> container) {
    // No test of self is needed yet: a QCoro task starts at once when called, and this flow has
    // not waited for anything.
    self->update([](ExportImportState &s) { s.exportingCsv = true; });
    const ExportImportAccount account = ExportImportAccount::capture(container);
    const std::shared_ptr<BackupRun> run = beginRun(self, Action::exportCsv);
    run->keepGoing = [account] { return account.stillActive(); };
    ExportImportNotice notice;
    try {
        if (!account.database) throw StateError(QStringLiteral("database_unavailable"));
        auto writing = writeCsvExport(account.database, run);
        const QStringList paths = co_await std::move(writing);
        notice = {ExportImportTexts::csvSaved, ExportImportNotice::Tone::plain, 6000, paths,
                  QStringLiteral("text/csv"),  ExportImportTexts::csvSubject};
    } catch (const BackupCancelled &) {
        notice = {ExportImportTexts::csvCancelled};
    } catch (...) {
        // Only real errors get here and take the danger tone; a cancel is caught above and told in
        // the default tone.
        notice = {ExportImportTexts::csvExportFailed + errorText(std::current_exception()),
                  ExportImportNotice::Tone::danger};
    }
    if (!self) co_return;
    endRun(self, Action::exportCsv);
    self->update([](ExportImportState &s) { s.exportingCsv = false; });
    tell(self, notice);
}

QCoro::Task<std::optional<ExportImportNotice>> ExportImportNotifier::importContactsCsv(AppDatabase *database,
                                                                                       QByteArray content) {
    // Stateless makes a sequence cut off at the end of the file an error instead of keeping it for
    // a next chunk. The decoder also drops a leading byte order mark, which would otherwise stick
    // to the first header name and hide it in a file this app exported.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(content);
    // Asked only after the text exists, because the error is recorded during the decoding.
    if (decoder.hasError()) throw FormatError(QStringLiteral("malformed UTF-8"));
    auto run = std::make_shared<ContactsImport>();
    // Blank records go first, so that the first one left is the header even when the file starts
    // with empty lines.
    for (const CsvRecord &record : readCsvRecords(text))
        if (!record.isBlank()) run->records.append(record);
    // A file with no content ends here, and the caller then shows no notice.
    if (run->records.isEmpty()) co_return std::nullopt;

    QStringList header = run->records.first().cells;
    for (QString &cell : header) cell = cell.trimmed();
    run->hashColumn = header.indexOf(QStringLiteral("hash_id"));
    run->nameColumn = header.indexOf(QStringLiteral("display_name"));
    run->roleColumn = header.indexOf(QStringLiteral("role"));
    // The role is optional, but the hash and the name are not. A file with counterparty_hash is
    // taken for a transactions export and gets its own text; in both cases nothing is written.
    if (run->hashColumn < 0 || run->nameColumn < 0) {
        if (header.contains(QStringLiteral("counterparty_hash")))
            co_return ExportImportNotice{ExportImportTexts::csvTransactions};
        co_return ExportImportNotice{ExportImportTexts::csvImported(0), ExportImportNotice::Tone::success};
    }
    run->db = database;
    run->now = Clock::instance().now();
    // The raw pointer stays valid because this frame owns the data and waits for the transaction
    // to end.
    ContactsImport *raw = run.get();
    std::function<QCoro::Task<void>()> body = [raw] { return upsertContactsBody(raw); };
    // One transaction for the whole file: if a row fails, the rows before it are not kept.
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
        // Read after the picker has closed, so the rows go to the database active now. A container
        // that is gone is treated like a missing database.
        AppDatabase *database = container ? container->read(appDatabaseProvider) : nullptr;
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        auto importing = importContactsCsv(database, *file->content);
        notice = co_await std::move(importing);
    } catch (...) {
        notice = ExportImportNotice{ExportImportTexts::csvImportFailed + errorText(std::current_exception()),
                                    ExportImportNotice::Tone::danger};
    }
    if (!self) co_return;
    // The success tone marks the outcomes that may have written contacts; after the others there
    // is nothing new to read.
    if (notice && notice->tone == ExportImportNotice::Tone::success && container)
        invalidateAccountScopedProviders(*container);
    self->update([](ExportImportState &s) { s.importingCsv = false; });
    if (notice) tell(self, *notice);
}
