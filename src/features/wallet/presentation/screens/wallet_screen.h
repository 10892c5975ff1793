#pragma once

#include "core/providers/async_value.h"
#include "features/wallet/data/wallet_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class GlassFilledButton;
class ProviderContainer;
class QVBoxLayout;
class WalletChargeFlow;

// The prepaid wallet: the balance in Tolan, a low-balance warning, the service prices, the
// charge button and the latest history rows with the way to the full history.
class WalletScreen : public QWidget {
    Q_OBJECT
public:
    // Follows `container`, or the application's registry when none is given.
    explicit WalletScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~WalletScreen() override;

    // "loading", "error" or "data".
    QString shownState() const { return m_shownState; }
    WalletChargeFlow *chargeFlow() const { return m_flow; }
    GlassFilledButton *chargeButton() const;

    // The charge button's press: the package dialog, then the payment order.
    QCoro::Task<void> startCharge();

private:
    static QCoro::Task<void> chargeFlowOf(QPointer<WalletScreen> self);
    static QCoro::Task<void> refreshOf(QPointer<WalletScreen> self);
    void render(const AsyncValue<WalletData> &value);
    void showData(const WalletData &data);
    void rebuildHistory(const WalletData &data);
    void updateChargeButton();
    QCoro::Task<void> refresh();

    ProviderContainer *m_container;
    WalletChargeFlow *m_flow;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_balanceCard;
    QPointer<QWidget> m_history;
    QPointer<GlassFilledButton> m_chargeButton;
    QString m_shownState;
};
