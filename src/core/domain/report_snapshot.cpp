/*
 * Builds report snapshots: dated entries drawn from transactions, installments, payments or quick
 * records, cut to a range of local days and sorted newest first. ReportSnapshot::collect() does
 * that work; build() then narrows its result by a query, while ReportSnapshotSet runs it once for
 * each group of kinds with equal entries and answers later reports and searches from its caches.
 * Sums, status counts and months are computed from the entries on demand, but the party count is
 * stored, so countParties() has to run again after the entries change.
 */
#include "core/domain/report_snapshot.h"

#include "core/exceptions/app_exceptions.h"
#include "core/utils/jalali_date.h"

#include <QMap>
#include <QSet>
#include <QStringBuilder>

#include <algorithm>
#include <numeric>
#include <vector>
#include <utility>

namespace {

// Zero-width non-joiner: stops two Persian letters from connecting without showing a space.
const QString kZwnj = QStringLiteral("\u200C");

QString bullet() { return QStringLiteral(" • "); }

// The start of `start`'s local day and the start of the day after `end`'s; throws
// ArgumentError("invalid date range") when that is no range.
std::pair<QDateTime, QDateTime> localDays(const QDateTime &start, const QDateTime &end) {
    // startOfDay() gives the first moment that exists on the day, which is later than 00:00 where
    // a clock change skips midnight.
    const QDateTime from = start.toLocalTime().date().startOfDay(Qt::LocalTime);
    const QDateTime endExclusive = end.toLocalTime().date().addDays(1).startOfDay(Qt::LocalTime);
    // Start and end on the same day pass, because the end bound is already the next day's start;
    // an end on an earlier day fails.
    if (!from.isValid() || !endExclusive.isValid() || !(from < endExclusive))
        throw ArgumentError(QStringLiteral("invalid date range"));
    return {from, endExclusive};
}

// Orders `entries` newest first, keeping the order of equal dates. The entries are moved
// once into their place: a sort that moved them while it merged costs several times more,
// and a ledger read newest first is left as it is.
void sortNewestFirst(QList<ReportEntry> &entries) {
    const auto newer = [&entries](qsizetype a, qsizetype b) { return entries.at(b).date < entries.at(a).date; };
    bool sorted = true;
    // Stops at the first entry that is newer than the one before it; equal dates count as sorted.
    for (qsizetype i = 1; i < entries.size() && sorted; ++i) sorted = !newer(i, i - 1);
    if (sorted) return;
    // Holds positions, not entries: dates 3, 9, 5 give the order 1, 2, 0.
    std::vector<qsizetype> order(size_t(entries.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), newer);
    QList<ReportEntry> ordered;
    ordered.reserve(entries.size());
    // Each position occurs once in the order, so no entry is moved from twice.
    for (qsizetype i : order) ordered.append(std::move(entries[i]));
    entries = std::move(ordered);
}

} // namespace

QString reportKindTitle(ReportKind kind) {
    switch (kind) {
    case ReportKind::summary: return QStringLiteral("خلاصه عملکرد");
    case ReportKind::transactions: return QStringLiteral("تراکنش‌های عادی");
    case ReportKind::quick: return QStringLiteral("تراکنش‌های سریع");
    case ReportKind::installments: return QStringLiteral("اقساط");
    case ReportKind::receipts: return QStringLiteral("رسیدهای پرداخت");
    case ReportKind::customers: return QStringLiteral("خلاصه کاربران");
    }
    return {};
}

QString reportKindDescription(ReportKind kind) {
    switch (kind) {
    case ReportKind::summary:
        return QStringLiteral("جمع بستانکار و بدهکار، خالص گردش و روند ماهانه از تراکنش‌های "
                              "عادی");
    case ReportKind::transactions:
        return QStringLiteral("فهرست دفتر اصلی؛ کاربر از مخاطب لینک‌شده (کد ملی / طرف‌حساب) گرفته "
                              "می‌شود");
    case ReportKind::quick:
        return QStringLiteral("دفتر شخصی بدون پروفایل؛ کاربر از نام دستی ثبت‌شده در همان تراکنش "
                              "است");
    case ReportKind::installments:
        return QStringLiteral("اقساط تراکنش‌های عادی بر اساس تاریخ سررسید؛ کاربر همان طرف‌حساب تراکنش "
                              "است");
    case ReportKind::receipts:
        return QStringLiteral("رسیدهای ثبت‌شده بر اساس تاریخ پرداخت؛ ثبت رسید بهمعنی تأیید وصول "
                              "نیست");
    case ReportKind::customers:
        return QStringLiteral("تجمیع بستانکار/بدهکار هر خریدار از تراکنش‌های عادی در بازه "
                              "انتخابی");
    }
    return {};
}

