#pragma once

#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/export_import/account_exporter.h"
#include "core/export_import/ledger_reading.h"
#include "core/providers/notifier.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AccountDataCipher;
class AppDatabase;
class BackupRun;
class LedgerSyncService;
class ProviderContainer;

// A long action of the page as it runs: the share done, in percent, and whether its bar
// (with a cancel while `cancellable`) shows, which it does once the action has taken a second.
struct ExportImportProgress {
    bool shown = false;
    int percent = 0;
    bool cancellable = true;
    bool operator==(const ExportImportProgress &) const = default;
};

// The export and import page's own state: which of its four actions run, the restore's
// progress text (shown only while importing), and the progress of the backup export, the
// restore and the CSV export.
struct ExportImportState {
    bool exporting = false;
    bool importing = false;
    bool exportingCsv = false;
    bool importingCsv = false;
    QString importStatus;
    ExportImportProgress exportProgress;
    ExportImportProgress importProgress;
    ExportImportProgress csvProgress;
    bool operator==(const ExportImportState &) const = default;
};

// What the push of restored transactions left unsent.
struct RestoredPush {
    // Refused or unanswered while the account stayed active: marked "pending" in its
    // database, so that its next sync sends them.
    QList<qint64> pending;
    // Left when the account stopped being the active one: nothing will send them (its
    // database is emptied with the account's data).
    int stranded = 0;
    // Gone from the database before their push (it was emptied meanwhile): not restored.
    int missing = 0;
};

// The account a flow of the page works for, captured once when the flow starts: its hash,
// its database, its field cipher and its ledger sync service. The flow checks
// `stillActive` between its steps and stops once another account is the active one; the
// restored transactions go to the server through this account's service only. Everything
// the page does for an account across waits is bound here, in one place.
struct ExportImportAccount {
    QPointer<ProviderContainer> container;
    QString hash; // empty without an active account
    QPointer<AppDatabase> database;
    std::shared_ptr<AccountDataCipher> cipher;
    std::shared_ptr<LedgerSyncService> sync;
    // The account's work: the sync service's owner (else the account active at the capture),
    // which learns of a switch from the account store at once.
    AccountWork work{QString()};

    static ExportImportAccount capture(ProviderContainer *container);
    // Whether the database is still there and the account is still the active one.
    bool stillActive() const;
    // Pushes restored transactions through this account's service (its requests carry this
    // account), one at a time, each after checking the account is still active. Rows refused
    // or unanswered are left "pending" for this account's next sync; rows no longer there are
    // counted as missing; once the account is no longer the active one the rest is counted as
    // stranded and nothing more is sent.
    QCoro::Task<RestoredPush> pushRestored(QList<qint64> ids) const;
};

// A message for the user after an action.
struct ExportImportNotice {
    enum class Tone { plain, success, danger };
    QString message;
    Tone tone = Tone::plain;
    int durationMs = 4000;
    // Files the message offers to share ("اشتراک‌گذاری"); none for no action.
    QStringList sharePaths{};
    QString shareMimeType{};
    QString shareSubject{};
    bool operator==(const ExportImportNotice &) const = default;
};

// A file the user chose to open: its name, and its content (none when it could not be read
// or was too large).
struct PickedFile {
    QString name;
    std::optional<QByteArray> content;
};

// What the page asks of the user; the screen answers with its dialogs.
class ExportImportPrompts {
public:
    virtual ~ExportImportPrompts() = default;
    struct PinRequest {
        QString title;
        QString message;
        bool confirm = false; // ask for the PIN twice
    };
    // The PIN as ASCII digits, or none when the dialog was cancelled.
    virtual QCoro::Task<std::optional<QString>> askPin(PinRequest request) = 0;
    // Whether the user goes on with a backup of another account.
    virtual QCoro::Task<bool> confirmCrossAccount(QList<ImportedBuyer> buyers) = 0;
    // A file the user opens (`extensions` without dots; empty for any), read up to
    // `maxBytes`; none when the user picked none.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions, qint64 maxBytes) = 0;
};

