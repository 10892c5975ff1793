#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/async_value.h"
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

// The server's due and overdue installment schedules of the buyer, ten a page, without the
// rows whose transaction the ledger no longer lists (all rows stay when the ledger cannot
// be read). A rise of the due-installments generation brings back page 1.
class BuyerDutyInstallmentsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit BuyerDutyInstallmentsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    int page() const { return m_page; }
    int total() const { return m_total; }
    int totalPages() const { return (m_total + kPageSize - 1) / kPageSize; }
    const QList<ServerInstallment> &items() const { return m_items; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool pagerShown() const { return m_pagerShown; }

    QCoro::Task<void> loadPage(int page);

private:
    static QCoro::Task<void> loadFlow(QPointer<BuyerDutyInstallmentsScreen> self, int page);
    void rebuild();

    ProviderContainer *m_container;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    int m_page = 1;
    int m_total = 0;
    QList<ServerInstallment> m_items;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_pagerShown = false;
};
