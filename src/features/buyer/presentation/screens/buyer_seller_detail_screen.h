#pragma once

#include "features/buyer/presentation/providers/buyer_seller_detail_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class CounterpartyGlassCover;
class ProviderContainer;
class SoftUnderlineTabs;
class StyledText;
class TextActionButton;

// The buyer's page of one seller ("/buyer/seller/:hash"): the balance with him over his two
// lists (transactions, installments), each in its own order, and the ways to reach him: the
// chat and a report to support. The flow lives in BuyerSellerDetailNotifier.
class BuyerSellerDetailScreen : public QWidget {
    Q_OBJECT
public:
    BuyerSellerDetailScreen(const QString &sellerHash, const std::optional<QString> &sellerName,
                            ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    BuyerSellerDetailNotifier *notifier() const { return m_notifier.get(); }
    CounterpartyGlassCover *cover() const { return m_cover; }
    SoftUnderlineTabs *tabs() const { return m_tabs; }
    void selectTab(int index);
    int tabIndex() const { return m_tabIndex; }
    // The items of the shown tab, in the order shown.
    const QList<Transaction> &shownTransactions() const { return m_shownTransactions; }
    const QList<InstallmentWithTransaction> &shownInstallments() const { return m_shownInstallments; }

    QCoro::Task<void> openChat();
    QCoro::Task<void> report();
    QCoro::Task<void> chooseOrder();

private:
    void renderBalance();
    void renderTab();

    ProviderContainer *m_container;
    std::shared_ptr<BuyerSellerDetailNotifier> m_notifier;
    CounterpartyGlassCover *m_cover = nullptr;
    SoftUnderlineTabs *m_tabs = nullptr;
    QWidget *m_balanceSlot = nullptr;
    QWidget *m_area = nullptr;
    TextActionButton *m_sort = nullptr;
    int m_tabIndex = 0;
    bool m_renderedNewest = true;
    QList<Transaction> m_shownTransactions;
    QList<InstallmentWithTransaction> m_shownInstallments;
};