QString userSourceHint(ReportKind kind) {
    if (kind == ReportKind::quick) return QStringLiteral("کاربر = نام دستی در تراکنش سریع");
    return QStringLiteral("کاربر = مخاطب لینک") + kZwnj + QStringLiteral("شده در تراکنش عادی");
}

// The kind decides both the source list and the date tested against the range: due date for
// installments, payment date for receipts, transaction date for the rest. No query is applied
// here, which lets ReportSnapshotSet reuse the result for any search.
ReportSnapshot ReportSnapshot::collect(ReportKind kind, const QDateTime &start, const QDateTime &end,
                                       const QList<Transaction> &transactions,
                                       const QList<ReportQuickRecord> &quickRecords) {
    const std::pair<QDateTime, QDateTime> days = localDays(start, end);
    const QDateTime &from = days.first;
    const QDateTime &endExclusive = days.second;

    QList<ReportEntry> entries;
    // Half-open: a date equal to endExclusive already belongs to the following day. Entries
    // without a valid date are left out of the report.
    const auto inRange = [&](const QDateTime &date) { return date.isValid() && !(date < from) && date < endExclusive; };
    const QString noName = QStringLiteral("مشتری بدون نام");
    const QString dot = bullet();
    const QString receiptStatus = QStringLiteral("رسید ثبت") + kZwnj + QStringLiteral("شده");
    // An upper bound counted before the date test, so the appends below do not have to grow the
    // list.
    qsizetype expected = kind == ReportKind::quick ? quickRecords.size() : 0;
    if (kind == ReportKind::installments)
        for (const Transaction &t : transactions) expected += t.installments.size();
    else if (kind == ReportKind::receipts)
        for (const Transaction &t : transactions) expected += t.payments.size();
    else if (kind != ReportKind::quick)
        expected = transactions.size();
    entries.reserve(expected);
    for (const Transaction &t : transactions) {
        // Called after the date test has passed, so no name is built for skipped entries. A
        // missing name and a blank one both become the placeholder.
        const auto party = [&t, &noName] {
            QString name = t.counterpartyName.value_or(QString()).trimmed();
            return name.isEmpty() ? noName : name;
        };
        const bool isCredit = t.type == TransactionType::credit;
        switch (kind) {
        case ReportKind::installments:
            for (const Installment &inst : t.installments) {
                if (!inRange(inst.dueDate)) continue;
                entries.append(ReportEntry{party(), inst.dueDate, inst.amount, isCredit, inst.statusLabel(),
                                           QStringLiteral("قسط ") % QString::number(inst.number) % dot %
                                               QStringLiteral("تراکنش ") % QString::number(t.id),
                                           t.counterpartyHash});
            }
            break;
        case ReportKind::receipts:
            for (const InstallmentPaymentRecord &p : t.payments) {
                if (!inRange(p.paidAt)) continue;
                const QString tracking = p.trackingNumber.isEmpty() ? QStringLiteral("ثبت نشده") : p.trackingNumber;
                entries.append(ReportEntry{party(), p.paidAt, p.amount, isCredit, receiptStatus,
                                           QStringLiteral("پیگیری: ") % tracking % dot % QStringLiteral("قسط ") %
                                               QString::number(p.installmentNumber),
                                           t.counterpartyHash});
            }
            break;
        // Quick entries do not come from transactions; they are added after this loop.
        case ReportKind::quick: break;
        // These three kinds get identical entries, and slotOf() relies on that. If one of them
        // starts to select or describe entries differently, it needs a slot of its own.
        case ReportKind::summary:
        case ReportKind::transactions:
        case ReportKind::customers:
            if (!inRange(t.transactionDate)) break;
            entries.append(ReportEntry{party(), t.transactionDate, t.amount, isCredit, statusLabel(t.status),
                                       t.businessTypeLabel() % dot % t.description.value_or(QString()),
                                       t.counterpartyHash});
            break;
        }
    }
    if (kind == ReportKind::quick) {
        const QString noManualName = QStringLiteral("بدون نام");
        const QString quickStatus = QStringLiteral("ثبت") + kZwnj + QStringLiteral("شده");
        for (const ReportQuickRecord &r : quickRecords) {
            if (!inRange(r.transactionDate)) continue;
            const QString &party = r.manualPersonName.isEmpty() ? noManualName : r.manualPersonName;
            // Ten rials make one Toman, so 1250000 rials become 125000. Any type text other than
            // "credit" counts as debit. The last field, the party key, takes the manual name as
            // recorded and not the placeholder, so countParties() leaves unnamed records out.
            entries.append(ReportEntry{party, r.transactionDate, static_cast<double>(r.amountRials) / 10.0,
                                       r.type == QLatin1String("credit"), quickStatus,
                                       r.manualCompanyName % dot % r.description, r.manualPersonName});
        }
    }
    sortNewestFirst(entries);

    ReportSnapshot snapshot;
    snapshot.m_kind = kind;
    snapshot.m_from = from;
    // The stored end is inclusive, the last millisecond of the end day, while the entries were
    // selected with the exclusive bound.
    snapshot.m_to = endExclusive.addMSecs(-1);
    snapshot.m_entries = std::move(entries);
    snapshot.countParties();
    return snapshot;
}

