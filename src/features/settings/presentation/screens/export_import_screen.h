#pragma once

#include "features/settings/presentation/providers/export_import_page.h"

#include <QPointer>
#include <QWidget>

class AppButton;
class AppTextField;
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
    QWidget *m_progress;
    StyledText *m_status;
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
