/*
 * Holds the Persian texts of the offline queue page as inline constants, so the files that include
 * it share one object for each text.
 */
#pragma once

#include <QString>

// The texts of the offline queue page.
namespace OfflineQueueTexts {
inline const QString title = QStringLiteral("صف درخواست‌های آفلاین");
inline const QString syncNow = QStringLiteral("همگام‌سازی الآن");
inline const QString empty = QStringLiteral("درخواستی در صف نیست");
// The text speaks of the failed requests only, not of those still waiting.
inline const QString retryAll = QStringLiteral("ارسال مجدد ناموفق‌ها");
inline const QString failed = QStringLiteral("ناموفق");
inline const QString waiting = QStringLiteral("در انتظار ارسال");
inline const QString details = QStringLiteral("جزئیات درخواست");
inline const QString retry = QStringLiteral("ارسال مجدد");
// Names the dropping of a queued request; the text that backs out of the confirmation is dismiss.
inline const QString cancel = QStringLiteral("لغو");
inline const QString cancelTitle = QStringLiteral("لغو درخواست");
inline const QString cancelMessage =
    QStringLiteral("این درخواست از صف حذف می‌شود و ارسال نخواهد شد.");
inline const QString dismiss = QStringLiteral("انصراف");
inline const QString syncDone = QStringLiteral("همگام‌سازی انجام شد");
inline const QString syncFailed = QStringLiteral("همگام‌سازی ناموفق بود");

// Labels for the kinds of request. This one reads "transaction", while the next reads "transaction
// sync", so the two must not be swapped.
inline const QString typeTransaction = QStringLiteral("تراکنش");
inline const QString typeLedger = QStringLiteral("همگام‌سازی تراکنش");
inline const QString typeInstallment = QStringLiteral("همگام‌سازی اقساط");
inline const QString typeMetadata = QStringLiteral("متادیتا");
inline const QString typeShare = QStringLiteral("اشتراک‌گذاری");
inline const QString typeContact = QStringLiteral("مخاطب");
} // namespace OfflineQueueTexts
