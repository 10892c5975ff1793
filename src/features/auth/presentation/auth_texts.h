/*
 * Holds the Persian wording of the start-up, sign-in and registration pages as QString constants,
 * plus one function that builds a sentence around a version number. Being inline, each constant is
 * one object shared by all sources that include the header. Several are fragments meant to be
 * joined with each other or with a value known at run time, so their leading and trailing blanks
 * are part of the text. One is not for display but for comparison with server answers.
 */
#pragma once

#include <QString>

// The texts of the start-up and sign-in pages.
namespace AuthTexts {

// The name is also written out inside legalClosing, so a change here must be repeated there.
inline const QString appNamePersian = QStringLiteral("تسارو");
inline const QString tagline = QStringLiteral("سامانه اعتبارسنجی ایرانیان");

// Splash status line.
inline const QString splashLoading = QStringLiteral("در حال بارگذاری...");
inline const QString splashCheckingSignIn = QStringLiteral("بررسی ورود...");
// Tells the user that another attempt is under way, so it fits a wait that goes on, not a final
// failure.
inline const QString splashSlowConnection =
    QStringLiteral("اتصال کند است؛ دوباره تلاش می‌کنیم...");
// Asks the user to check the connection, whereas the two synchronisation notices below promise an
// automatic attempt later.
inline const QString splashLaunchFailed = QStringLiteral("اتصال برقرار نشد؛ وضعیت اینترنت را بررسی کنید.");
inline const QString splashSyncing = QStringLiteral("همگام‌سازی با سرور...");
// Says that synchronisation took long and will go on by itself; splashSyncFailed is for a
// connection that was not made at all.
inline const QString splashSyncSlow =
    QStringLiteral("همگام‌سازی طول کشید؛ بعداً خودکار ادامه می‌یابد.");
inline const QString splashSyncFailed =
    QStringLiteral("اتصال برقرار نشد؛ بعداً خودکار تلاش می‌کنیم.");
inline const QString splashCheckingVersion = QStringLiteral("در حال بررسی نسخه...");

// Soft-update dialog.
inline const QString softUpdateTitle = QStringLiteral("نسخه جدید موجود است");
// The version is inserted as given, between two blanks supplied by the surrounding pieces: "1.5.0"
// reads as a word of the sentence, while an empty version leaves two blanks in a row. The sentence
// offers updating now or continuing later, which the labels `update` and `later` answer.
inline QString softUpdateContent(const QString &version) {
    return QStringLiteral("نسخه ") + version +
           QStringLiteral(" آماده دانلود است. می‌توانید الان به‌روزرسانی کنید یا بعداً "
                          "ادامه "
                          "دهید.");
}
inline const QString later = QStringLiteral("بعداً");
inline const QString update = QStringLiteral("به‌روزرسانی");

// Legal notice.
inline const QString terms = QStringLiteral("قوانین و مقررات");
inline const QString privacy = QStringLiteral("سیاست حریم خصوصی");
// Two blanks stand on each side of the dot, so the links need no spacing of their own.
inline const QString linksSeparator = QStringLiteral("  ·  ");
// The legal sentence is split so that the two document names can be separate links. It reads in
// this order: an opening for sign-up or login, terms, legalAnd, privacy, legalClosing. The blanks
// at the joints belong to the fragments; trimming one would run two words together.
inline const QString legalOpeningSignup = QStringLiteral("با ثبت‌نام، ");
inline const QString legalOpeningLogin = QStringLiteral("با ورود، ");
inline const QString legalAnd = QStringLiteral(" و ");
inline const QString legalClosing = QStringLiteral(" تسارو را می‌پذیرید");

// Landing and network-required pages.
inline const QString signUp = QStringLiteral("ثبت‌نام");
inline const QString signIn = QStringLiteral("ورود");
inline const QString networkTitle = QStringLiteral("اتصال اینترنت لازم است");
// States that all operations go through the server, so it must change if some of them ever work
// offline.
inline const QString networkBody = QStringLiteral("در این نسخه همه عملیات از طریق سرور انجام می‌شود. لطفاً اینترنت را "
                                                  "وصل کنید و دوباره تلاش کنید.");
inline const QString retry = QStringLiteral("تلاش مجدد");
inline const QString backToLogin = QStringLiteral("بازگشت به ورود");
inline const QString noInternet = QStringLiteral("خطا در اتصال به اینترنت");

// Login page.
inline const QString loginTitle = QStringLiteral("ورود به حساب");
// For a user adding an account in the opposite role; it says that the same number may be used
// again, so the number check must not contradict it.
inline const QString subtitleSecondAccount = QStringLiteral("برای ساخت حساب دوم (نقش مقابل)، می‌توانید از همین شماره "
                                                            "یا شماره دیگری استفاده کنید");
inline const QString subtitleSignup =
    QStringLiteral("شماره موبایل خود را برای شروع ثبت‌نام وارد کنید");
inline const QString subtitleLogin = QStringLiteral("شماره موبایل خود را وارد کنید");
inline const QString sendCode = QStringLiteral("ارسال کد تأیید");
inline const QString haveAccount = QStringLiteral("حساب دارید؟ ورود");
inline const QString noAccount = QStringLiteral("حساب ندارید؟ ثبت‌نام");
inline const QString invalidPhone = QStringLiteral("شماره موبایل نامعتبر است");
// Like previousCodeValid below, it tells the user to enter the code already received, not to wait
// for a new one.
inline const QString codeAlreadySent = QStringLiteral("کد تأیید قبلاً ارسال شده — همان کد را وارد کنید");

// One-time code page.
inline const QString otpBarTitle = QStringLiteral("کد تأیید");
inline const QString otpTitleSignup = QStringLiteral("تأیید ثبت‌نام");
inline const QString otpTitleLogin = QStringLiteral("تأیید ورود");
inline const QString otpSubtitleSignup =
    QStringLiteral("پس از کد، نقش و اطلاعات هویتی را تکمیل می‌کنید");
inline const QString otpSubtitleLogin =
    QStringLiteral("پس از کد، به حساب فعلی خود وارد می‌شوید");
// The phone number goes between this opening and otpSentClosing, each of which brings the blank on
// its side.
inline const QString otpSentOpening = QStringLiteral("کد ارسال‌شده به شماره ");
inline const QString otpSentClosing = QStringLiteral(" ارسال شد");
// Ends in a blank because the remaining time follows it.
inline const QString resendIn = QStringLiteral("ارسال مجدد تا ");
inline const QString resend = QStringLiteral("ارسال مجدد کد");
inline const QString verify = QStringLiteral("تأیید");
inline const QString wrongNumber = QStringLiteral("شماره را اشتباه وارد کردم");
inline const QString signupStartFailed =
    QStringLiteral("خطا در شروع ثبت‌نام — دوباره تلاش کنید");
inline const QString loginFailed = QStringLiteral("ورود ناموفق — دوباره تلاش کنید");
// Sends the user to support, whereas the two failures above invite another attempt.
inline const QString roleError = QStringLiteral("خطا در نقش کاربری — با پشتیبانی تماس بگیرید");
inline const QString newCodeSent = QStringLiteral("کد جدید ارسال شد");
inline const QString previousCodeValid = QStringLiteral("کد قبلی هنوز معتبر است — همان کد را وارد کنید");
inline const QString defaultUserName = QStringLiteral("کاربر");

// Role selection.
inline const QString roleTitle = QStringLiteral("نقش خود را انتخاب کنید");
inline const QString backToPrevious = QStringLiteral("بازگشت به مرحله قبل");
inline const QString roleLead = QStringLiteral("برای شروع نقش خود را انتخاب کنید");
inline const QString sellerTitle = QStringLiteral("فروشنده");
inline const QString sellerSubtitle =
    QStringLiteral("اطلاعات خرید مشتریانم را مدیریت می‌کنم");
inline const QString buyerTitle = QStringLiteral("خریدار");
inline const QString buyerSubtitle =
    QStringLiteral("امتیاز اعتباری خود را پیگیری می‌کنم");
inline const QString confirmAndContinue = QStringLiteral("تأیید و ادامه");

// Profile setup.
inline const QString profileTitle = QStringLiteral("تکمیل پروفایل");
// The long form, which asks the user to request a new code; registrationExpiredSnack is the short
// one and asks for the code to be entered again.
inline const QString sessionExpiredNotice = QStringLiteral("جلسه ثبت‌نام منقضی شده است. برای ادامه، کد تأیید را "
                                                           "دوباره دریافت کنید.");
inline const QString resendVerificationCode = QStringLiteral("ارسال مجدد کد تأیید");
inline const QString nationalIdLabel = QStringLiteral("کد ملی");
// Ten Persian digits with two leading zeros, which shows that zeros at the front belong to the
// number and must be typed.
inline const QString nationalIdHint = QStringLiteral("۰۰۱۲۳۴۵۶۷۸");
inline const QString birthDateLabel = QStringLiteral("تاریخ تولد (شمسی)");
inline const QString birthDateHint = QStringLiteral("انتخاب تاریخ تولد");
inline const QString identityCheck = QStringLiteral("احراز هویت (شاهکار + استعلام هویتی)");
inline const QString identityChecking = QStringLiteral("در حال احراز هویت...");
// The limit of 3 inquiries in 5 hours is fixed wording here, not computed, so it must be edited by
// hand if the allowance changes.
inline const QString inquiryNote = QStringLiteral(
    "استعلام ثبت‌نام رایگان است — حداکثر ۳ بار در هر ۵ ساعت");
inline const QString identitySection = QStringLiteral("استعلام هویتی");
inline const QString identityFailed = QStringLiteral("خطا در دریافت اطلاعات هویتی");
inline const QString identityRequired = QStringLiteral("بدون استعلام هویتی موفق نمی‌توانید ثبت‌نام را کامل کنید. "
                                                       "دوباره تلاش کنید.");
// Ends in a blank because the father's name follows it.
inline const QString childOf = QStringLiteral("فرزند ");
// A check whose answer was lost: the server may have run it (and counted it among the allowed
// ones), and it cannot be asked, so the same check is not sent again from the page.
inline const QString checkOutcomeUnknown = QStringLiteral(
    u"پاسخ این استعلام نرسید — ممکن است انجام شده باشد؛ همین استعلام دوباره از این صفحه ارسال نمی\u200Cشود.");
inline const QString matchSection = QStringLiteral("استعلام تطابق کد ملی و شماره همراه");
inline const QString matched = QStringLiteral("مطابقت دارد");
inline const QString notMatched = QStringLiteral("عدم انطباق اطلاعات وارد شده");
// Explains why a mismatch stops the registration: the number must belong to the user. notMatched
// above just names the result.
inline const QString ownNumberRequired = QStringLiteral("برای ثبت‌نام باید از شماره موبایل متعلق به خودتان استفاده "
                                                        "کنید — تا تأیید شاکار ادامه ممکن نیست");
inline const QString save = QStringLiteral("ذخیره");
inline const QString fieldRequired = QStringLiteral("این فیلد الزامی است");
inline const QString nationalIdInvalid = QStringLiteral("کد ملی معتبر نیست");
// The example has Persian digits, slashes and a month and day without leading zeros.
inline const QString birthDateFormat = QStringLiteral("فرمت تاریخ: ۱۳۷۱/۱/۱");
// The server's spelling, compared with its answers: it stays as the server writes it.
inline const QString registrationExpiredMarker = QStringLiteral("جلسه ثبتنام منقضی");
// Spelled with a zero-width non-joiner that the marker above lacks, so this text does not contain
// the marker, and neither can stand in for the other.
inline const QString registrationExpiredSnack = QStringLiteral(
    "جلسه ثبت‌نام منقضی شده — کد تأیید را دوباره وارد کنید");

} // namespace AuthTexts
