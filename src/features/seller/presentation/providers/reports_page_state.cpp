/*
 * Holds the state of the reports page and the plain functions that shape its lists, chart sizes
 * and file names. A user action copies the state, changes the copy and hands it to setState, so a
 * change is published as a whole. A summary export is bracketed by beginExport, which creates the
 * run and the timer that reveals the bar, and endExport, which drops both; beginPdf and endPdf
 * bracket the explorer's PDF with a flag of their own. The free functions at the end touch no page
 * state and work only on their arguments.
 */
#include "features/seller/presentation/providers/reports_page_state.h"

#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/export_import/backup_run.h"
#include "core/profile/display_name_rules.h"
#include "core/utils/jalali_date.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

NotifierProvider<ReportsPageNotifier> reportsPageProvider(
    "reportsPageProvider", [](Ref &) { return std::make_shared<ReportsPageNotifier>(); },
    ProviderLifetime::AutoDispose);

namespace {

QDateTime now() { return Clock::instance().now().toLocalTime(); }

} // namespace

// Today counts as one of the days: with days = 7 on the 10th, addDays(-6) gives the 4th at 00:00,
// and days = 1 gives today. The result is in local time whatever the time zone of `at`.
QDateTime presetStart(const QDateTime &at, int days) {
    return QDateTime(at.toLocalTime().date().addDays(1 - qint64(days)), QTime(0, 0));
}

QDateTime jalaliYearStart(const QDateTime &at) {
    const JalaliDate today = dateTimeToJalali(at);
    return JalaliDate::fromParts(today.year(), 1, 1)->toLocalDateTime();
}

ReportsPageNotifier::ReportsPageNotifier() {
    ReportsPageState s;
    // One reading of the clock serves both ends of the range, so the start is the start of the
    // very year the end lies in, even around midnight at new year.
    const QDateTime at = now();
    s.range = DateRange{jalaliYearStart(at), at};
    setState(s);
}

ReportsPageNotifier::~ReportsPageNotifier() = default;

void ReportsPageNotifier::preset(int days) {
    ReportsPageState s = state();
    const QDateTime at = now();
    s.range = DateRange{presetStart(at, days), at};
    setState(s);
}

void ReportsPageNotifier::presetYear() {
    ReportsPageState s = state();
    const QDateTime at = now();
    s.range = DateRange{jalaliYearStart(at), at};
    setState(s);
}

// Equal dates pass and give a range of one day. Both ends are at 00:00, so the range covers the
// last date only for code that goes by whole days, not by the raw end.
bool ReportsPageNotifier::pickRange(const QDate &first, const QDate &last) {
    if (last < first) return false;
    ReportsPageState s = state();
    s.range = DateRange{QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(0, 0))};
    setState(s);
    return true;
}

// When an export is running it returns before touching anything, so that export keeps its run and
// timer. After a true the caller must reach endExport on every path, failures included: nothing
// else here clears busy, and until then each further call returns false.
bool ReportsPageNotifier::beginExport() {
    if (state().busy) return false;
    auto run = std::make_shared<BackupRun>();
    // The run is shared with the export and can outlive the page, so its callback holds a pointer
    // that turns null with the notifier instead of a bare `this`.
    QPointer<ReportsPageNotifier> self(this);
    run->progress = [self](double done) {
        if (!self) return;
        ReportsPageState s = self->state();
        // The fraction is cut off, not rounded: 0.999 gives 99, so 100 appears only when the whole
        // share is done. The clamp keeps a share outside 0 to 1 within the bar.
        s.progress.percent = std::clamp(int(done * 100), 0, 100);
        self->setState(s);
    };
    const AccountWork work = AccountWork::ofActive();
    run->keepGoing = [work] { return work.isCurrent(); };
    m_run = run;
    m_reveal = Clock::instance().createTimer();
    m_reveal->setSingleShot(true);
    // Fires at most once per export. An export that ends sooner destroys the timer in endExport,
    // so its bar never shows.
    connect(m_reveal.get(), &ClockTimer::timeout, this, [this] {
        ReportsPageState s = state();
        s.progress.shown = s.busy;
        setState(s);
    });
    m_reveal->start(kProgressDelay);
    ReportsPageState s = state();
    // The run and timer are already in place when busy is published, so a listener that reacts to
    // it finds exportRun filled. The progress left from before is cleared in the same change.
    s.busy = true;
    s.progress = ReportsExportProgress{};
    setState(s);
    return true;
}

