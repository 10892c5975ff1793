/*
 * Prepares the ledger's rows for searching: one normalised text per row, an optional phone text,
 * and two sorted lists of positions. A search walks one of those lists and compares texts, so its
 * answer is already in order. All the lists are parallel to the transactions, which stay as they
 * were given to the constructor.
 */
#include "features/seller/presentation/providers/ledger_search.h"

#include "core/domain/ledger_order.h"
#include "features/seller/presentation/providers/contact_list_provider.h"

#include <algorithm>
#include <cmath>
#include <numeric>

LedgerSearchIndex::LedgerSearchIndex(QList<Transaction> transactions, const QHash<QString, QString> &phones)
    : m_transactions(std::move(transactions)) {
    const qsizetype n = m_transactions.size();
    m_fields.reserve(n);
    // Normalising also removes the blanks put between the parts: "Ali" with 1200 gives "ali1200",
    // which the query "ali 1200" matches.
    for (const Transaction &tx : std::as_const(m_transactions))
        m_fields.append(normalizeContactSearch(tx.counterpartyName.value_or(QString()) + u' ' +
                                               QString::number(std::llround(tx.amount)) + u' ' +
                                               tx.description.value_or(QString())));
    m_newest.resize(n);
    std::iota(m_newest.begin(), m_newest.end(), qsizetype(0));
    m_oldest = m_newest;
    const auto &rows = m_transactions;
    std::stable_sort(m_newest.begin(), m_newest.end(), [&rows](qsizetype a, qsizetype b) {
        return compareTransactionsNewestFirst(rows.at(a), rows.at(b)) < 0;
    });
    // Sorted on its own and not made by reversing the newest-first list, since reversing would
    // also turn round the rows that compare equal.
    std::stable_sort(m_oldest.begin(), m_oldest.end(), [&rows](qsizetype a, qsizetype b) {
        return compareTransactionsNewestFirst(rows.at(a), rows.at(b)) > 0;
    });
    setPhones(phones);
}

// Leaves m_phones either empty or with one entry per transaction; matches() relies on this when it
// reads it by row.
void LedgerSearchIndex::setPhones(const QHash<QString, QString> &phones) {
    m_phones.clear();
    if (phones.isEmpty()) return;
    QHash<QString, QString> normalised;
    normalised.reserve(phones.size());
    for (auto it = phones.cbegin(); it != phones.cend(); ++it) normalised.insert(it.key(), normalizePhoneSearch(*it));
    m_phones.reserve(m_transactions.size());
    // A counterparty without a known phone gets an empty entry, which keeps the positions aligned
    // and matches no phone query.
    for (const Transaction &tx : std::as_const(m_transactions)) m_phones.append(normalised.value(tx.counterpartyHash));
}

QList<qsizetype> LedgerSearchIndex::matches(const QString &query, bool newestFirst) const {
    const QList<qsizetype> &order = newestFirst ? m_newest : m_oldest;
    const QString q = normalizeContactSearch(query.trimmed());
    if (q.isEmpty()) return order;
    const QString phoneQuery = normalizePhoneSearch(query);
    // Without this test, reading m_phones by row would run past its end while no phones have been
    // set.
    const bool phones = !m_phones.isEmpty() && !phoneQuery.isEmpty();
    QList<qsizetype> out;
    for (const qsizetype row : order) {
        if (m_fields.at(row).contains(q) || (phones && m_phones.at(row).contains(phoneQuery))) out.append(row);
    }
    return out;
}

// The positions must come from matches() of this same index, since they are read without a range
// check of their own.
QList<Transaction> LedgerSearchIndex::rowsAt(const QList<qsizetype> &rows) const {
    QList<Transaction> out;
    out.reserve(rows.size());
    for (const qsizetype row : rows) out.append(m_transactions.at(row));
    return out;
}
