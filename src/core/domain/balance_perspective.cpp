/*
 * Turns a transaction's type and the viewing side into the words, colour and arrow of a ledger
 * row. The methods that take a transaction share one inflow rule, so a row's label, hint and
 * colour agree. The methods for a bare credit flag repeat that rule and must change with it.
 */
#include "core/domain/balance_perspective.h"

namespace {

// True when the viewer receives the money (green), false when the viewer owes it (red).
bool inflow(BalancePerspective perspective, TransactionType type) {
    const bool credit = type == TransactionType::credit;
    // A credit is inflow for the seller and outflow for the buyer; a debit is the reverse.
    return perspective == BalancePerspective::seller ? credit : !credit;
}

QString creditorHint() { return QStringLiteral("بستانکاری — مشتری باید این قسط را بپردازد"); }
QString debtorHint() { return QStringLiteral("بدهکاری — شما باید این قسط را بپردازید"); }

} // namespace

QString BalancePerspectiveX::rolePrefix(BalancePerspective perspective, const Transaction &transaction) {
    return inflow(perspective, transaction.type) ? QStringLiteral("بستانکار") : QStringLiteral("بدهکار");
}

QString BalancePerspectiveX::sideLabel(BalancePerspective perspective, const Transaction &transaction) {
    return inflow(perspective, transaction.type) ? QStringLiteral("بستانکاری") : QStringLiteral("بدهکاری");
}

QString BalancePerspectiveX::sideHint(BalancePerspective perspective, const Transaction &transaction) {
    return inflow(perspective, transaction.type) ? creditorHint() : debtorHint();
}

QColor BalancePerspectiveX::sideColor(BalancePerspective perspective, const Transaction &transaction) {
    return QColor::fromRgba(inflow(perspective, transaction.type) ? ledger_colors::kInflow : ledger_colors::kOutflow);
}

LedgerListIcon BalancePerspectiveX::listIcon(BalancePerspective perspective, const Transaction &transaction) {
    const bool in = inflow(perspective, transaction.type);
    // Down means inflow and up means outflow for both sides; the buyer only gets the rounded
    // variants.
    if (perspective == BalancePerspective::seller)
        return in ? LedgerListIcon::arrowDownward : LedgerListIcon::arrowUpward;
    return in ? LedgerListIcon::arrowDownwardRounded : LedgerListIcon::arrowUpwardRounded;
}

bool BalancePerspectiveX::amountIsInflowForCreditTx(BalancePerspective perspective, bool isCredit) {
    return perspective == BalancePerspective::seller ? isCredit : !isCredit;
}

// The buyer's side is fixed here: a credit is what the buyer owes, so it takes the debtor hint, as
// sideHint gives for a buyer.
QString BalancePerspectiveX::sideHintForCreditTx(bool isCredit) { return isCredit ? debtorHint() : creditorHint(); }

QColor BalancePerspectiveX::sideColorForCreditTx(bool isCredit) {
    return QColor::fromRgba(isCredit ? ledger_colors::kOutflow : ledger_colors::kInflow);
}
