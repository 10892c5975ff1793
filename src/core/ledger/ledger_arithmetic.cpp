/*
 * Computes what is still owed along two paths that keep no state between calls. Domain
 * transactions go through outstandingAmountForTransaction(), which first reduces the installments
 * to one per number. Stored rows go through amountForTransaction(), which reveals amounts with the
 * cipher when one is given; contactTotals() and summaryTotals() differ in the rows they load and
 * share totalsOverRows(). On both paths a paid installment adds nothing, and credits and debits
 * are summed apart.
 */
#include "core/ledger/ledger_arithmetic.h"

#include "core/async/clock.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/installments_dao.h"
#include "core/database/transactions_dao.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

double transactionEffectiveAmount(const Transaction &transaction) {
    if (transaction.amount > 0) return transaction.amount;
    // With nothing to sum, the amount is returned as it is, so the result can be 0 or negative and
    // callers have to test for that.
    if (transaction.lineItems.isEmpty()) return transaction.amount;
    double sum = 0;
    for (const auto &item : transaction.lineItems) sum += item.unitPrice * item.quantity;
    return sum;
}

QList<TransactionLineItem> lineItemsFromJsonText(const QString &text) {
    if (text.isEmpty() || text == QStringLiteral("[]")) return {};
    QList<TransactionLineItem> items;
    try {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray()) return {};
        for (const QJsonValue &element : document.array()) {
            // One element that is not an object voids the whole list, so a total is never built
            // from only some of the items.
            if (!element.isObject()) return {};
            items.append(TransactionLineItem::fromJson(element.toObject()));
        }
    } catch (...) {
        // An exception while an item is read drops the items already collected too: callers get
        // the full list or none.
        return {};
    }
    return items;
}

double lineItemsTotalFromJson(const QString &text) {
    double sum = 0;
    for (const TransactionLineItem &item : lineItemsFromJsonText(text)) sum += item.unitPrice * item.quantity;
    return sum;
}

bool isInstallmentPaid(const Installment &installment) { return installment.status == InstallmentStatus::paid; }

QList<Installment> installmentsOnePerNumber(const QList<Installment> &installments) {
    QList<Installment> kept;
    for (const auto &installment : installments) {
        // The search compares numbers only. Of two rows with the same number and ids above 0 the
        // first stays, and replacing in place keeps the number's position. For example, (1, id 0),
        // (2, id 0), (1, id 7) gives (1, id 7), (2, id 0).
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const Installment &k) { return k.number == installment.number; });
        if (same == kept.end()) {
            kept.append(installment);
        } else if (installment.id > 0 && same->id == 0) {
            *same = installment;
        }
    }
    return kept;
}

bool isInstallmentNumberPaid(const Transaction &transaction, int installmentNumber) {
    // Reading the reduced list lets a local row's status win over a server-built copy of the same
    // number, whichever comes first.
    for (const Installment &installment : installmentsOnePerNumber(transaction.installments))
        if (installment.number == installmentNumber) return isInstallmentPaid(installment);
    return false;
}

double OutstandingBalance::outstandingAmountForTransaction(const Transaction &transaction) {
    // This test comes before any arithmetic, so a transaction with a requested deletion counts as
    // 0 even when installments are unpaid.
    if (transaction.status == TransactionStatus::deletionRequested) return 0;

    const QList<Installment> kept = installmentsOnePerNumber(transaction.installments);
    const double effective = transactionEffectiveAmount(transaction);
    // Without installments the whole amount is owed, confirmed or not: nothing marks it paid.
    if (kept.isEmpty()) return effective > 0 ? effective : 0;

    double sum = 0;
    int withoutAmount = 0;
    for (const auto &installment : std::as_const(kept)) {
        if (isInstallmentPaid(installment)) continue;
        if (installment.amount > 0) {
            sum += installment.amount;
        } else {
            ++withoutAmount;
        }
    }
    if (withoutAmount == 0) return sum;
    // Each unpaid installment without an amount counts as an equal share of the whole, divided by
    // all kept installments, paid ones included. With 300 over three installments, one paid and
    // two unpaid without amounts, this gives 0 + (300 / 3) * 2 = 200. The list is not empty here,
    // so the division is sound.
    if (effective > 0) return sum + (effective / kept.size()) * withoutAmount;
    return sum;
}

LedgerTotals OutstandingBalance::totalsFromLedgerTransactions(const QList<Transaction> &transactions) {
    LedgerTotals totals;
    for (const auto &transaction : transactions) {
        const double outstanding = outstandingAmountForTransaction(transaction);
        if (outstanding <= 0) continue;
        if (transaction.type == TransactionType::credit) {
            totals.totalCredit += outstanding;
        } else {
            totals.totalDebit += outstanding;
        }
    }
    return totals;
}

