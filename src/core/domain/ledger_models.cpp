/*
 * Derives display texts, overdue days and today's totals from ledger records, and makes changed
 * copies of them. Row labels and colours are delegated to BalancePerspectiveX, so they follow its
 * inflow rule. The current time comes from Clock, so everything that depends on the date follows
 * that clock.
 */
#include "core/domain/ledger_models.h"

#include "core/async/clock.h"
#include "core/domain/balance_perspective.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"

qint64 Installment::overdueDays() const {
    if (status != InstallmentStatus::overdue || !dueDate.isValid()) return 0;
    // Whole days, truncated toward zero.
    return dueDate.msecsTo(Clock::instance().now()) / 86'400'000;
}

// The leading :: reaches the free function, which this method's own name would otherwise hide.
QString Installment::statusLabel() const { return ::statusLabel(status, overdueDays()); }

Transaction Transaction::copyWith(std::optional<std::optional<QString>> newCounterpartyName,
                                  std::optional<QList<Installment>> newInstallments,
                                  std::optional<QList<TransactionLineItem>> newLineItems,
                                  std::optional<TransactionStatus> newStatus) const {
    Transaction copy = *this;
    // Two levels of optional: an unset outer one keeps the name, while a set outer one holding an
    // empty inner one clears it.
    if (newCounterpartyName) copy.counterpartyName = *newCounterpartyName;
    if (newInstallments) copy.installments = *newInstallments;
    if (newLineItems) copy.lineItems = *newLineItems;
    if (newStatus) copy.status = *newStatus;
    return copy;
}

QString InstallmentWithTransaction::balanceSideHint(BalancePerspective perspective) const {
    return BalancePerspectiveX::sideHint(perspective, transaction);
}

QString InstallmentWithTransaction::balanceSideLabel(BalancePerspective perspective) const {
    return BalancePerspectiveX::sideLabel(perspective, transaction);
}

QColor InstallmentWithTransaction::balanceSideColor(BalancePerspective perspective) const {
    return BalancePerspectiveX::sideColor(perspective, transaction);
}

QString InstallmentWithTransaction::installmentOfTotalLabel() const {
    QString label = QStringLiteral("قسط ") + formatPersianInt(installment.number);
    // The total is the size of the transaction's own list; when that is empty, the label is the
    // number alone.
    if (!transaction.installments.isEmpty())
        label += QStringLiteral(" از ") + formatPersianInt(transaction.installments.size());
    return label;
}

QString InstallmentWithTransaction::transactionSummary() const {
    const QString separator = QStringLiteral(" · ");
    return transaction.businessTypeLabel() + separator +
           BalancePerspectiveX::rolePrefix(BalancePerspective::seller, transaction) + separator +
           formatJalali(dateTimeToJalali(transaction.transactionDate));
}

TodayInstallmentHomeStats todayInstallmentHomeStats(const QList<InstallmentWithTransaction> &rows) {
    TodayInstallmentHomeStats stats;
    // Read once, so every row is compared with the same local calendar day even if midnight passes
    // during the loop.
    const QDate today = Clock::instance().now().toLocalTime().date();
    for (const InstallmentWithTransaction &row : rows) {
        // A row without a due date has a null date and is skipped here too.
        if (row.installment.dueDate.toLocalTime().date() != today) continue;
        ++stats.count;
        // Only the type decides the sum; the installment's status is not looked at, so paid rows
        // count as well.
        if (row.transaction.type == TransactionType::credit)
            stats.received += row.installment.amount;
        else
            stats.paid += row.installment.amount;
    }
    return stats;
}

namespace domain {

Contact Contact::copyWith(std::optional<QString> grade, std::optional<int> score) const {
    Contact copy = *this;
    // Unlike in Transaction::copyWith, an empty argument clears the field instead of keeping it.
    copy.creditGrade = std::move(grade);
    copy.creditScore = score;
    copy.balance = 0;
    return copy;
}

} // namespace domain
