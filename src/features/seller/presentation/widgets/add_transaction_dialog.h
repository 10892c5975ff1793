#pragma once

#include "core/domain/ledger_models.h"
#include "features/seller/data/transaction_import_parser.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

class AppButton;
class ProviderContainer;
class QPlainTextEdit;
class QStackedWidget;
class SoftUnderlineTabs;
class StyledText;
class TapButton;
class GlassOutlinedButton;

// The bulk import of one customer's transactions: pasted JSON or a chosen CSV file, read by
// the import parser and saved one by one through the seller's transaction repository, as a
// single transaction from the form is. Every saved row is a charged request, so the number
// of rows is confirmed first, with every row of the input that will not be saved as written
// named; the run stops at the first refusal for lack of balance. A
// run that reaches the saves closes the dialog and reports how many were saved and which
// rows (by their place in the input) failed.
class AddTransactionDialog : public QWidget {
    Q_OBJECT
public:
    // An import file is read only up to this size (checked before it is read).
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    static constexpr int kJsonTab = 0;
    static constexpr int kCsvTab = 1;

    AddTransactionDialog(ProviderContainer *container, domain::Contact customer, QWidget *parent = nullptr);

    const domain::Contact &customer() const { return m_customer; }
    int currentTab() const { return m_tab; }
    void selectTab(int index);
    QPlainTextEdit *jsonField() const { return m_json; }
    const std::optional<QString> &csvFileName() const { return m_csvFileName; }
    const std::optional<QString> &csvText() const { return m_csvText; }
    // The error line under the tabs (empty when none is shown).
    QString errorText() const;
    bool isBusy() const { return m_busy; }

    // Asks for a CSV or text file and keeps its content; a file over 1 MiB is refused unread,
    // and one whose bytes read neither as UTF-8 nor in the Windows Persian code page is refused.
    QCoro::Task<void> pickCsv();
    // Reads the selected tab's input and saves its transactions.
    QCoro::Task<void> submit();

    // The line shown for a failed row or a failed run.
    static QString errorMessage(const std::exception_ptr &error);

private:
    static QCoro::Task<void> pickFlow(QPointer<AddTransactionDialog> self);
    static QCoro::Task<void> submitFlow(QPointer<AddTransactionDialog> self);
    TransactionImportResult collectDrafts() const;
    void setError(const QString &text);
    void setBusy(bool busy);

    ProviderContainer *m_container;
    domain::Contact m_customer;
    int m_tab = kJsonTab;
    std::optional<QString> m_csvText;
    std::optional<QString> m_csvFileName;
    bool m_busy = false;
    SoftUnderlineTabs *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPlainTextEdit *m_json = nullptr;
    GlassOutlinedButton *m_pick = nullptr;
    StyledText *m_error = nullptr;
    QWidget *m_errorScroll = nullptr;
    TapButton *m_cancel = nullptr;
    AppButton *m_submit = nullptr;
};
