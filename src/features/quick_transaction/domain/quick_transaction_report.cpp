/*
 * Builds the report in two passes. The first keeps the records that pass every filter, which are
 * then sorted newest first; the second adds each kept record to the totals, to its party and
 * folder groups and to its Jalali month. Both breakdowns and the trend therefore cover the same
 * records and add up to the same totals. normalizeSearch serves the query, the searched text and
 * the party keys alike, so a change to it affects both searching and grouping.
 */
#include "features/quick_transaction/domain/quick_transaction_report.h"

#include "core/utils/jalali_date.h"

#include <QHash>

#include <algorithm>

namespace {

// A group filled during the pass, frozen by finish().
struct MutableBreakdown {
    QString label;
    qint64 credit = 0;
    qint64 debit = 0;
    int count = 0;

    void add(qint64 amount, bool credit_) {
        (credit_ ? credit : debit) += amount;
        ++count;
    }
    // Filled by position, so the order must follow the fields of QuickReportBreakdown; swapping
    // credit and debit would still compile.
    QuickReportBreakdown finish() const { return {label, credit, debit, count}; }
};

// Groups in the order they were first reached, found through a hash of their keys.
template<typename Key>
struct Groups {
    // Holds positions in rows, not pointers, so entries stay valid when the list grows and moves
    // its elements. Rows are never removed or reordered while filling.
    QHash<Key, qsizetype> index;
    QList<MutableBreakdown> rows;

    // The label counts only when the key is new; later labels for the same key are ignored. Use
    // the reference at once, since the next call may append and move the rows.
    MutableBreakdown &at(const Key &key, const QString &label) {
        auto it = index.constFind(key);
        if (it != index.constEnd()) return rows[*it];
        // The size before the append is the position the new row will get, so this has to come
        // first.
        index.insert(key, rows.size());
        rows.append(MutableBreakdown{label});
        return rows.last();
    }
    QList<QuickReportBreakdown> finish() const {
        QList<QuickReportBreakdown> out;
        out.reserve(rows.size());
        for (const MutableBreakdown &r : rows) out.append(r.finish());
        // The stable sort leaves groups of equal volume in the order they were first reached,
        // which in build means the one with the newest record first.
        std::stable_sort(out.begin(), out.end(), [](const QuickReportBreakdown &a, const QuickReportBreakdown &b) {
            return a.volumeRials() > b.volumeRials();
        });
        return out;
    }
};

// isCredit matches the text "credit" exactly, so any other type text counts as debit, here and in
// the totals.
bool passesType(QuickReportTypeFilter filter, const QuickTransaction &record) {
    switch (filter) {
    case QuickReportTypeFilter::credit: return record.isCredit();
    case QuickReportTypeFilter::debit: return !record.isCredit();
    case QuickReportTypeFilter::all: break;
    }
    return true;
}

} // namespace

qint64 QuickTransactionReport::averageRials() const {
    if (transactions.isEmpty()) return 0;
    // Credit and debit are added, not offset: the mean is the size of a record, whatever its
    // direction.
    return (creditRials + debitRials) / transactions.size();
}

qint64 QuickTransactionReport::averageToman() const {
    if (transactions.isEmpty()) return 0;
    // Amounts are never negative: the sum's tenths over the count, rounded half up.
    const qint64 tenthsOfToman = creditRials + debitRials;
    // With two records adding up to 110 rials the divisor is 20, and (110 + 10) / 20 gives 6 for a
    // mean of 5.5 Toman; a sum of 105 gives 115 / 20 = 5.
    const qint64 divisor = qint64(transactions.size()) * 10;
    return (tenthsOfToman + divisor / 2) / divisor;
}

QString QuickTransactionReport::normalizeSearch(const QString &text) {
    QString out = text.trimmed().toLower();
    out.replace(QChar(0x064A), QChar(0x06CC));
    out.replace(QChar(0x0649), QChar(0x06CC));
    out.replace(QChar(0x0643), QChar(0x06A9));
    return out;
}

QSet<qint64> QuickTransactionReport::allowedFolderIds(const QList<QuickFolder> &folders,
                                                      std::optional<qint64> folderId) {
    QSet<qint64> set;
    // build handles folder 0 (no folder) itself and does not consult this set for it.
    if (!folderId || *folderId < 1) return set;
    set.insert(*folderId);
    // Each pass adds the children of what is already in; a pass that adds nothing ends it, so
    // a cycle in the parent links cannot loop.
    bool added = true;
    // Folders may be listed in any order, so one pass may not be enough. With 3 (under 2) listed
    // before 2 (under 1) and 1 chosen, the first pass adds 2, the second adds 3 and the third adds
    // nothing.
    while (added) {
        added = false;
        for (const QuickFolder &f : folders) {
            if (f.parentId && set.contains(*f.parentId) && !set.contains(f.id)) {
                set.insert(f.id);
                added = true;
            }
        }
    }
    return set;
}

