/*
 * Holds the state behind the quick record report and turns it into labels, folder options and
 * chart figures. load() marks the state as loading, fetches records and folders together and
 * writes both back in one step. The filter setters go through update(), which copies the state,
 * changes the copy and sets it. report() then builds the result from the stored lists and
 * filter(), so a filter change needs no new fetch. The folder scope has three forms throughout:
 * empty for all folders, 0 for records without a folder, otherwise a folder id.
 */
#include "features/quick_transaction/presentation/providers/quick_report_flow.h"

#include "core/async/clock.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/quick_transaction/data/quick_record_pages.h"
#include "features/quick_transaction/data/quick_transaction_api.h"
#include "features/quick_transaction/domain/quick_folder_tree.h"

#include <algorithm>
#include <cmath>

namespace {

// The pointer refers into the list passed in, so it is good only while that list lives unchanged.
// An unknown id gives nullptr, which callers use to fall back to the all-folders wording.
const QuickFolder *findFolder(const QList<QuickFolder> &folders, qint64 id) {
    for (const QuickFolder &f : folders)
        if (f.id == id) return &f;
    return nullptr;
}

QString pathLabel(const QList<QuickFolder> &folders, qint64 id) {
    QStringList names;
    for (const QuickFolder &f : folderPath(folders, id)) names << f.name;
    return names.join(QStringLiteral(" / "));
}

} // namespace

int quickReportMonthEnd(int jalaliYear, int jalaliMonth) { return JalaliDate::monthLength(jalaliYear, jalaliMonth); }

// The preset is left out on purpose of the filter's fields: it takes effect through rangeStart and
// rangeEnd, which setPreset and pickCustomRange fill.
QuickReportFilter QuickReportState::filter() const {
    return QuickReportFilter{query, type, folderScope, category, rangeStart, rangeEnd};
}

QuickTransactionReport QuickReportState::report() const {
    return QuickTransactionReport::build(filter(), folders, records);
}

QString QuickReportState::scopeLabel() const {
    if (!folderScope) return QuickReportTexts::allScope;
    if (*folderScope == 0) return QuickReportTexts::unfiledScope;
    if (const QuickFolder *f = findFolder(folders, *folderScope)) return QuickReportTexts::folderScope + f->name;
    return QuickReportTexts::allScope;
}

std::optional<QString> QuickReportState::customRangeLabel() const {
    if (preset != QuickDatePreset::custom || !rangeStart || !rangeEnd) return std::nullopt;
    return formatJalali(dateTimeToJalali(*rangeStart)) + QuickReportTexts::rangeJoin +
           formatJalali(dateTimeToJalali(*rangeEnd));
}

QList<QuickFolderOption> QuickReportState::folderOptions() const {
    QList<QuickFolderOption> rows;
    for (const QuickFolder &f : folders) {
        // Depth counts the folders above this one: a path of three folders gives 2, a top-level
        // folder 0. An empty path would give -1, which the max below raises to 0.
        const qsizetype depth = folderPath(folders, f.id).size() - 1;
        rows.append(QuickFolderOption{f.id, pathLabel(folders, f.id), int(std::max<qsizetype>(0, depth))});
    }
    // Plain code-unit order of the path labels.
    std::stable_sort(rows.begin(), rows.end(), [](const QuickFolderOption &a, const QuickFolderOption &b) {
        return QString::compare(a.label, b.label, Qt::CaseSensitive) < 0;
    });
    // The two fixed rows are added after the sort so they stay on top whatever the folder names
    // are. The later prepend ends up first, giving all folders, then no folder, then the paths.
    rows.prepend(QuickFolderOption{0, QuickReportTexts::unfiled, 0});
    rows.prepend(QuickFolderOption{-1, QuickReportTexts::allFolders, 0});
    return rows;
}

// A folder id can't be resolved until the folders have arrived, so a preset scope reads as all
// folders until then.
QString QuickReportState::folderFieldText() const {
    const qint64 value = folderValue();
    if (value == -1) return QuickReportTexts::allFolders;
    if (value == 0) return QuickReportTexts::unfiled;
    if (findFolder(folders, value)) return pathLabel(folders, value);
    return QuickReportTexts::allFolders;
}