// Only passes the request on: busy, the bar and the run stay as they are until endExport is
// called.
void ReportsPageNotifier::cancelExport() {
    if (m_run) m_run->cancel();
}

// Gives up this holder's share of the run; an export with its own shared pointer can still use it.
// Calling it with no export running just leaves the idle state.
void ReportsPageNotifier::endExport() {
    m_run.reset();
    m_reveal.reset();
    ReportsPageState s = state();
    s.busy = false;
    s.progress = ReportsExportProgress{};
    setState(s);
}

// Another kind lists other rows, so the count returns to the first 20; the search text is kept.
void ReportsPageNotifier::chooseKind(ReportKind kind) {
    ReportsPageState s = state();
    s.kind = kind;
    s.visible = ReportsPageState::kPageStep;
    setState(s);
}

void ReportsPageNotifier::setQuery(const QString &query) {
    ReportsPageState s = state();
    s.query = query;
    s.visible = ReportsPageState::kPageStep;
    setState(s);
}

void ReportsPageNotifier::showMore() {
    ReportsPageState s = state();
    s.visible += ReportsPageState::kPageStep;
    setState(s);
}

void ReportsPageNotifier::showAllUsers() { chooseKind(ReportKind::customers); }

// Goes by `exporting`, not `busy`, so the explorer's PDF and the summary's export do not block
// each other.
bool ReportsPageNotifier::beginPdf() {
    if (state().exporting) return false;
    ReportsPageState s = state();
    s.exporting = true;
    setState(s);
    return true;
}

void ReportsPageNotifier::endPdf() {
    ReportsPageState s = state();
    s.exporting = false;
    setState(s);
}

QList<Transaction> transactionsInRange(const QList<Transaction> &transactions, const DateRange &range) {
    QList<Transaction> out;
    for (const Transaction &t : transactions)
        if (range.contains(t.transactionDate)) out.append(t);
    return out;
}

// For the lines A +100, B -300, A -40 the nets are A 60 and B -300, so the result is B's group,
// then A's two lines. Lines keep their input order inside a group, so a group is newest first only
// when the input is.
QList<QList<ReportEntry>> groupByParty(const QList<ReportEntry> &lines) {
    // One pass finds each line's group and each group's size and net; the lines are then
    // copied once into groups of the right size, in the groups' final order.
    QHash<QString, qsizetype> index;
    std::vector<qsizetype> groupOf(size_t(lines.size()));
    std::vector<qsizetype> sizes;
    std::vector<double> nets;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ReportEntry &line = lines.at(i);
        const QString &key = line.partyKey.isEmpty() ? line.party : line.partyKey;
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            it = index.insert(key, qsizetype(sizes.size()));
            sizes.push_back(0);
            nets.push_back(0);
        }
        groupOf[size_t(i)] = *it;
        ++sizes[size_t(*it)];
        nets[size_t(*it)] += line.isCredit ? line.amount : -line.amount;
    }
    std::vector<qsizetype> order(sizes.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Compares sizes without sign, so a large debt ranks with a large claim. The stable sort
    // leaves groups of equal size in the order they first appeared.
    std::stable_sort(order.begin(), order.end(), [&nets](qsizetype a, qsizetype b) {
        return std::abs(nets[size_t(a)]) > std::abs(nets[size_t(b)]);
    });
    // Turns `order` round: `order` gives the group at each final position, `place` the final
    // position of each group. With order 2, 0, 1, place is 1, 2, 0.
    std::vector<qsizetype> place(order.size());
    for (size_t i = 0; i < order.size(); ++i) place[size_t(order[i])] = qsizetype(i);
    QList<QList<ReportEntry>> groups(qsizetype(order.size()));
    for (size_t i = 0; i < order.size(); ++i) groups[qsizetype(i)].reserve(sizes[size_t(order[i])]);
    for (qsizetype i = 0; i < lines.size(); ++i) groups[place[size_t(groupOf[size_t(i)])]].append(lines.at(i));
    return groups;
}

