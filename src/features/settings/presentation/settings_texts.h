/*
 * Gathers the Persian wording shown to the user, so screens and dialogs that name the same
 * constant change together. Fixed texts are inline variables, which gives the program one object
 * per text however many sources include the header. Texts built from numbers or from an import's
 * outcome are functions that get their data from the caller. Nothing here needs a call order.
 * Digits inside the literals are typed in Persian by hand, and many words hold a zero-width
 * non-joiner that an edit must keep.
 */
#pragma once

#include <QString>

// Declaring the two structs is enough because the functions below take them by const reference;
// sources that just need a label are spared the import's headers.
struct UserDossierImportResult;
struct UserDossierSkip;

// The texts of the settings page and of the pages and dialogs it opens.
namespace SettingsTexts {
inline const QString title = QStringLiteral("تنظیمات");
// The version number is part of the literal and is typed again in aboutVersion, so both have to
// change together or the page and the about dialog will disagree.
inline const QString versionLine = QStringLiteral("نسخه برنامه: ۱.۲.۰  |  Tessaro");

// Sections.
inline const QString sectionAccount = QStringLiteral("حساب کاربری");
inline const QString sectionSecurity = QStringLiteral("امنیت");
inline const QString sectionData = QStringLiteral("داده‌ها");
inline const QString sectionSupport = QStringLiteral("پشتیبانی");
inline const QString sectionInfo = QStringLiteral("اطلاعات");
inline const QString sectionMyAccounts = QStringLiteral("حساب‌های من");
inline const QString sectionPrivacy = QStringLiteral("حریم خصوصی");

// Rows.
inline const QString displayName = QStringLiteral("نام نمایشی");
inline const QString wallet = QStringLiteral("کیف‌پول");
inline const QString notifications = QStringLiteral("تنظیمات اعلان");
inline const QString smsLogs = QStringLiteral("سوابق پیامک");
inline const QString products = QStringLiteral("لیست کالاها");
inline const QString bots = QStringLiteral("اتصال ربات‌ها");
inline const QString dossierImport = QStringLiteral("درون‌ریزی پرونده داده");
inline const QString setPin = QStringLiteral("تنظیم کد PIN");
// Serves as both the title and the red button of PinRemoveDialog, so it must read as an action as
// well as a heading.
inline const QString removePin = QStringLiteral("حذف کد PIN");
inline const QString biometric = QStringLiteral("ورود با اثر انگشت");
inline const QString biometricSubtitle = QStringLiteral("ورود با اثر انگشت یا تشخیص چهره");
inline const QString offlineQueue = QStringLiteral("صف درخواست‌های آفلاین");
inline const QString inQueue = QStringLiteral("در صف ارسال");
inline const QString exportRow = QStringLiteral("خروجی از حساب");
inline const QString soon = QStringLiteral("به‌زودی");
inline const QString clearData = QStringLiteral("پاک کردن داده‌های محلی");
inline const QString support = QStringLiteral("پشتیبانی آنلاین");
inline const QString supportSubtitle = QStringLiteral("ارسال پیام به تیم پشتیبانی");
inline const QString update = QStringLiteral("بررسی به‌روزرسانی");
inline const QString updateSubtitle = QStringLiteral("بررسی نسخه جدید نرم‌افزار");
inline const QString share = QStringLiteral("معرفی به دیگران");
inline const QString shareSubtitle =
    QStringLiteral("ارسال لینک نصب از فروشگاه (مثلاً کافه‌بازار)");
inline const QString mobileApp = QStringLiteral("اپلیکیشن موبایل");
inline const QString mobileAppSubtitle = QStringLiteral("دانلود نسخه اندروید یا iOS");
inline const QString about = QStringLiteral("درباره تسارو");
inline const QString terms = QStringLiteral("قوانین و مقررات");
inline const QString privacy = QStringLiteral("سیاست حریم خصوصی");
inline const QString creditPolicy = QStringLiteral("قوانین امتیاز اعتباری");
inline const QString signOut = QStringLiteral("خروج از حساب");
inline const QString deleteAll = QStringLiteral("حذف همه داده‌ها");

// Messages of the rows.
inline const QString exportSoon = QStringLiteral("خروجی به‌زودی فعال می‌شود");
// The compiler joins the pieces with nothing between them, so each piece but the last ends in its
// own space; dropping one would run two words together. The same holds for the other sentences
// split this way below.
inline const QString clearDataMessage = QStringLiteral("تمام اطلاعات محلی پاک خواهند شد. این عملیات "
                                                       "برگشت‌ناپذیر است. ادامه "
                                                       "می‌دهید؟");
inline const QString cleared = QStringLiteral("داده‌های محلی پاک شدند");
inline const QString cancel = QStringLiteral("انصراف");
inline const QString yes = QStringLiteral("بله");

// Greeting and accounts.
inline const QString greeting = QStringLiteral("سلام 👋");
inline const QString defaultName = QStringLiteral("کاربر");
inline const QString defaultRole = QStringLiteral("تسارو");
inline const QString seller = QStringLiteral("فروشنده");
inline const QString buyer = QStringLiteral("خریدار");
inline const QString notRegistered = QStringLiteral("ثبت نشده");
inline const QString active = QStringLiteral("فعال");
inline const QString signedOut = QStringLiteral("خروج شده");
// Signed in, but the other role is the one in use.
inline const QString signedIn = QStringLiteral("وارد شده");
inline const QString manage = QStringLiteral("مدیریت");
inline const QString createSeller = QStringLiteral("ساخت حساب فروشنده");
inline const QString createBuyer = QStringLiteral("ساخت حساب خریدار");

// Account deletion.
inline const QString deleteTitle = QStringLiteral("حذف کامل حساب");
// Tells the user what goes and what stays: the account leaves the server and sign-in ends, while
// the other parties keep the history of their deals. If deletion ever removes more or less, this
// promise has to change with it.
inline const QString deleteMessage = QStringLiteral(
    "این عمل غیرقابل بازگشت است. حساب شما از سرور حذف می‌شود و دیگر "
    "نمی‌توانید "
    "وارد "
    "شوید. "
    "طرف‌های مقابل فقط "
    "تاریخچه معاملات را می‌بینند و مطلع می‌شوند که این کاربر دیگر "
    "وجود "
    "ندارد.");
inline const QString deleteSureTitle = QStringLiteral("آیا کاملاً مطمئن هستید؟");
// Calls itself the last confirmation, so it belongs to the second question and no further one may
// follow it.
inline const QString deleteSureMessage = QStringLiteral("این آخرین تأیید است.");
inline const QString deleteConfirm = QStringLiteral("بله، حذف کن");
inline const QString deleteFailed = QStringLiteral("حذف حساب ناموفق بود. دوباره تلاش کنید.");

// Display name.
inline const QString nameHint = QStringLiteral("مثلاً علی محمدی");
inline const QString save = QStringLiteral("ذخیره");
inline const QString nameSaved = QStringLiteral("نام ذخیره شد");
inline const QString nameFailed = QStringLiteral("خطا در ذخیره نام");

// Sign-out.
inline const QString signOutMessage = QStringLiteral("از حساب کاربری خارج می‌شوید؟");

// PIN and biometrics.
inline const QString pinChanged = QStringLiteral("کد PIN با موفقیت تغییر یافت");
// The first PIN of the account: nothing was changed, a lock was set.
inline const QString pinSet = QStringLiteral("کد PIN تنظیم شد؛ از این پس برنامه با آن قفل می‌شود");
inline const QString newPin = QStringLiteral("کد PIN جدید");
inline const QString repeatPin = QStringLiteral("تکرار کد PIN");
inline const QString currentPin = QStringLiteral("کد PIN فعلی");
// Each show and hide pair names what the next press of the eye button does, not the present state:
// a masked field offers the show text, and after one press the hide text takes its place.
inline const QString showNewPin = QStringLiteral("نمایش رمز جدید");
inline const QString hideNewPin = QStringLiteral("پنهان کردن رمز جدید");
inline const QString showRepeat = QStringLiteral("نمایش تکرار رمز");
inline const QString hideRepeat = QStringLiteral("پنهان کردن تکرار رمز");
inline const QString showPin = QStringLiteral("نمایش رمز");
inline const QString hidePin = QStringLiteral("پنهان کردن رمز");
// Two lengths are allowed, not a range: 4 and 6 digits meet the rule, while 5 digits break it
// although they are fewer than the 6 that pinEntryField passes to its formatter.
inline const QString pinLength = QStringLiteral("کد PIN باید ۴ یا ۶ رقم باشد");
inline const QString pinMismatch = QStringLiteral("کد PIN با تکرار آن مطابقت ندارد");
inline const QString pinWrong = QStringLiteral("کد PIN اشتباه است");
// Names both effects because fingerprint sign-in rests on the PIN, as biometricNeedsPin also tells
// the user: without a PIN neither stays on.
inline const QString removePinMessage = QStringLiteral("با حذف کد PIN، قفل برنامه و ورود با اثر انگشت "
                                                       "غیرفعال می‌شود. ادامه "
                                                       "می‌دهید؟");
inline const QString lockDisabled = QStringLiteral("قفل برنامه غیرفعال شد");
inline const QString biometricNeedsPin = QStringLiteral("ابتدا کد PIN را در تنظیمات امنیت تنظیم کنید");
inline const QString biometricUnavailable = QStringLiteral("احراز هویت بیومتریک روی این دستگاه در دسترس نیست");
inline const QString biometricReason = QStringLiteral("فعال‌سازی ورود با اثر انگشت");
// After too many wrong entries, how long until the next one is checked.
QString pinWait(qint64 seconds);

// About and web site.
inline const QString aboutTagline = QStringLiteral("تسارو، پلتفرم هوشمند مدیریت اعتبار و اقساط");
inline const QString aboutVersion = QStringLiteral("نسخه برنامه: ۱.۲.۰");
inline const QString aboutTrust = QStringLiteral("این سامانه دارای مجوز نماد اعتماد الکترونیکی (اینماد) است.");
// Ends in a colon and a space because the domain stands next to it in a label of its own, placed
// there by showAboutDialog.
inline const QString aboutSite = QStringLiteral("نشانی وب‌سایت: ");
// The year is part of the text and does not follow the clock.
inline const QString aboutRights = QStringLiteral("© ۱۴۰۵ Tessaro. تمامی حقوق محفوظ است.");
inline const QString close = QStringLiteral("بستن");
inline const QString viewLicence = QStringLiteral("مشاهده مجوز اینماد");
inline const QString siteFailed =
    QStringLiteral("باز کردن وب‌سایت ناموفق بود. دوباره تلاش کنید.");

// Dossier import.
inline const QString signInFirst = QStringLiteral("ابتدا وارد حساب شوید");
inline const QString dossierType =
    QStringLiteral("فقط فایل‌های .tessaro.json یا .json پذیرفته می‌شود");
inline const QString readFailed = QStringLiteral("خواندن فایل ناموفق بود");
// Both counts are plain ints, so swapped arguments would compile unnoticed: transactions come
// first, then installments.
QString imported(int transactions, int installments);
// Why a record of the dossier was left out.
inline const QString skippedNotARecord = QStringLiteral("ساختار ردیف نامعتبر است");
// The reasons carry no full stop and no row number, because skippedRecord puts them after its own
// colon and names the row itself.
inline const QString skippedNoLocalId = QStringLiteral("شناسه تراکنش ندارد");
inline const QString skippedNoCounterparty = QStringLiteral("طرف حساب مشخص نیست");
inline const QString skippedInstallmentNotARecord = QStringLiteral("ساختار قسط نامعتبر است");
inline const QString skippedInstallmentNoNumber = QStringLiteral("شماره قسط ندارد");
// "ردیف ۴، تراکنش ۳ وارد نشد: <reason>" or "قسط ۲ از ردیف ۴، تراکنش ۳ وارد نشد: <reason>".
QString skippedRecord(const UserDossierSkip &skip);
// The import's message: what was written, then one line per record left out.
QString importReport(const UserDossierImportResult &result);
} // namespace SettingsTexts