// The flows of the export and import page: the enciphered backup and its restore, the
// CSV export of contacts, transactions and installments, and the contacts CSV import. Each
// action blocks only itself: a second press while it runs (its dialogs included) is
// ignored. A flow whose page has gone carries on with its data work and drops its messages.
// The backup export, the restore and the CSV export keep the event loop turning (see
// AccountExporter) and can be cancelled; a restore only until it begins writing rows.
// A restore holds the active account (AccountHold) from its PIN until its push ends:
// switching, adding an account and signing out are refused meanwhile with the reason.
class ExportImportNotifier : public Notifier<ExportImportState> {
    Q_OBJECT
public:
    // The largest contacts file read.
    static constexpr qint64 kMaxCsvBytes = 16 * 1024 * 1024;

    // `prompts` usually is the page; the flows stop asking once it is gone.
    ExportImportNotifier(ProviderContainer *container, QObject *prompts, QObject *parent = nullptr);

    QCoro::Task<void> startExport();
    QCoro::Task<void> startImport();
    QCoro::Task<void> exportCsv();
    QCoro::Task<void> importCsv();
    // Stop the action at its next step; nothing when it does not run.
    void cancelExport();
    void cancelImport();
    void cancelCsvExport();

    // How long an action runs before its progress bar and cancel show.
    static constexpr std::chrono::milliseconds kProgressDelay{1000};

    // The error of a PIN entry (and its repeat when the dialog asks twice), empty when it is
    // accepted; digits of any script count.
    static QString pinError(const QString &pin, const std::optional<QString> &repeat);
    // The three CSV files of the contacts and the ledger, under the three names given:
    // name and bytes each, contacts, transactions and installments in that order.
    static QList<QPair<QString, QByteArray>> csvFilesOf(const QList<db::Contact> &contacts,
                                                        const QList<LedgerRowSet> &ledger, const QStringList &names);
    // Reads the contacts and the ledger (the ledger a slice at a time), builds the three CSV
    // files on a worker and writes them to the documents folder there; their paths.
    // Cancelled or stopped through the run: BackupCancelled.
    static QCoro::Task<QStringList> writeCsvExport(QPointer<AppDatabase> database, std::shared_ptr<BackupRun> run);
    // Upserts the contacts of a CSV file; the message, or none for a file without lines.
    static QCoro::Task<std::optional<ExportImportNotice>> importContactsCsv(AppDatabase *database, QByteArray content);

Q_SIGNALS:
    void notice(const ExportImportNotice &notice);

private:
    using Self = QPointer<ExportImportNotifier>;
    enum class Action { exportBackup, importBackup, exportCsv, importCsv };
    // One long action's run and the timer that shows its bar.
    struct Running {
        std::shared_ptr<BackupRun> run;
        std::unique_ptr<ClockTimer> reveal;
    };
    static ExportImportProgress ExportImportState::*progressOf(Action action);
    Running &runningOf(Action action);
    // A run for the action whose progress shows in the state; ended by endRun.
    static std::shared_ptr<BackupRun> beginRun(const Self &self, Action action);
    static void endRun(const Self &self, Action action);
    // Whether the action's flow is on its way (from its press to its message); marks it so.
    bool claim(Action action);
    static void release(const Self &self, Action action);
    QCoro::Task<void> runClaimed(Action action, bool running, std::function<QCoro::Task<void>()> flow);
    static QCoro::Task<void> exportIn(Self self, QPointer<ProviderContainer> container, QPointer<QObject> prompts);
    static QCoro::Task<void> importIn(Self self, QPointer<ProviderContainer> container, QPointer<QObject> prompts);
    static QCoro::Task<void> exportCsvIn(Self self, QPointer<ProviderContainer> container);
    static QCoro::Task<void> importCsvIn(Self self, QPointer<ProviderContainer> container, QPointer<QObject> prompts);
    static ExportImportPrompts *promptsOf(const QPointer<QObject> &prompts);
    static void tell(const Self &self, ExportImportNotice notice);
    void update(const std::function<void(ExportImportState &)> &change);

    QPointer<ProviderContainer> m_container;
    QPointer<QObject> m_prompts;
    QSet<int> m_flowsOnTheirWay;
    Running m_exportRun;
    Running m_importRun;
    Running m_csvRun;
};
