#pragma once

#include "core/providers/notifier.h"
#include "features/quick_transaction/domain/quick_transaction_report.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QuickTransactionApi;

enum class QuickDatePreset { all, currentMonth, last90Days, custom };
enum class QuickReportView { report, charts };

// One option of the report's folder field: -1 all folders, 0 no folder, else a folder id.
struct QuickFolderOption {
    qint64 value = -1;
    QString label;
    int depth = 0;

    bool operator==(const QuickFolderOption &) const = default;
};

// What the quick record report shows: every record and folder as fetched, the fetch's
// progress and failure, and the filters the user chose. The report itself is computed from
// it on every rebuild.
struct QuickReportState {
    static constexpr int kCollapsedRows = 8;

    QList<QuickTransaction> records;
    QList<QuickFolder> folders;
    bool loading = true;
    std::optional<QString> error;
    QString query;
    QuickReportTypeFilter type = QuickReportTypeFilter::all;
    std::optional<TransactionBusinessType> category;
    std::optional<qint64> folderScope;
    std::optional<QDateTime> rangeStart;
    std::optional<QDateTime> rangeEnd;
    QuickDatePreset preset = QuickDatePreset::all;
    QuickReportView view = QuickReportView::report;
    bool showAll = false;

    bool operator==(const QuickReportState &) const = default;

    QuickReportFilter filter() const;
    QuickTransactionReport report() const;
    // "همه پوشه‌ها و تراکنش‌ها", "تراکنش‌های بدون پوشه" or "پوشه " + the folder's name.
    QString scopeLabel() const;
    // The two days of a custom range joined by " تا ", else nothing.
    std::optional<QString> customRangeLabel() const;
    // The folder field's value: -1 for all folders.
    qint64 folderValue() const { return folderScope.value_or(-1); }
    // The folder field's options: all, none, then every folder by its path.
    QList<QuickFolderOption> folderOptions() const;
    // The text the folder field shows for its value.
    QString folderFieldText() const;
};

// The report's state holder: the fetch of every record and folder, and one method per user
// action on the filters.
class QuickReportNotifier : public Notifier<QuickReportState> {
    Q_OBJECT
public:
    using ApiSource = std::function<std::shared_ptr<QuickTransactionApi>()>;

    QuickReportNotifier(ApiSource api, std::optional<qint64> folderId, QObject *parent = nullptr);

    // Folders alongside the record pages; filters, view and show-all survive it. A folder
    // scope naming a folder that is gone falls back to all folders.
    QCoro::Task<void> load();

    void setQuery(const QString &query);
    void chooseFolder(qint64 value);
    void chooseCategory(std::optional<TransactionBusinessType> category);
    void chooseType(QuickReportTypeFilter type);
    // all, currentMonth or last90Days, from the clock's now (custom goes through pickCustomRange).
    void setPreset(QuickDatePreset preset);
    // A custom range of whole days; false (nothing changed) when the last lies before the first.
    bool pickCustomRange(const QDate &first, const QDate &last);
    void clearFilters();
    void setView(QuickReportView view);
    void toggleShowAll();

private:
    static QCoro::Task<void> loadFlow(QPointer<QuickReportNotifier> self, std::shared_ptr<QuickTransactionApi> api);
    void update(const std::function<void(QuickReportState &)> &change, bool filterChange);

    ApiSource m_api;
};

// The last day of a Jalali month: 31 in months 1 to 6, 30 in 7 to 11, 30 or 29 in month 12.
int quickReportMonthEnd(int jalaliYear, int jalaliMonth);

// What the report's charts draw.
namespace quick_report_charts {
inline constexpr int kTrendMonths = 8;
inline constexpr int kTopPeople = 5;
// The whole trend when it has at most eight points, else its eight latest.
QList<QuickReportTrendPoint> shownTrend(const QList<QuickReportTrendPoint> &trend);
// The top of the trend's value axis in Toman: the largest bar (at least 1) × 1.18.
double trendAxisTop(const QList<QuickReportTrendPoint> &shown);
// The Jalali month's name and its year in Persian digits ("آذر ۱۴۰۵").
QString trendLabel(const QuickReportTrendPoint &point);
// The share of `part` in `total` (0 to 1); 0 when the total is 0.
double share(qint64 part, qint64 total);
// A share as a whole percentage, halves away from zero.
int sharePercent(double share);
} // namespace quick_report_charts
