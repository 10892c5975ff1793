#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One fixed charge of the wallet that the payment order buys.
struct WalletChargePackage {
    QString productId;
    int amountToman = 0;

    bool operator==(const WalletChargePackage &) const = default;
};

Q_DECLARE_METATYPE(WalletChargePackage)

// The six packages offered, smallest first.
const QList<WalletChargePackage> &walletChargePackages();
