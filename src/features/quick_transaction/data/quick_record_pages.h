#pragma once

#include "features/quick_transaction/domain/quick_transaction_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class QuickTransactionApi;

// Every quick record of the user, read page by page (100 a page, at most 40 pages). A record
// seen on an earlier page is replaced in place. A page that announces more but adds no new
// record ends the read with kQuickPagingIncomplete, and a 41st page with kQuickReportTooLarge,
// so a server that keeps announcing pages cannot hold a caller forever.
QCoro::Task<QList<QuickTransaction>> fetchAllQuickRecords(std::shared_ptr<QuickTransactionApi> api);

inline constexpr int kQuickPageSize = 100;
inline constexpr int kQuickMaxPages = 40;

// The state errors of that read.
inline const QString kQuickPagingIncomplete = QStringLiteral("صفحه‌بندی گزارش کامل نشد");
inline const QString kQuickReportTooLarge = QStringLiteral("حجم گزارش بیش از حد مجاز است");