QString QuickTransactionReport::partyName(const QuickTransaction &record) {
    const QString person = record.manualPersonName.trimmed();
    if (!person.isEmpty()) return person;
    const QString company = record.manualCompanyName.trimmed();
    if (!company.isEmpty()) return company;
    return QuickReportTexts::noName;
}

QuickTransactionReport QuickTransactionReport::build(const QuickReportFilter &filter, const QList<QuickFolder> &folders,
                                                     const QList<QuickTransaction> &transactions) {
    const QString query = normalizeSearch(filter.query);
    const QSet<qint64> allowed = allowedFolderIds(folders, filter.folderId);
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    // The time of day in the filter is dropped: bounds widen to the start of the first local day
    // and the last millisecond of the last one.
    if (filter.from) start = QDateTime(filter.from->toLocalTime().date(), QTime(0, 0));
    if (filter.to) end = QDateTime(filter.to->toLocalTime().date(), QTime(23, 59, 59, 999));

    QuickTransactionReport report;
    for (const QuickTransaction &r : transactions) {
        if (filter.folderId) {
            if (*filter.folderId == 0) {
                // A record that points to a deleted folder still has a folder id, so it does not
                // count as unfiled.
                if (r.folderId) continue;
            } else if (*filter.folderId > 0 && (!r.folderId || !allowed.contains(*r.folderId))) {
                continue;
            }
        }
        if (!passesType(filter.type, r)) continue;
        if (filter.businessType && r.businessType != *filter.businessType) continue;
        const QDateTime when = r.transactionDate.toLocalTime();
        if (start && when < *start) continue;
        if (end && when > *end) continue;
        if (!query.isEmpty()) {
            // The spaces between fields stop a match from joining two of them: person "ab" and
            // company "cd" are not found by "bc".
            const QString haystack = normalizeSearch(r.manualPersonName + QLatin1Char(' ') + r.manualCompanyName +
                                                     QLatin1Char(' ') + r.description + QLatin1Char(' ') + r.phone);
            if (!haystack.contains(query)) continue;
        }
        report.transactions.append(r);
    }
    // Has to precede the grouping below, which relies on newest-first order for its labels and
    // ties. Records with the same date keep their input order.
    std::stable_sort(
        report.transactions.begin(), report.transactions.end(),
        [](const QuickTransaction &a, const QuickTransaction &b) { return a.transactionDate > b.transactionDate; });

    QHash<qint64, QString> folderNames;
    for (const QuickFolder &f : folders) folderNames.insert(f.id, f.name);
    Groups<QString> people;
    Groups<QString> byFolder;
    QHash<int, QuickReportTrendPoint> months;
    for (const QuickTransaction &r : std::as_const(report.transactions)) {
        const qint64 amount = r.amountRials;
        const bool credit = r.isCredit();
        (credit ? report.creditRials : report.debitRials) += amount;

        const QString party = partyName(r);
        // Spellings that differ only in case or in Arabic and Persian letter forms share one
        // group, labelled as in its newest record.
        people.at(normalizeSearch(party), party).add(amount, credit);

        // Cannot clash with a real folder, whose key is made of digits.
        QString folderKey = QStringLiteral("unfiled");
        QString folderLabel = QuickReportTexts::unfiled;
        if (r.folderId) {
            folderKey = QString::number(*r.folderId);
            // The key stays the folder's own id, so two deleted folders give two rows with the
            // same label.
            folderLabel = folderNames.value(*r.folderId, QuickReportTexts::deletedFolder);
        }
        byFolder.at(folderKey, folderLabel).add(amount, credit);

        const JalaliDate day = dateTimeToJalali(r.transactionDate);
        // Year and month in one sortable number: year 1403, month 2 gives 140302. Only months that
        // have records get an entry, so the trend can have gaps.
        const int key = day.year() * 100 + day.month();
        auto it = months.find(key);
        if (it == months.end()) it = months.insert(key, QuickReportTrendPoint{day.year(), day.month()});
        (credit ? it->creditRials : it->debitRials) += amount;
    }
    report.byPerson = people.finish();
    report.byFolder = byFolder.finish();
    // A hash has no useful order; sorting the keys puts the months oldest first.
    QList<int> keys = months.keys();
    std::sort(keys.begin(), keys.end());
    for (int k : keys) report.trend.append(months.value(k));
    return report;
}
