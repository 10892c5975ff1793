#pragma once

#include "core/domain/ledger_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The ledger list's search, made once when the list's rows change: each transaction's
// counterparty name, rounded amount and description run together and normalised as the
// customer list's search normalises them, its counterparty's phone normalised the same way,
// and the rows sorted newest first and oldest first. A keystroke then only compares texts
// and answers positions in the ledger, without copying a transaction.
class LedgerSearchIndex {
public:
    LedgerSearchIndex() = default;
    explicit LedgerSearchIndex(QList<Transaction> transactions, const QHash<QString, QString> &phones = {});

    const QList<Transaction> &transactions() const { return m_transactions; }
    // The counterparties' phones came (or changed): only the phone texts are made again.
    void setPhones(const QHash<QString, QString> &phones);

    // The positions in transactions() of the rows that pass `query` (in the normalised
    // name, amount and description, or in the phone), newest or oldest first as
    // compareTransactionsNewestFirst orders them, ties in ledger order. An empty query (after
    // normalising) passes every row.
    QList<qsizetype> matches(const QString &query, bool newestFirst) const;
    // The transactions at `rows`, in that order.
    QList<Transaction> rowsAt(const QList<qsizetype> &rows) const;

private:
    QList<Transaction> m_transactions;
    QStringList m_fields;
    QStringList m_phones;
    QList<qsizetype> m_newest;
    QList<qsizetype> m_oldest;
};
