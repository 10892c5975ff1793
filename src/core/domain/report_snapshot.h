#pragma once

#include "core/domain/ledger_models.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <concepts>
#include <optional>
#include <utility>

// The seller's report of one kind over a date range: a flat list of entries, newest first,
// with their counts, sums, parties and Jalali months.

enum class ReportKind { summary, transactions, quick, installments, receipts, customers };

QString reportKindTitle(ReportKind kind);
QString reportKindDescription(ReportKind kind);
// Where a report's party names come from.
QString userSourceHint(ReportKind kind);

// One line of a report.
struct ReportEntry {
    QString party;
    QDateTime date;
    double amount = 0; // Toman
    bool isCredit = false;
    QString status;
    QString detail;
    QString partyKey;

    bool operator==(const ReportEntry &) const = default;
};

// The sums of one Jalali month; key "yyyy/MM" in ASCII digits.
struct ReportMonth {
    QString key;
    double credit = 0;
    double debit = 0;

    bool operator==(const ReportMonth &) const = default;
};

// The fields of a quick record (a personal record without a linked counterparty) that a
// report reads.
struct ReportQuickRecord {
    QString manualPersonName;
    QString manualCompanyName;
    QString type; // "credit" for a credit record
    qint64 amountRials = 0;
    QString description;
    QDateTime transactionDate;
};

template<typename T>
concept QuickRecordLike = requires(const T &r) {
    r.manualPersonName;
    r.manualCompanyName;
    r.type;
    r.amountRials;
    r.description;
    r.transactionDate;
};

// The report's fields of quick records of another type.
template<QuickRecordLike QuickRecord>
QList<ReportQuickRecord> reportQuickRecords(const QList<QuickRecord> &quickRecords) {
    QList<ReportQuickRecord> records;
    records.reserve(quickRecords.size());
    for (const QuickRecord &r : quickRecords)
        records.append(ReportQuickRecord{r.manualPersonName, r.manualCompanyName, r.type, r.amountRials, r.description,
                                         r.transactionDate});
    return records;
}

class ReportSnapshot {
public:
    // The entries of `kind` from the start of `start`'s local day to the end of `end`'s,
    // filtered by `query` (case-insensitive, over party, detail and status). Throws
    // ArgumentError("invalid date range") when the end day lies before the start day.
    static ReportSnapshot build(ReportKind kind, const QDateTime &start, const QDateTime &end,
                                const QList<Transaction> &transactions, const QList<ReportQuickRecord> &quickRecords,
                                const QString &query = {});
    // The same for the quick-record type of its own feature.
    template<QuickRecordLike QuickRecord>
    requires(!std::same_as<QuickRecord, ReportQuickRecord>) static ReportSnapshot
        build(ReportKind kind, const QDateTime &start, const QDateTime &end, const QList<Transaction> &transactions,
              const QList<QuickRecord> &quickRecords, const QString &query = {}) {
        return build(kind, start, end, transactions, reportQuickRecords(quickRecords), query);
    }

    ReportKind kind() const { return m_kind; }
    // Local midnight at the start of the first day.
    const QDateTime &from() const { return m_from; }
    // The last moment of the last day (one millisecond, the clock's finest step, before the
    // following midnight).
    const QDateTime &to() const { return m_to; }
    const QList<ReportEntry> &entries() const { return m_entries; }

    // Entries per status text, in the order the texts first appear.
    QList<std::pair<QString, int>> statuses() const;
    double credit() const;
    double debit() const;
    // Distinct non-empty party keys.
    int parties() const { return m_parties; }
    // One bucket per Jalali month with entries, in chronological order.
    QList<ReportMonth> months() const;

private:
    friend class ReportSnapshotSet;
    ReportSnapshot() = default;
    // The entries of `kind` in the range, newest first, before any search.
    static ReportSnapshot collect(ReportKind kind, const QDateTime &start, const QDateTime &end,
                                  const QList<Transaction> &transactions,
                                  const QList<ReportQuickRecord> &quickRecords);
    // Counts the distinct party keys of the entries, once per list of entries.
    void countParties();
    // The text a search looks in, lower case: party, detail and status.
    static QString searchText(const ReportEntry &entry);

    ReportKind m_kind = ReportKind::summary;
    QDateTime m_from;
    QDateTime m_to;
    QList<ReportEntry> m_entries;
    int m_parties = 0;
};

// The reports of one ledger, one list of quick records and one range, each kind built on
// first use and kept: the explorer's kind cards, its chosen report and every search
// keystroke read the same entries instead of walking the ledger again. The summary, the
// transactions and the customers share one list of entries. A search lowers each entry's
// text once per kind and then only compares.
class ReportSnapshotSet {
public:
    // Throws ArgumentError("invalid date range") as ReportSnapshot::build does.
    ReportSnapshotSet(const QDateTime &start, const QDateTime &end, QList<Transaction> transactions,
                      QList<ReportQuickRecord> quickRecords);

    const QDateTime &start() const { return m_start; }
    const QDateTime &end() const { return m_end; }
    // The whole report of `kind`; equal to ReportSnapshot::build without a query.
    const ReportSnapshot &report(ReportKind kind) const;
    // The report of `kind` kept to the entries `query` finds; equal to ReportSnapshot::build
    // with that query.
    ReportSnapshot search(ReportKind kind, const QString &query) const;

private:
    // The slot that holds the entries of `kind`.
    static int slotOf(ReportKind kind);

    QDateTime m_start;
    QDateTime m_end;
    QList<Transaction> m_transactions;
    QList<ReportQuickRecord> m_quickRecords;
    mutable std::array<std::optional<ReportSnapshot>, 4> m_base;
    mutable std::array<std::optional<QStringList>, 4> m_texts;
    mutable std::array<std::optional<ReportSnapshot>, 6> m_reports;
};
