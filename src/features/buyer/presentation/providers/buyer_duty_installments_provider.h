#pragma once

#include "core/providers/provider.h"
#include "features/wallet/data/server_installment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class ProviderContainer;

// What the buyer's due-installments page shows.
struct BuyerDutyInstallmentsState {
    int page = 1;
    int total = 0; // the server's count of due rows, by which the pages go
    QList<ServerInstallment> items;
    bool loading = true;
    std::optional<QString> error;

    int totalPages() const;
    bool operator==(const BuyerDutyInstallmentsState &) const = default;
};

// The server's due and overdue schedules of the buyer, ten a page as the server pages them,
// each page shown without the rows whose transaction the ledger no longer lists or whose
// installment the ledger holds as paid (every row stays when the ledger cannot be read). The
// count and the pages are the server's: a page may show fewer than ten rows, or none.
// Page loads are not serialised: the last one to finish wins. Each rise of the
// due-installments generation loads page 1 again.
class BuyerDutyInstallmentsNotifier : public Notifier<BuyerDutyInstallmentsState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit BuyerDutyInstallmentsNotifier(ProviderContainer *container, QObject *parent = nullptr);

    QCoro::Task<void> loadPage(int page);
    // The pager's arrows and the retry.
    void previousPage();
    void nextPage();
    void retry();

private:
    static QCoro::Task<void> loadFlow(QPointer<BuyerDutyInstallmentsNotifier> self, int page);

    QPointer<ProviderContainer> m_container;
};

// Built when the page opens and dropped when it closes.
extern NotifierProvider<BuyerDutyInstallmentsNotifier> buyerDutyInstallmentsProvider;
