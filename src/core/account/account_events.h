#pragma once

#include <QObject>

// Process-wide news of the local accounts, for services that must follow the active account
// on every road, also where no registry entry is invalidated (a forced sign-out, the login
// page clearing every account).
class AccountEvents : public QObject {
    Q_OBJECT
public:
    static AccountEvents &instance();

Q_SIGNALS:
    // The stored active account was set, replaced or removed.
    void activeAccountChanged();

private:
    AccountEvents() = default;
};
