#pragma once

#include "features/quick_transaction/domain/quick_transaction_models.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The on-device report over quick records already fetched in full: the records that pass a
// filter (newest first), their totals, a breakdown by party name and by folder, and a
// month-by-month trend in the Jalali calendar. A pure computation: it reads its inputs,
// changes none of them and keeps nothing between calls. Amounts stay in rials.

enum class QuickReportTypeFilter { all, credit, debit };

struct QuickReportFilter {
    QString query; // raw search text; blank: no search
    QuickReportTypeFilter type = QuickReportTypeFilter::all;
    std::optional<qint64> folderId; // none: any; 0: no folder; >0: that folder and below
    std::optional<TransactionBusinessType> businessType;
    std::optional<QDateTime> from; // first day, inclusive
    std::optional<QDateTime> to;   // last day, inclusive (the whole day)

    bool operator==(const QuickReportFilter &) const = default;
};

struct QuickReportBreakdown {
    QString label;
    qint64 creditRials = 0;
    qint64 debitRials = 0;
    int count = 0;

    qint64 volumeRials() const { return creditRials + debitRials; }
    bool operator==(const QuickReportBreakdown &) const = default;
};

struct QuickReportTrendPoint {
    int year = 0;  // Jalali
    int month = 0; // 1..12
    qint64 creditRials = 0;
    qint64 debitRials = 0;

    bool operator==(const QuickReportTrendPoint &) const = default;
};

struct QuickTransactionReport {
    QList<QuickTransaction> transactions; // newest first
    qint64 creditRials = 0;
    qint64 debitRials = 0;
    QList<QuickReportBreakdown> byPerson; // largest volume first
    QList<QuickReportBreakdown> byFolder; // largest volume first
    QList<QuickReportTrendPoint> trend;   // oldest first

    // The mean amount of the matching records, remainder dropped; 0 without records.
    qint64 averageRials() const;
    // The mean amount in Toman, rounded to the nearest Toman (halves up); 0 without records.
    qint64 averageToman() const;

    static QuickTransactionReport build(const QuickReportFilter &filter, const QList<QuickFolder> &folders,
                                        const QList<QuickTransaction> &transactions);

    // Trimmed, lower-cased, Arabic yeh, alef maksura and kaf folded into their Persian forms.
    static QString normalizeSearch(const QString &text);
    // The chosen folder and every folder below it (empty when the id is none or below 1).
    static QSet<qint64> allowedFolderIds(const QList<QuickFolder> &folders, std::optional<qint64> folderId);
    // The party name a record is reported under: person, else company, else "بدون نام".
    static QString partyName(const QuickTransaction &record);
};

namespace QuickReportTexts {
inline const QString noName = QStringLiteral("بدون نام");
inline const QString unfiled = QStringLiteral("بدون پوشه");
inline const QString deletedFolder = QStringLiteral("پوشه حذف‌شده");
inline const QString allScope = QStringLiteral("همه پوشه‌ها و تراکنش‌ها");
inline const QString unfiledScope = QStringLiteral("تراکنش‌های بدون پوشه");
inline const QString folderScope = QStringLiteral("پوشه ");
inline const QString allFolders = QStringLiteral("همه پوشه‌ها");
inline const QString rangeJoin = QStringLiteral(" تا ");
} // namespace QuickReportTexts
