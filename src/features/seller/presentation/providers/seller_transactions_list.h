#pragma once

#include "core/account/account_work.h"
#include "core/domain/ledger_models.h"
#include "core/providers/form_notifier.h"
#include "core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>

class ProviderContainer;

// The phones of the ledger's counterparties (hash id to phone) for the transactions search,
// resolved once the ledger is in.
extern FutureProvider<QHash<QString, QString>> transactionSearchPhonesProvider;

// What the ledger list shows besides its rows: the search text, the order and whether an
// export runs.
struct SellerTransactionsListState {
    QString query; // as typed
    bool newestFirst = true;
    bool exporting = false;

    bool operator==(const SellerTransactionsListState &) const = default;
};

// The ledger list's flow: the search and the order, the pull that reads the ledger again, the
// two CSV exports (one at a time) and a row's receipt. Outcomes the user reads are notices.
// An export or a receipt still running when the list is left, or when another account
// became active, says nothing.
class SellerTransactionsListNotifier : public FormNotifier<SellerTransactionsListState> {
    Q_OBJECT
public:
    enum class ExportKind { local, server };

    // The list of `container`'s account (the account active now).
    explicit SellerTransactionsListNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // The list is gone: answers still to come change nothing.
    void dispose();

    void setQuery(const QString &query);
    void setNewestFirst(bool newestFirst);
    // Reads the ledger again.
    QCoro::Task<void> refresh();
    // Waits for the ledger list, then writes the CSV: the local one from the whole ledger,
    // or the server's own export. Nothing while an export runs; nothing when the ledger
    // cannot be read (its error is thrown).
    QCoro::Task<void> exportCsv(ExportKind kind);
    // Builds the receipt of `transaction` and offers it for saving.
    QCoro::Task<void> shareReceipt(Transaction transaction);

Q_SIGNALS:
    // A one-off message for the user.
    void notice(const QString &message);

private:
    bool live(int generation) const;
    static QCoro::Task<void> exportFlow(QPointer<SellerTransactionsListNotifier> self, int generation, ExportKind kind);
    static QCoro::Task<void> receiptFlow(QPointer<SellerTransactionsListNotifier> self, int generation,
                                         Transaction transaction);

    QPointer<ProviderContainer> m_container;
    AccountWork m_work;
};
