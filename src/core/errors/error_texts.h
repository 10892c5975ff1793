#pragma once

#include "core/utils/number_format.h"

#include <QString>

// The fixed Persian error texts that users read.
namespace ErrorTexts {

inline QString connection() {
    return QStringLiteral("اتصال شما با مشکل مواجه شده؛ لطفاً از سلامت اتصال خود مطمئن شوید");
}
inline QString generic() { return QStringLiteral("خطای سرور — لطفاً دوباره تلاش کنید"); }
inline QString comingSoon() { return QStringLiteral("به‌زودی"); }
inline QString sessionExpired() { return QStringLiteral("نشست شما منقضی شده — دوباره وارد شوید"); }
inline QString registrationSessionExpired() {
    return QStringLiteral(
        "جلسه ثبت‌نام منقضی شده — دوباره کد تأیید را وارد کنید");
}
inline QString accountAlreadyExists() { return QStringLiteral("حساب با این کد ملی و نقش قبلاً ثبت شده است"); }
inline QString maximumAccounts() { return QStringLiteral("حداکثر دو حساب برای این کد ملی مجاز است"); }
inline QString invalidNationalId() { return QStringLiteral("کد ملی معتبر نیست"); }
inline QString invalidBirthDate() { return QStringLiteral("تاریخ تولد نامعتبر است"); }
inline QString invalidMobile() { return QStringLiteral("شماره موبایل نامعتبر است"); }
inline QString mobileNationalIdMismatch() { return QStringLiteral("کد ملی و شماره موبایل مطابقت ندارند"); }
inline QString personNotFound() { return QStringLiteral("فردی با این مشخصات یافت نشد"); }
inline QString otpIncorrect() { return QStringLiteral("کد تأیید نادرست است"); }
inline QString otpExpired() { return QStringLiteral("کد تأیید منقضی شده — کد جدید دریافت کنید"); }
inline QString rateLimited() { return QStringLiteral("تعداد درخواست زیاد است — کمی بعد دوباره تلاش کنید"); }
inline QString suspiciousActivity() {
    return QStringLiteral("رفتار مشکوک در حساب شما شناسایی شد. حساب شما موقتاً مسدود شده است.");
}
// Note the space in "کیف پول", unlike the exception's own message below.
inline QString insufficientBalance() { return QStringLiteral("موجودی کیف پول کافی نیست"); }
inline QString insufficientWalletBalance() { return QStringLiteral("موجودی کیف‌پول کافی نیست"); }
inline QString userNotFound() { return QStringLiteral("کاربر یافت نشد"); }
inline QString invalidRole() { return QStringLiteral("نقش کاربری نامعتبر است"); }
inline QString forbidden() { return QStringLiteral("دسترسی مجاز نیست"); }
inline QString transactionNotOnServer() {
    return QStringLiteral(
        "معامله روی سرور یافت نشد — همگام‌سازی را انجام دهید");
}
inline QString fileStorageUnavailable() {
    return QStringLiteral(
        "ذخیره‌سازی فایل در دسترس نیست — لطفاً کمی بعد دوباره تلاش "
        "کنید");
}
inline QString smsPermission() { return QStringLiteral("دسترسی خواندن پیامک لازم است"); }
inline QString smsUnsupported() {
    return QStringLiteral("خواندن پیامک فقط روی اندروید پشتیبانی می‌شود");
}
inline QString smsQueryFailed() { return QStringLiteral("خطا در خواندن پیامک‌های دستگاه"); }
inline QString installmentNotDeclared() {
    return QStringLiteral("قسط هنوز اعلام پرداخت نشده — جزئیات پرداخت را ثبت کنید");
}
inline QString notAwaitingConfirmation() { return QStringLiteral("این قسط در وضعیت تأیید فروشنده نیست"); }
// A gateway or service error (HTTP 501 to 504) without a Persian server message.
inline QString serviceUnavailable() { return QStringLiteral("سرویس در دسترس نیست — لطفاً کمی بعد دوباره تلاش کنید"); }

// Texts the HTTP client's error translation and its stages give.
inline QString authenticationFailed() { return QStringLiteral("احراز هویت ناموفق — لطفاً وارد شوید"); }
inline QString dataNotFound() { return QStringLiteral("اطلاعات یافت نشد"); }
inline QString outdatedVersion() {
    return QStringLiteral(
        "نسخهٔ برنامه قدیمی است — لطفاً برنامه را به‌روزرسانی کنید");
}
// The forced-update notice when a 426 answer carries no text of its own.
inline QString outdatedVersionNotice() {
    return QStringLiteral("نسخهٔ برنامه قدیمی است — برای ادامه، لطفاً برنامه را "
                          "به‌روزرسانی "
                          "کنید");
}
inline QString requestTimedOut() { return QStringLiteral("زمان درخواست تمام شد — دوباره تلاش کنید"); }
// A request that writes or pays lost its answer: the server may have done it, so the user is
// told not to repeat it blindly.
inline QString outcomeUnknown() {
    return QStringLiteral("پاسخ سرور نرسید — ممکن است درخواست انجام شده باشد؛ پیش از تکرار، وضعیت را بررسی کنید");
}
// The same when the answer did not come within the request's time limit.
inline QString requestTimedOutOutcomeUnknown() {
    return QStringLiteral("زمان انتظار پاسخ تمام شد — ممکن است درخواست انجام شده باشد؛ پیش از تکرار، وضعیت را بررسی "
                          "کنید");
}
// A payment whose answer was lost, and the server's copy read right after does not show it
// (or could not be read): the server may still be recording it. Pressing again reads the
// server's copy first and asks before anything is sent.
inline QString paymentMayBeRecorded() {
    return QStringLiteral(u"پاسخ سرور نرسید — ممکن است پرداخت ثبت شده باشد. اگر دوباره بفرستید، نخست وضعیت آن "
                          u"از سرور بررسی می\u200Cشود.");
}
// A sale saved again after its earlier push lost its answer, where the server still does
// not hold it and nobody could be asked whether to send it again: nothing was sent.
inline QString saleNotSentAgain() {
    return QStringLiteral(u"پاسخ سرور به ثبت قبلی این تراکنش نرسید و سرور هنوز آن را نشان نمی\u200Cدهد — برای "
                          u"این\u200Cکه دو بار ثبت نشود، دوباره فرستاده نشد.");
}
// What the quit question names of the writes whose answers were lost and whose outcome no
// copy of the server has told yet: "۲ پرداخت قسط", "۱ اعلام پرداخت".
inline QString unknownSales(int count) { return formatPersianInt(count) + QStringLiteral(" فروش"); }
inline QString unknownPayments(int count) { return formatPersianInt(count) + QStringLiteral(" پرداخت قسط"); }
inline QString unknownDeclarations(int count) { return formatPersianInt(count) + QStringLiteral(" اعلام پرداخت"); }
// The server's copy of the sale could not be read before the payment: nothing was sent.
inline QString paymentNotSent() {
    return QStringLiteral(u"پروندهٔ این فروش از سرور خوانده نشد — پرداخت فرستاده نشد؛ دوباره تلاش کنید");
}
inline QString cancelled() { return QStringLiteral("انصراف"); }
// The system's secure store (the keyring) refused or could not be reached: locked, no
// prompt to unlock it, or no keyring service at all.
inline QString secureStorageUnavailable() {
    return QStringLiteral("کلیدهای امن سیستم (کی‌رینگ) قفل است یا در دسترس نیست — آن را باز "
                          "کنید "
                          "و "
                          "دوباره "
                          "تلاش "
                          "کنید");
}
// The connectivity gate's refusal of a write; it reaches callers untranslated.
inline QString noInternet() { return QStringLiteral("اتصال اینترنت برقرار نیست"); }

// Texts of the services' state errors.
inline QString transactionNotFound() { return QStringLiteral("معامله در دستگاه یافت نشد — صفحه را بروز کنید"); }
inline QString installmentNotFound() { return QStringLiteral("قسط یافت نشد"); }
inline QString noActiveAccount() { return QStringLiteral("حساب فعال یافت نشد"); }
inline QString ledgerSyncUnavailable() {
    return QStringLiteral("همگام‌سازی در دسترس نیست — دوباره وارد شوید");
}
inline QString fileUploadFailed() { return QStringLiteral("بارگذاری رسید ناموفق بود — دوباره تلاش کنید"); }
inline QString installmentAmountUnknown() {
    return QStringLiteral(
        "مبلغ قسط از سرور دریافت نشد — همگام‌سازی را انجام دهید");
}
inline QString serverInstallmentNotFound() {
    return QStringLiteral("قسط در سرور یافت نشد — صفحه را بروز کنید و دوباره تلاش کنید");
}
inline QString counterpartyNotFound() { return QStringLiteral("طرف حساب یافت نشد — صفحه را بروز کنید"); }

} // namespace ErrorTexts
