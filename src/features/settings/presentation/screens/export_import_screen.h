#pragma once

#include "features/settings/presentation/providers/export_import_page.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppButton;
class AppTextField;
class QAbstractButton;
class ProviderContainer;
class QProgressBar;
class StyledText;

// The page at "/settings/export-import": the enciphered backup of the account to a file,
// its restore, the CSV export and the contacts CSV import, each on its own card. The flows
// live in ExportImportNotifier; the page renders its state, answers its questions with
// dialogs and shows its messages.
class ExportImportScreen : public QWidget, public ExportImportPrompts {
    Q_OBJECT
public:
    explicit ExportImportScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    ExportImportNotifier *pageState() const { return m_page; }

    // The card's actions, as their buttons start them.
    void startExport();
    void startImport();
    void exportCsv();
    void importCsv();

    QCoro::Task<std::optional<QString>> askPin(PinRequest request) override;
    QCoro::Task<bool> confirmCrossAccount(QList<ImportedBuyer> buyers) override;
    QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions, qint64 maxBytes) override;

private:
    void render();
    void showNotice(const ExportImportNotice &notice);

    ExportImportNotifier *m_page;
    AppButton *m_export;
    AppButton *m_import;
    AppButton *m_csvExport;
    AppButton *m_csvImport;
    // A long action's bar and cancel, shown once the action has taken a second.
    struct WorkRow {
        QWidget *row = nullptr;
        QProgressBar *bar = nullptr;
        QAbstractButton *cancel = nullptr;
    };
    WorkRow workRow(const QString &name, const QString &label, std::function<void()> onCancel);

    QWidget *m_progress;
    QProgressBar *m_importBar;
    QAbstractButton *m_importCancel;
    StyledText *m_status;
    WorkRow m_exportWork;
    WorkRow m_csvWork;
};

// The PIN dialog's body: the message, the PIN field and (when it asks twice) the repeat
// field, laid out left to right, and the error line. "باشه" closes the dialog with the PIN
// in ASCII digits once it is accepted; "انصراف" closes it with none.
class BackupPinDialog : public QWidget {
    Q_OBJECT
public:
    BackupPinDialog(const ExportImportPrompts::PinRequest &request, QWidget *parent = nullptr);
    QString errorText() const;
    void submit();

private:
    AppTextField *m_pin;
    AppTextField *m_repeat = nullptr;
    StyledText *m_error;
};