// Fills in names on a copy and leaves the caller's list alone. The early returns hand back the
// input before a lookup table or a changed copy is built for nothing.
QList<Transaction> withContactNames(const QList<Transaction> &transactions, const QList<domain::Contact> &contacts) {
    const auto unusable = [](const QString &name) {
        const QString t = name.trimmed();
        return t.isEmpty() || isAccountDeletedSentinel(t) || looksLikeHashPrefixLabel(t) ||
               isPlaceholderDisplayName(std::optional<QString>(t));
    };
    if (contacts.isEmpty()) return transactions;
    const bool allUsable = std::all_of(transactions.begin(), transactions.end(), [](const Transaction &t) {
        return isUsableCounterpartyName(t.counterpartyName);
    });
    if (allUsable) return transactions;
    QHash<QString, QString> names;
    for (const domain::Contact &contact : contacts) {
        const QString name = contact.name.trimmed();
        // A contact called just the Persian word for "customer" tells nobody apart, so it supplies
        // no name.
        if (unusable(name) || name == QStringLiteral("مشتری")) continue;
        // A contact can be found under either hash. An empty key is skipped, or transactions
        // without a counterparty hash would all take one contact's name.
        for (const QString &key : {contact.hashId.trimmed(), contact.userHash.value_or(QString()).trimmed()})
            if (!key.isEmpty() && !names.contains(key)) names.insert(key, name);
    }
    if (names.isEmpty()) return transactions;
    QList<Transaction> out = transactions;
    for (Transaction &t : out) {
        if (!unusable(t.counterpartyName.value_or(QString()))) continue;
        const auto it = names.constFind(t.counterpartyHash.trimmed());
        if (it != names.constEnd()) t.counterpartyName = *it;
    }
    return out;
}

// For example 3 months give 240, raised to 300; 12 give 960; from 250 months on the width stays at
// 20000.
int trendStripWidth(int months) { return std::clamp(80 * months, 300, 20000); }

// A largest amount of 500 gives 600, which leaves room above the tallest bar. With no positive
// amount the fallback keeps the axis from having no height.
double barChartTop(const QList<MonthlyTotal> &months) {
    double top = 0;
    for (const MonthlyTotal &m : months) top = std::max({top, m.credit, m.debit});
    return top > 0 ? top * 1.2 : 100;
}

// The switch has no default, so a compiler can warn when a new kind lacks a name; the empty return
// is for values outside the enumerators.
QString reportKindName(ReportKind kind) {
    switch (kind) {
    case ReportKind::summary: return QStringLiteral("summary");
    case ReportKind::transactions: return QStringLiteral("transactions");
    case ReportKind::quick: return QStringLiteral("quick");
    case ReportKind::installments: return QStringLiteral("installments");
    case ReportKind::receipts: return QStringLiteral("receipts");
    case ReportKind::customers: return QStringLiteral("customers");
    }
    return {};
}

// The last day is not part of the name: two exports of one kind that start on the same day get the
// same name, whatever their ends.
QString reportDetailFileName(ReportKind kind, const DateRange &range) {
    return QStringLiteral("tessaro_") + reportKindName(kind) + QLatin1Char('_') +
           QString::number(range.startOfDay().toMSecsSinceEpoch()) + QStringLiteral(".pdf");
}