// The scope is set before any fetch, and loading starts as true, so the first state already shows
// a pending report for that folder.
QuickReportNotifier::QuickReportNotifier(ApiSource api, std::optional<qint64> folderId, QObject *parent)
    : Notifier(QuickReportState{}, parent), m_api(std::move(api)) {
    QuickReportState s;
    s.folderScope = folderId;
    setState(s);
}

// The loading state is set before the flow starts, and the records already held stay in place
// meanwhile. A missing API is passed on as null, and loadFlow reports it like any other failure.
QCoro::Task<void> QuickReportNotifier::load() {
    QuickReportState s = state();
    s.loading = true;
    s.error.reset();
    setState(s);
    return loadFlow(QPointer(this), m_api ? m_api() : nullptr);
}

QCoro::Task<void> QuickReportNotifier::loadFlow(QPointer<QuickReportNotifier> self,
                                                std::shared_ptr<QuickTransactionApi> api) {
    QList<QuickTransaction> records;
    QList<QuickFolder> folders;
    // Failures are kept here and handled after the try blocks, because C++ doesn't allow co_await
    // inside a catch handler and the folder request must still be awaited.
    std::exception_ptr failure;
    try {
        if (!api) throw StateError(QStringLiteral("quick_tx_unavailable"));
        // The folder request runs alongside the record pages.
        QCoro::Task<QList<QuickFolder>> folderTask = api->listFolders();
        try {
            records = co_await fetchAllQuickRecords(api);
        } catch (...) {
            failure = std::current_exception();
        }
        // Always collect the folder request, so it never outlives this frame unawaited.
        QList<QuickFolder> received = co_await std::move(folderTask);
        folders = std::move(received);
    } catch (...) {
        // The first failure wins: when the record pages have already failed, a folder error
        // doesn't replace theirs.
        if (!failure) failure = std::current_exception();
    }
    if (!self) co_return;
    // The state is read again after the awaits, so filters the user changed during the fetch are
    // kept. Starting from a copy taken before the fetch would undo them.
    QuickReportState next = self->state();
    next.loading = false;
    // Both requests must succeed for the lists to be replaced; after a failure the earlier records
    // and folders remain beside the error.
    if (failure) {
        next.error = mutationErrorMessage(failure);
    } else {
        next.records = std::move(records);
        next.folders = std::move(folders);
        // Scope 0 means no folder and has no entry in the list, so just positive ids are checked.
        if (next.folderScope && *next.folderScope > 0 && !findFolder(next.folders, *next.folderScope))
            next.folderScope.reset();
    }
    self->setState(next);
}

// With filterChange set, the row list collapses again, because showAll was chosen for a different
// result.
void QuickReportNotifier::update(const std::function<void(QuickReportState &)> &change, bool filterChange) {
    QuickReportState s = state();
    change(s);
    if (filterChange) s.showAll = false;
    setState(s);
}

void QuickReportNotifier::setQuery(const QString &query) {
    update([&](QuickReportState &s) { s.query = query; }, true);
}

void QuickReportNotifier::chooseFolder(qint64 value) {
    update(
        [&](QuickReportState &s) {
            if (value == -1)
                s.folderScope.reset();
            else
                s.folderScope = value;
        },
        true);
}

void QuickReportNotifier::chooseCategory(std::optional<TransactionBusinessType> category) {
    update([&](QuickReportState &s) { s.category = category; }, true);
}

void QuickReportNotifier::chooseType(QuickReportTypeFilter type) {
    update([&](QuickReportState &s) { s.type = type; }, true);
}

