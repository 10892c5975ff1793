#pragma once

#include "features/wallet/data/server_installment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QVBoxLayout;

// The seller's due and overdue installments as the wallet's schedule service lists them,
// ten to a page, without those the ledger already shows as settled. A row opens the
// installment's detail; a rise of the due-installments generation brings back page 1.
class SellerDutyInstallmentsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    // Follows `container`, or the application's registry when none is given.
    explicit SellerDutyInstallmentsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    int page() const { return m_page; }
    int total() const { return m_total; }
    int totalPages() const { return (m_total + kPageSize - 1) / kPageSize; }
    const QList<ServerInstallment> &items() const { return m_items; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // Whether the pager is shown now.
    bool pagerShown() const { return m_pagerShown; }

    // Loads one page (the pager, the retry and the generation use it).
    QCoro::Task<void> loadPage(int page);

private:
    static QCoro::Task<void> loadFlow(QPointer<SellerDutyInstallmentsScreen> self, int page);
    void rebuild();

    ProviderContainer *m_container;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    int m_page = 1;
    int m_total = 0;
    int m_serverTotal = 0;
    QList<ServerInstallment> m_items;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_pagerShown = false;
};