// The text a query is matched against. build() and ReportSnapshotSet::search() both use it with a
// trimmed, lower-cased query, so they find the same entries; lower-casing just one side would lose
// matches.
QString ReportSnapshot::searchText(const ReportEntry &entry) {
    return QString(entry.party % QLatin1Char(' ') % entry.detail % QLatin1Char(' ') % entry.status).toLower();
}

ReportSnapshot ReportSnapshot::build(ReportKind kind, const QDateTime &start, const QDateTime &end,
                                     const QList<Transaction> &transactions,
                                     const QList<ReportQuickRecord> &quickRecords, const QString &query) {
    ReportSnapshot snapshot = collect(kind, start, end, transactions, quickRecords);
    const QString q = query.trimmed().toLower();
    if (!q.isEmpty()) {
        snapshot.m_entries.removeIf([&q](const ReportEntry &e) { return !searchText(e).contains(q); });
        // collect() counted the parties of the whole range, so the count is redone for the entries
        // that are left.
        snapshot.countParties();
    }
    return snapshot;
}

ReportSnapshotSet::ReportSnapshotSet(const QDateTime &start, const QDateTime &end, QList<Transaction> transactions,
                                     QList<ReportQuickRecord> quickRecords)
    : m_start(start), m_end(end), m_transactions(std::move(transactions)), m_quickRecords(std::move(quickRecords)) {
    // Called for its check alone: a bad range throws here, at construction, and not later from the
    // first report().
    localDays(start, end);
}

// The index into m_base and m_texts. Kinds that share a slot share one collected entry list and
// one list of search texts, so a kind may join slot 0 only if collect() gives it the same entries
// in the same order.
int ReportSnapshotSet::slotOf(ReportKind kind) {
    switch (kind) {
    case ReportKind::installments: return 1;
    case ReportKind::receipts: return 2;
    case ReportKind::quick: return 3;
    case ReportKind::summary:
    case ReportKind::transactions:
    case ReportKind::customers: break;
    }
    return 0;
}

// Looks first for the finished report of this kind, then for the slot's base. Asking for summary
// and then customers collects once: the second call copies the base and changes its kind. The
// reference returned points into this object's cache, so it must not outlive the set.
const ReportSnapshot &ReportSnapshotSet::report(ReportKind kind) const {
    std::optional<ReportSnapshot> &kept = m_reports[size_t(kind)];
    if (kept) return *kept;
    std::optional<ReportSnapshot> &base = m_base[size_t(slotOf(kind))];
    if (!base) base = ReportSnapshot::collect(kind, m_start, m_end, m_transactions, m_quickRecords);
    kept = *base;
    // The base carries whichever kind of its slot was requested first.
    kept->m_kind = kind;
    return *kept;
}

