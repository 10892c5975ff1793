#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/async_value.h"
#include "features/buyer/presentation/providers/buyer_duty_installments_provider.h"
#include "features/wallet/data/server_installment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PaginatedListViewBase;
class ProviderContainer;
class QVBoxLayout;

// The buyer's installments as one paged list, newest transactions first (or the exact
// reverse), each row opening its installment. A pull reads the ledger again.
class BuyerInstallmentsScreen : public QWidget {
    Q_OBJECT
public:
    // Follows `container`, or the application's registry when none is given.
    explicit BuyerInstallmentsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    bool newestFirst() const { return m_newestFirst; }
    void setNewestFirst(bool newestFirst);
    // The rows in the order shown.
    QList<InstallmentWithTransaction> sortedRows() const;
    PaginatedListViewBase *list() const { return m_list; }
    // What the page shows now: "skeleton", "error", "empty" or "list".
    QString shownState() const { return m_shown; }
    // Opens the sort sheet.
    QCoro::Task<void> chooseOrder();

private:
    void follow(const AsyncValue<QList<InstallmentWithTransaction>> &value);
    void rebuild();

    ProviderContainer *m_container;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    PaginatedListViewBase *m_list = nullptr;
    AsyncValue<QList<InstallmentWithTransaction>> m_state = AsyncValue<QList<InstallmentWithTransaction>>::loading();
    bool m_newestFirst = true;
    QString m_shown;
};

// The buyer's due and overdue installments (BuyerDutyInstallmentsNotifier), ten a page, with
// the pager below them; a row opens its installment.
class BuyerDutyInstallmentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BuyerDutyInstallmentsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    const BuyerDutyInstallmentsState &state() const { return m_state; }
    int page() const { return m_state.page; }
    int total() const { return m_state.total; }
    int totalPages() const { return m_state.totalPages(); }
    const QList<ServerInstallment> &items() const { return m_state.items; }
    bool isLoading() const { return m_state.loading; }
    bool pagerShown() const { return m_pagerShown; }

    QCoro::Task<void> loadPage(int page);

private:
    void rebuild();

    ProviderContainer *m_container;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    BuyerDutyInstallmentsState m_state;
    bool m_pagerShown = false;
};
