/*
 * Gathers the Persian wording for updating, downloading and sharing the application as static
 * members, used without creating an object. Being inline, each constant can sit in a header
 * included by many source files and still exist once in the program.
 */
#pragma once

#include "core/utils/number_format.h"

#include <QString>

// The texts of the manual version check, the mobile download dialog and the install
// invitation.
struct UpdateTexts {
    static inline const QString checkFailed = QStringLiteral("بررسی نسخه ناموفق بود. اتصال اینترنت را بررسی کنید.");
    // The version is set in Persian digits between the brackets, so "7" ends the sentence with
    // (نسخه ۷).
    static QString upToDate(const QString &version) {
        return QStringLiteral("برنامه شما به‌روز است (نسخه ") + toPersianNumeral(version) +
               QStringLiteral(").");
    }
    static inline const QString forcedTitle = QStringLiteral("به‌روزرسانی الزامی");
    static inline const QString offeredTitle = QStringLiteral("نسخه جدید موجود است");
    static inline const QString later = QStringLiteral("بعداً");
    static inline const QString update = QStringLiteral("به‌روزرسانی");
    static inline const QString noUpgradeLink = QStringLiteral(
        "لینک به‌روزرسانی در دسترس نیست. بعداً دوباره تلاش کنید.");

    static inline const QString mobileAppTitle = QStringLiteral("اپلیکیشن موبایل");
    static inline const QString mobileAppIntro =
        QStringLiteral("نسخه اندروید یا iOS تسارو را دریافت کنید و روی گوشی ادامه دهید.");
    // For a fetch that failed, where trying again may help; noMobileLink instead says that no link
    // is available for now.
    static inline const QString downloadLinksFailed =
        QStringLiteral("دریافت لینک دانلود ناموفق بود. دوباره تلاش کنید.");
    static inline const QString retry = QStringLiteral("تلاش مجدد");
    static inline const QString downloadAndroid = QStringLiteral("دانلود اندروید");
    static inline const QString downloadIos = QStringLiteral("دانلود iOS");
    static inline const QString noMobileLink = QStringLiteral("لینک دانلود موبایل فعلاً در دسترس نیست.");
    static inline const QString close = QStringLiteral("بستن");

    static inline const QString storeLinkMissing = QStringLiteral("لینک فروشگاه هنوز در پنل ادمین تنظیم نشده است.");
    // Ends in a colon, so the link has to follow it.
    static inline const QString installInvitation = QStringLiteral("تسارو را از این لینک نصب کنید:");
    static inline const QString shareSubject = QStringLiteral("دانلود تسارو");
    static inline const QString shareFailed = QStringLiteral("اشتراک‌گذاری لینک ناموفق بود. دوباره تلاش کنید.");
};
