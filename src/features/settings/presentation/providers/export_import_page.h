#pragma once

#include "core/export_import/account_exporter.h"
#include "core/providers/notifier.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class AppDatabase;
class ProviderContainer;

// The export and import page's own state: which of its four actions run, and the restore's
// progress text (shown only while importing).
struct ExportImportState {
    bool exporting = false;
    bool importing = false;
    bool exportingCsv = false;
    bool importingCsv = false;
    QString importStatus;
    bool operator==(const ExportImportState &) const = default;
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
// action blocks only itself. A flow whose page has gone carries on with its data work and
// drops its messages.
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

    // The error of a PIN entry (and its repeat when the dialog asks twice), empty when it is
    // accepted; digits of any script count.
    static QString pinError(const QString &pin, const std::optional<QString> &repeat);
    // The three CSV files of a database: name and bytes each, contacts, transactions and
    // installments in that order.
    static QList<QPair<QString, QByteArray>> buildCsvFiles(AppDatabase *database);
    // Upserts the contacts of a CSV file; the message, or none for a file without lines.
    static QCoro::Task<std::optional<ExportImportNotice>> importContactsCsv(AppDatabase *database, QByteArray content);

Q_SIGNALS:
    void notice(const ExportImportNotice &notice);

private:
    using Self = QPointer<ExportImportNotifier>;
    static QCoro::Task<void> exportIn(Self self, QPointer<ProviderContainer> container, QPointer<QObject> prompts);
    static QCoro::Task<void> importIn(Self self, QPointer<ProviderContainer> container, QPointer<QObject> prompts);
    static QCoro::Task<void> exportCsvIn(Self self, QPointer<ProviderContainer> container);
    static QCoro::Task<void> importCsvIn(Self self, QPointer<ProviderContainer> container, QPointer<QObject> prompts);
    static ExportImportPrompts *promptsOf(const QPointer<QObject> &prompts);
    static void tell(const Self &self, ExportImportNotice notice);
    void update(const std::function<void(ExportImportState &)> &change);

    QPointer<ProviderContainer> m_container;
    QPointer<QObject> m_prompts;
};
