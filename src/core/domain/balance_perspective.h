#pragma once

#include "core/domain/ledger_models.h"

#include <QColor>
#include <QString>

// How a ledger row is labelled, coloured and marked for the side that views it. A
// transaction's type is recorded from the seller's side; the buyer sees it turned around.

enum class LedgerListIcon { arrowDownward, arrowUpward, arrowDownwardRounded, arrowUpwardRounded };

struct BalancePerspectiveX {
    static QString rolePrefix(BalancePerspective perspective, const Transaction &transaction);
    static QString sideLabel(BalancePerspective perspective, const Transaction &transaction);
    static QString sideHint(BalancePerspective perspective, const Transaction &transaction);
    static QColor sideColor(BalancePerspective perspective, const Transaction &transaction);
    static LedgerListIcon listIcon(BalancePerspective perspective, const Transaction &transaction);

    // For rows that carry only a credit flag (the wallet schedule's installments).
    static bool amountIsInflowForCreditTx(BalancePerspective perspective, bool isCredit);
    // The buyer side's hint and colour for such rows.
    static QString sideHintForCreditTx(bool isCredit);
    static QColor sideColorForCreditTx(bool isCredit);
};
