#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/async_value.h"
#include "features/seller/presentation/providers/ledger_search.h"
#include "features/seller/presentation/providers/seller_transactions_list.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class ProviderContainer;
class QVBoxLayout;

// The transactions that pass `query` (counterparty name, rounded amount and description run
// together, or the counterparty's phone from `phones`), newest or oldest first. Texts are
// compared as the customer list's search normalises them.
QList<Transaction> filterAndSortTransactions(const QList<Transaction> &transactions,
                                             const QHash<QString, QString> &phones, const QString &query,
                                             bool newestFirst);

// The whole ledger of the active account as a paged list: search over name, amount,
// description and phone, newest or oldest first, pull to refresh, the new-transaction
// button, the local and the server CSV export, and a receipt action on each row. The
// buyer's hub embeds the same list without the seller's extras. The search, the order, the
// exports and the receipts are SellerTransactionsListNotifier's; the list renders them.
class SellerTransactionsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    struct Options {
        bool embedded = true;
        BalancePerspective perspective = BalancePerspective::seller;
        bool showFab = true;
        bool showExport = true;
        bool showReceipt = true;
    };
    using ExportKind = SellerTransactionsListNotifier::ExportKind;

    // Follows `container`, or the application's registry when none is given.
    explicit SellerTransactionsScreen(Options options, ProviderContainer *container = nullptr,
                                      QWidget *parent = nullptr);
    ~SellerTransactionsScreen() override;

    const Options &options() const { return m_options; }
    const QString &query() const { return m_flow->state().query; }
    bool newestFirst() const { return m_flow->state().newestFirst; }
    bool isExporting() const { return m_flow->state().exporting; }
    // The list's flow.
    SellerTransactionsListNotifier &flow() const { return *m_flow; }
    // The transactions the list holds now, all pages (after search and order).
    QList<Transaction> shownTransactions() const { return m_search.rowsAt(m_shownRows); }
    // The centred message shown instead of rows, or empty.
    QString emptyMessage() const { return m_emptyMessage; }

    void setQuery(const QString &query);
    void setNewestFirst(bool newestFirst);
    // The dialogs; each ends when it closes.
    QCoro::Task<void> showSearchDialog();
    QCoro::Task<void> showFilterDialog();
    // The export menu's entries: awaits the ledger list, then exports (nothing when the
    // list cannot be read; one export at a time).
    QCoro::Task<void> exportCsv(ExportKind kind);
    // The receipt action of a row.
    QCoro::Task<void> shareReceipt(Transaction transaction);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<void> searchFlow(QPointer<SellerTransactionsScreen> self);
    static QCoro::Task<void> filterFlow(QPointer<SellerTransactionsScreen> self);
    void render();
    void followLedger(const AsyncValue<QList<Transaction>> &value);
    // The rows for the ledger, search and order; `fromFirstPage` (a new search or order)
    // opens the list at its first page, where a new ledger keeps the page shown.
    void showList(bool fromFirstPage = false);
    void rebuildToolbar();
    void setBody(QWidget *body, const QString &kind);

    Options m_options;
    ProviderContainer *m_container;
    std::shared_ptr<SellerTransactionsListNotifier> m_flow;
    // The state the toolbar and the rows were last built for.
    SellerTransactionsListState m_rendered;
    AsyncValue<QList<Transaction>> m_ledger = AsyncValue<QList<Transaction>>::loading();
    QHash<QString, QString> m_phones;
    // The ledger's search texts, made when the ledger or the phones change; the rows shown
    // are positions in its transactions.
    LedgerSearchIndex m_search;
    QList<qsizetype> m_shownRows;
    QString m_emptyMessage;
    QVBoxLayout *m_toolbarSlot = nullptr;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    QString m_bodyKind;
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_fab;
    bool m_wide = false;
};

// The seller's transactions branch: the ordinary ledger transactions and the quick records,
// in two tabs under one app bar.
class SellerTransactionsHubScreen : public QWidget {
    Q_OBJECT
public:
    enum class TxKind { normal, quick };

    // What differs between the seller's hub and the buyer's: the tab keys, the options of the
    // embedded ledger list and the tab shown first.
    struct HubOptions {
        QStringList tabKeys = {QStringLiteral("tab-normal"), QStringLiteral("tab-quick")};
        SellerTransactionsScreen::Options list;
        TxKind initialKind = TxKind::normal;
    };

    explicit SellerTransactionsHubScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    SellerTransactionsHubScreen(HubOptions options, ProviderContainer *container, QWidget *parent = nullptr);

    TxKind kind() const { return m_kind; }
    void setKind(TxKind kind);
    // The ordinary list while its tab is shown.
    SellerTransactionsScreen *transactionsList() const;

private:
    ProviderContainer *m_container;
    HubOptions m_options;
    TxKind m_kind = TxKind::normal;
    QVBoxLayout *m_slot = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_tabs;
};
