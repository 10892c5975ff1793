/*
 * Builds the fixed list of wallet charges on the first call and returns it by reference, so
 * callers share one read-only copy.
 */
#include "features/settings/domain/wallet_charge_packages.h"

const QList<WalletChargePackage> &walletChargePackages() {
    static const QList<WalletChargePackage> packages{
        {QStringLiteral("TS-WC-50K"), 50000},   {QStringLiteral("TS-WC-100K"), 100000},
        {QStringLiteral("TS-WC-150K"), 150000}, {QStringLiteral("TS-WC-200K"), 200000},
        {QStringLiteral("TS-WC-500K"), 500000}, {QStringLiteral("TS-WC-1M"), 1000000},
    };
    return packages;
}
