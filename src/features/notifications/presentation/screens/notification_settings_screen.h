#pragma once

#include "core/providers/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppSwitch;
class QVBoxLayout;
class SellerCopySwitches;
class StyledText;

// How the service notifies: SMS and messenger for every event (neither can be switched off),
// the price of one notice SMS, a seller's five switches for a copy of the customer's SMS,
// and the messenger accounts already linked with a way to link more.
class NotificationSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationSettingsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~NotificationSettingsScreen() override;

    // The switch of a category (while the switches are shown), else nullptr.
    AppSwitch *copySwitch(const QString &category) const;
    SellerCopySwitches *switches() const { return m_switches.get(); }

private:
    void renderPrice();
    void renderCopies();
    void renderAccounts();
    void renderSwitches();

    ProviderContainer *m_container;
    std::shared_ptr<SellerCopySwitches> m_switches;
    StyledText *m_smsSubtitle = nullptr;
    StyledText *m_chatSubtitle = nullptr;
    StyledText *m_chatBadge = nullptr;
    QPointer<QVBoxLayout> m_copiesSlot;
    QPointer<QWidget> m_copiesBody;
    QVBoxLayout *m_accountsSlot = nullptr;
    QPointer<QWidget> m_accountsBody;
};