void QuickReportNotifier::setPreset(QuickDatePreset preset) {
    // The clock is read once, so both ends of a range come from the same moment.
    const QDateTime now = Clock::instance().now().toLocalTime();
    update(
        [&](QuickReportState &s) {
            switch (preset) {
            case QuickDatePreset::currentMonth: {
                // The month is the Jalali one of the local date. In a 30-day month the range runs
                // from day 1 to day 30, and since the parts come from today and the month's own
                // length, fromParts gets a real date.
                const JalaliDate today = dateTimeToJalali(now);
                const int last = quickReportMonthEnd(today.year(), today.month());
                s.rangeStart = JalaliDate::fromParts(today.year(), today.month(), 1)->toLocalDateTime();
                s.rangeEnd = JalaliDate::fromParts(today.year(), today.month(), last)->toLocalDateTime();
                break;
            }
            case QuickDatePreset::last90Days:
                // 89 days back plus today makes 90 days, counting both ends.
                s.rangeStart = now.addSecs(-89LL * 24 * 3600);
                s.rangeEnd = now;
                break;
            case QuickDatePreset::all:
            case QuickDatePreset::custom: // a custom range comes through pickCustomRange
                s.rangeStart.reset();
                s.rangeEnd.reset();
                break;
            }
            // Asking for custom here has just cleared the range, so the preset is stored as all;
            // custom is then set by pickCustomRange, together with its two dates.
            s.preset = preset == QuickDatePreset::custom ? QuickDatePreset::all : preset;
        },
        true);
}

bool QuickReportNotifier::pickCustomRange(const QDate &first, const QDate &last) {
    // Equal dates pass and give a range of one day. The check comes before update(), so a refused
    // range leaves the state and showAll untouched.
    if (!first.isValid() || !last.isValid() || last < first) return false;
    update(
        [&](QuickReportState &s) {
            s.preset = QuickDatePreset::custom;
            // Both ends are stored as local midnight, so rangeEnd marks the start of the last day
            // and not its end.
            s.rangeStart = QDateTime(first, QTime(0, 0));
            s.rangeEnd = QDateTime(last, QTime(0, 0));
        },
        true);
    return true;
}

// The fetched lists and the chosen view are kept; showAll is reset through update().
void QuickReportNotifier::clearFilters() {
    update(
        [](QuickReportState &s) {
            s.query.clear();
            s.type = QuickReportTypeFilter::all;
            s.category.reset();
            s.folderScope.reset();
            s.preset = QuickDatePreset::all;
            s.rangeStart.reset();
            s.rangeEnd.reset();
        },
        true);
}

void QuickReportNotifier::setView(QuickReportView view) {
    update([&](QuickReportState &s) { s.view = view; }, false);
}

void QuickReportNotifier::toggleShowAll() {
    update([](QuickReportState &s) { s.showAll = !s.showAll; }, false);
}

namespace quick_report_charts {

// Takes the tail of the list, so the trend must run from oldest to newest. With 12 points, mid(4)
// keeps indexes 4 to 11.
QList<QuickReportTrendPoint> shownTrend(const QList<QuickReportTrendPoint> &trend) {
    if (trend.size() <= kTrendMonths) return trend;
    return trend.mid(trend.size() - kTrendMonths);
}

// Dividing by 10 turns Rials into Toman. A largest bar of 5,000,000 Rials is 500,000 Toman and
// gives a top of 590,000; an empty or all-zero trend gives 1.18, so the axis never has zero
// height.
double trendAxisTop(const QList<QuickReportTrendPoint> &shown) {
    double m = 0;
    for (const QuickReportTrendPoint &p : shown)
        m = std::max({m, double(p.creditRials) / 10.0, double(p.debitRials) / 10.0});
    if (m < 1) m = 1;
    return m * 1.18;
}

QString trendLabel(const QuickReportTrendPoint &point) {
    // Months count from 1 and the name list from 0.
    return jalaliMonthNames().value(point.month - 1) + QLatin1Char(' ') + formatPersianInt(point.year);
}

double share(qint64 part, qint64 total) { return total == 0 ? 0.0 : double(part) / double(total); }

// Each share is rounded by itself, so a set need not add up to 100: three equal thirds give 33
// each, 99 together.
int sharePercent(double value) { return int(std::lround(value * 100.0)); }

} // namespace quick_report_charts
