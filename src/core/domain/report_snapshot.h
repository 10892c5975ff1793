#pragma once

#include "core/domain/ledger_models.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <concepts>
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
        QList<ReportQuickRecord> records;
        records.reserve(quickRecords.size());
        for (const QuickRecord &r : quickRecords)
            records.append(ReportQuickRecord{r.manualPersonName, r.manualCompanyName, r.type, r.amountRials,
                                             r.description, r.transactionDate});
        return build(kind, start, end, transactions, records, query);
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
    int parties() const;
    // One bucket per Jalali month with entries, in chronological order.
    QList<ReportMonth> months() const;

private:
    ReportSnapshot() = default;

    ReportKind m_kind = ReportKind::summary;
    QDateTime m_from;
    QDateTime m_to;
    QList<ReportEntry> m_entries;
};
