#pragma once

#include "core/utils/number_format.h"

#include <QString>

// The texts of the export and import page and its dialogs.
namespace ExportImportTexts {
inline const QString title = QStringLiteral("خروجی از حساب");

// Cards.
inline const QString backupTitle = QStringLiteral("خروجی از حساب");
inline const QString backupDescription = QStringLiteral("حساب خود را به دستگاه جدید منتقل کنید");
inline const QString backupWarning =
    QStringLiteral("این فایل حاوی اطلاعات مالی حساس است. آن را در جای امنی نگهداری کنید.");
inline const QString backupButton = QStringLiteral("دریافت فایل");
inline const QString restoreTitle = QStringLiteral("وارد کردن حساب");
inline const QString restoreDescription = QStringLiteral("فایل .tessaro را انتخاب کنید");
inline const QString restoreButton = QStringLiteral("انتخاب فایل");
inline const QString csvExportTitle = QStringLiteral("خروجی CSV");
inline const QString csvExportDescription = QStringLiteral(
    "خروجی کامل مخاطبین، تراکنش‌ها و اقساط به فرمت CSV — برای "
    "آنالیز در Excel یا Google Sheets مناسب است.");
inline const QString csvExportButton = QStringLiteral("خروجی CSV");
inline const QString csvImportTitle = QStringLiteral("ورودی CSV");
// The column names are the file's own spelling.
inline const QString csvImportDescription = QStringLiteral(
    "واردسازی فایل CSV مخاطبین برای ادغام با داده‌های موجود. "
    "فرمت: hash_id,display_name,role,...");
inline const QString csvImportButton = QStringLiteral("انتخاب فایل CSV");

// The PIN dialog.
inline const QString pinLabel = QStringLiteral("کد PIN برای رمزنگاری");
inline const QString showPin = QStringLiteral("نمایش رمز");
inline const QString hidePin = QStringLiteral("پنهان کردن رمز");
inline const QString repeatLabel = QStringLiteral("تکرار کد PIN");
inline const QString showRepeat = QStringLiteral("نمایش تکرار رمز");
inline const QString hideRepeat = QStringLiteral("پنهان کردن تکرار رمز");
inline const QString cancel = QStringLiteral("انصراف");
inline const QString ok = QStringLiteral("باشه");
inline const QString pinLength = QStringLiteral("کد PIN باید ۴ یا ۶ رقم باشد");
inline const QString pinMismatch = QStringLiteral("کد PIN با تکرار آن مطابقت ندارد");
inline const QString exportPinMessage = QStringLiteral("یک کد PIN برای رمزنگاری فایل انتخاب کنید");
inline const QString importPinMessage = QStringLiteral("فایل .tessaro را انتخاب کنید");

// The cross-account confirmation.
inline const QString crossTitle = QStringLiteral("وارد کردن از حساب دیگر");
inline const QString crossText =
    QStringLiteral("این پشتیبان از حساب دیگری صادر شده است. هویت حساب فعلی شما (شناسه، تلفن و PIN) حفظ "
                   "می‌شود؛ "
                   "فقط مخاطبین، تراکنش‌ها و اقساط وارد می‌شوند.\n\n"
                   "پس از همگام‌سازی با سرور، خریدارانی که در این فایل هستند ممکن است تراکنش‌ها را فقط "
                   "از "
                   "طریق "
                   "این حساب ببینند، نه حساب قبلی.\n\n"
                   "در نسخه بعدی به هر دو طرف اطلاع داده می‌شود.");
inline const QString crossBuyers = QStringLiteral("خریداران موجود در فایل:");
inline const QString crossContinue = QStringLiteral("متوجه شدم — ادامه وارد کردن");
// The line under the first buyers listed.
inline QString crossMore(int others) {
    return QStringLiteral("… و ") + formatPersianInt(others) + QStringLiteral(" نفر دیگر");
}
// How many buyers the confirmation lists by name.
constexpr int crossBuyersShown = 8;

// Outcomes.
inline const QString saved = QStringLiteral(" ذخیره شد");
inline const QString share = QStringLiteral("اشتراک‌گذاری");
inline const QString backupSubject = QStringLiteral("خروجی حساب Tessaro");
inline const QString serverError = QStringLiteral("خطای سرور — لطفاً دوباره تلاش کنید");
inline const QString invalidFile = QStringLiteral("فایل نامعتبر است");
inline const QString wrongPin = QStringLiteral("کد PIN اشتباه است یا فایل آسیب دیده است");
inline const QString importing = QStringLiteral("در حال وارد کردن...");
inline const QString pushing = QStringLiteral("در حال ارسال به سرور…");
inline const QString importDone = QStringLiteral("وارد کردن داده‌ها کامل شد");
// The restore's message when some transactions could not be sent to the server while the
// account stayed active: they wait as pending for its next sync.
inline QString importNotSent(int count) {
    return QStringLiteral("داده‌ها وارد شد؛ ") + formatPersianInt(count) +
           QStringLiteral(
               " تراکنش به سرور ارسال نشد و بعداً دوباره ارسال می‌شود");
}
// The restore's message when some restored transactions were gone from the database before
// they could be sent (it was emptied meanwhile): they are not restored; those refused by the
// server wait as pending, as above.
inline QString importNotRestored(int missing, int pending) {
    QString text = QStringLiteral("داده‌ها وارد شد، اما ") + formatPersianInt(missing) +
                   QStringLiteral(" تراکنش پیش از ارسال به سرور از این دستگاه پاک شد و بازگردانده نشد");
    if (pending > 0)
        text += QStringLiteral("؛ ") + formatPersianInt(pending) +
                QStringLiteral(" تراکنش دیگر به سرور ارسال نشد و بعداً دوباره ارسال "
                               "می‌شود");
    return text + QStringLiteral(". فایل را دوباره وارد کنید");
}
// Why the active account cannot change now: switching, adding an account, signing out and
// clearing the local data are refused while a restore runs.
inline const QString accountHeld =
    QStringLiteral("وارد کردن حساب در جریان است؛ پس از پایان آن دوباره تلاش کنید");
// A restore whose account stopped being the active one (the server ended its session) after
// it began writing: what it wrote went with the account's data.
inline const QString importStopped = QStringLiteral(
    "وارد کردن حساب نیمه‌کاره ماند، چون این حساب دیگر فعال نیست؛ پس از ورود دوباره، فایل را دوباره وارد کنید");
// The same while it sent the restored transactions: those not sent are lost with it.
inline QString importStoppedSending(int count) {
    return QStringLiteral("این حساب پیش از پایان ارسال دیگر فعال نیست؛ ") + formatPersianInt(count) +
           QStringLiteral(" تراکنش به سرور نرسید. پس از ورود دوباره، فایل را دوباره وارد کنید");
}
// A national id of the backup that this device cannot read, counted.
inline QString nationalIdsUnread(int count) {
    return QStringLiteral("کد ملی ") + formatPersianInt(count) +
           QStringLiteral(" مخاطب در این فایل خوانا نبود؛ آن را دوباره وارد کنید");
}
// Long work: what its bar stands for, its cancel, and what is said once it was cancelled.
inline const QString exportWorking = QStringLiteral("در حال ساخت فایل پشتیبان...");
inline const QString csvWorking = QStringLiteral("در حال ساخت فایل‌های CSV...");
inline const QString cancelWork = QStringLiteral("لغو");
inline const QString exportCancelled = QStringLiteral("ساخت فایل پشتیبان لغو شد");
inline const QString importCancelled = QStringLiteral("وارد کردن حساب لغو شد");
inline const QString csvCancelled = QStringLiteral("خروجی CSV لغو شد");
inline const QString csvSaved = QStringLiteral("۳ فایل CSV ذخیره شد");
inline const QString csvSubject = QStringLiteral("خروجی CSV — Tessaro");
inline const QString csvExportFailed = QStringLiteral("خطا در خروجی CSV: ");
inline const QString csvImportFailed = QStringLiteral("خطا در واردسازی: ");
inline const QString csvTransactions = QStringLiteral(
    "تراکنش‌ها از سرور بارگذاری می‌شوند و قابل واردسازی نیستند.");
inline QString csvImported(int count) { return formatPersianInt(count) + QStringLiteral(" رکورد با موفقیت وارد شد"); }
} // namespace ExportImportTexts