// Gives the same entries as ReportSnapshot::build() with this query, but without collecting again.
// A blank query returns a copy of the whole report.
ReportSnapshot ReportSnapshotSet::search(ReportKind kind, const QString &query) const {
    const ReportSnapshot &whole = report(kind);
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return whole;
    // Made on the first search of a slot and reused by its other kinds. Text i belongs to entry i,
    // which holds because the kinds of one slot copy the same sorted base.
    std::optional<QStringList> &texts = m_texts[size_t(slotOf(kind))];
    if (!texts) {
        texts.emplace();
        texts->reserve(whole.m_entries.size());
        for (const ReportEntry &e : whole.m_entries) texts->append(ReportSnapshot::searchText(e));
    }
    ReportSnapshot found;
    found.m_kind = kind;
    found.m_from = whole.m_from;
    found.m_to = whole.m_to;
    // Walking the entries in index order keeps the matches newest first without another sort.
    for (qsizetype i = 0; i < whole.m_entries.size(); ++i)
        if (texts->at(i).contains(q)) found.m_entries.append(whole.m_entries.at(i));
    found.countParties();
    return found;
}

// Counts entries by status text, listed in the order in which each status first appears, so the
// newest entry's status comes first.
QList<std::pair<QString, int>> ReportSnapshot::statuses() const {
    QList<std::pair<QString, int>> counts;
    for (const ReportEntry &e : m_entries) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto &c) { return c.first == e.status; });
        if (it == counts.end())
            counts.append({e.status, 1});
        else
            ++it->second;
    }
    return counts;
}

// Adds the amounts of the credit entries; debit() adds the others, so each entry falls into
// exactly one of the two sums.
double ReportSnapshot::credit() const {
    double sum = 0;
    for (const ReportEntry &e : m_entries)
        if (e.isCredit) sum += e.amount;
    return sum;
}

double ReportSnapshot::debit() const {
    double sum = 0;
    for (const ReportEntry &e : m_entries)
        if (!e.isCredit) sum += e.amount;
    return sum;
}

// Counts distinct non-empty party keys. Neighbouring entries often repeat a key, so it is compared
// with the last inserted one before the set is touched, and by data pointer first, since
// implicitly shared strings with the same pointer need no character comparison.
void ReportSnapshot::countParties() {
    QSet<QString> keys;
    const QString *last = nullptr;
    for (const ReportEntry &e : m_entries) {
        if (e.partyKey.isEmpty() || (last && (last->constData() == e.partyKey.constData() || *last == e.partyKey)))
            continue;
        keys.insert(e.partyKey);
        last = &e.partyKey;
    }
    m_parties = static_cast<int>(keys.size());
}

// Sums credit and debit by Jalali month. Only months that have entries appear, and they come
// oldest first although the entries run newest first.
QList<ReportMonth> ReportSnapshot::months() const {
    QMap<int, ReportMonth> buckets; // year * 100 + month: chronological; the key text is made once a bucket
    // The entries run by date, so neighbours mostly share a day: each local day is converted
    // to the Jalali calendar once.
    QDate lastDay;
    JalaliDate d;
    for (const ReportEntry &e : m_entries) {
        const QDate day = e.date.isValid() ? e.date.toLocalTime().date() : QDate();
        // The second test matters when an invalid day equals the initial lastDay: the conversion
        // still runs, so d is not used before it has been set.
        if (day != lastDay || !lastDay.isValid()) {
            d = JalaliDate::fromDate(day);
            lastDay = day;
        }
        // Month 11 of 1402 gets 140211 and month 1 of 1403 gets 140301, so numeric order is
        // calendar order. The first access to a month creates its bucket.
        ReportMonth &bucket = buckets[d.year() * 100 + d.month()];
        // An empty key marks a bucket just created. The month is padded to two digits, so month 3
        // of 1403 reads "1403/03".
        if (bucket.key.isEmpty())
            bucket.key = QString::number(d.year()) + QLatin1Char('/') +
                         QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
        if (e.isCredit)
            bucket.credit += e.amount;
        else
            bucket.debit += e.amount;
    }
    return buckets.values();
}
