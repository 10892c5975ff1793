/*
 * Builds the ledger from the loop counter and `now` alone, so equal arguments give equal rows,
 * ordered newest first.
 */
#pragma once
// The synthetic ledger the report and document benchmarks share: `count` transactions spread
// over 200 customers, every third a debit, each with `installments` monthly installments.

#include "core/domain/ledger_models.h"

#include <QDateTime>
#include <QLatin1Char>
#include <QList>
#include <QString>

inline QList<Transaction> sampleLedger(int count, int installments, const QDateTime &now) {
    QList<Transaction> out;
    out.reserve(count);
    for (int i = 1; i <= count; ++i) {
        Transaction t;
        t.id = i;
        // Customer numbers wrap at 200 and are padded to four digits: 1 and 201 both give
        // buyer-0001, 200 gives buyer-0000.
        t.counterpartyHash = QStringLiteral("buyer-%1").arg(i % 200, 4, 10, QLatin1Char('0'));
        t.counterpartyName = QStringLiteral("مشتری %1").arg(i % 200);
        t.type = i % 3 == 0 ? TransactionType::debit : TransactionType::credit;
        // Equals the sum of the installments only when `installments` is 5: for i = 1, 10005
        // against 2001 each.
        t.amount = 5 * (2000 + i);
        t.status = i % 4 == 0 ? TransactionStatus::confirmed : TransactionStatus::synced;
        t.description = QStringLiteral("فروش اقساطی شماره %1").arg(i);
        // Steps back 40 minutes per transaction, so 36 of them span a day.
        t.transactionDate = now.addSecs(-qint64(i) * 2400);
        for (int n = 1; n <= installments; ++n) {
            Installment in;
            in.number = n;
            in.amount = 2000 + i;
            in.dueDate = t.transactionDate.addDays(30 * n);
            t.installments.append(in);
        }
        out.append(t);
    }
    return out;
}