InstallmentReminderTarget resolveInstallmentReminder(const Transaction &transaction) {
    const QDateTime now = Clock::instance().now();
    QList<Installment> candidates;
    // The comparison is strict: an installment due exactly now is not yet overdue.
    for (const auto &installment : transaction.installments)
        if (!isInstallmentPaid(installment) && installment.dueDate < now) candidates.append(installment);
    // Nothing is overdue, so every unpaid installment becomes a candidate, and the earliest one
    // gives the reminder its date.
    if (candidates.isEmpty()) {
        for (const auto &installment : transaction.installments)
            if (!isInstallmentPaid(installment)) candidates.append(installment);
    }
    const double effective = transactionEffectiveAmount(transaction);
    // Either every installment is paid or there are none. Returning here also keeps first() below
    // from being called on an empty list.
    if (candidates.isEmpty()) return {effective, transaction.transactionDate};

    double sum = 0;
    QDateTime earliest = candidates.first().dueDate;
    for (const auto &candidate : std::as_const(candidates)) {
        if (candidate.amount > 0) sum += candidate.amount;
        if (candidate.dueDate < earliest) earliest = candidate.dueDate;
    }
    // When no candidate has an amount above 0, the reminder names the transaction's effective
    // amount instead of 0.
    return {sum > 0 ? sum : effective, earliest};
}

namespace {

// An installment row's status: the server's "confirmed" of an installment is its confirmed
// payment, stored as "paid".
bool isPaidInstallmentRowStatus(const QString &status) {
    // Lower-casing first makes the match ignore case, so "PAID" counts as paid too.
    const QString lower = status.toLower();
    return lower == QStringLiteral("paid") || lower == QStringLiteral("confirmed");
}

} // namespace

QCoro::Task<double> OutstandingBalance::amountForTransaction(AppDatabase *database, LocalTransaction row,
                                                             std::shared_ptr<AccountDataCipher> cipher,
                                                             std::optional<QList<LocalInstallment>> installments) {
    // Only a missing list causes a read. An empty list that is passed in is taken as the answer,
    // and the transaction is then owed whole.
    if (!installments) installments = co_await database->installmentsDao().getByTransactionId(row.id);

    if (installments->isEmpty()) {
        double amount = row.amount;
        if (cipher) {
            amount = co_await cipher->revealTxAmount(row.id, row.amount);
            // The fallback to line items depends on the revealed amount, so it has to come after
            // the cipher call. Without a cipher the stored amount is used as it stands.
            if (amount <= 0) amount = lineItemsTotalFromJson(row.lineItemsJson);
        }
        // A transaction row's "confirmed" says that its information is right, not that it is
        // paid: without installments its whole amount stays owed.
        co_return amount > 0 ? amount : 0.0;
    }

    double sum = 0;
    for (const auto &installment : std::as_const(*installments)) {
        if (isPaidInstallmentRowStatus(installment.status)) continue;
        double amount = installment.amount;
        if (cipher) amount = co_await cipher->revealInstAmount(installment.id, installment.amount);
        sum += amount;
    }
    co_return sum;
}

QCoro::Task<LedgerTotals> OutstandingBalance::totalsOverRows(AppDatabase *database, QList<LocalTransaction> rows,
                                                             QMap<qint64, QList<LocalInstallment>> grouped,
                                                             std::shared_ptr<AccountDataCipher> cipher) {
    LedgerTotals totals;
    for (const auto &row : std::as_const(rows)) {
        std::optional<QList<LocalInstallment>> group;
        auto found = grouped.constFind(row.id);
        if (found != grouped.constEnd()) group = found.value();
        // A row with no entry in the map is passed on without a list, so amountForTransaction()
        // queries its installments itself before treating it as having none.
        const double amount = co_await amountForTransaction(database, row, cipher, group);
        if (amount <= 0) continue;
        // The type is compared as stored text; a row of another type adds to neither total.
        if (row.type == QStringLiteral("credit")) {
            totals.totalCredit += amount;
        } else if (row.type == QStringLiteral("debit")) {
            totals.totalDebit += amount;
        }
    }
    co_return totals;
}

QCoro::Task<LedgerTotals> OutstandingBalance::contactTotals(AppDatabase *database, QString counterpartyHash,
                                                            std::shared_ptr<AccountDataCipher> cipher) {
    const auto rows = co_await database->transactionsDao().getByCounterparty(counterpartyHash);
    if (rows.isEmpty()) co_return LedgerTotals{};
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const auto &row : rows) ids.append(row.id);
    // The installments of all these rows are fetched in one call, which spares totalsOverRows() a
    // query for each row that has some.
    auto grouped = co_await database->installmentsDao().getGroupedByTransactionIds(ids);
    co_return co_await totalsOverRows(database, rows, std::move(grouped), cipher);
}

QCoro::Task<LedgerTotals> OutstandingBalance::summaryTotals(AppDatabase *database,
                                                            std::shared_ptr<AccountDataCipher> cipher) {
    const auto rows = co_await database->transactionsDao().getAll();
    if (rows.isEmpty()) co_return LedgerTotals{};
    auto grouped = co_await database->installmentsDao().getAllGroupedByTransaction();
    co_return co_await totalsOverRows(database, rows, std::move(grouped), cipher);
}
