/*
 * Fixed Persian wording and a few colours for one feature, kept together so that its page, its
 * result cards and its saved document draw on the same words. Many entries are fragments rather
 * than sentences: a prefix ends with a space, a suffix or unit begins with one, and the caller
 * joins them around a number or a name. Those spaces are therefore part of the text. The strings
 * are inline constants, so all the sources that include them share one object for each, and
 * QStringLiteral lays out the characters at compile time.
 */
#pragma once

#include <QRgb>
#include <QString>

// The advanced inquiry page's and its result document's texts and colours.
namespace AdvancedInquiryTexts {

// ---- the page
inline const QString title = QStringLiteral("استعلام تکمیلی اعتباری");
inline const QString pdfTooltip = QStringLiteral("دانلود PDF");
inline const QString manualBanner = QStringLiteral("استعلام با کد ملی دستی");
inline const QString contactBanner = QStringLiteral("استعلام تکمیلی");
inline const QString nationalIdLabel = QStringLiteral("کد ملی صاحب استعلام");
// Ten digits, the length that AdvancedInquiryFormState::nationalIdIsValid() asks for when a chosen
// kind needs the id.
inline const QString nationalIdHint = QStringLiteral("۰۰۱۲۳۴۵۶۷۸");
inline const QString nationalIdAccessibleHint = QStringLiteral("کد ملی ده رقمی را وارد کنید");
inline const QString nationalIdHelperManual = QStringLiteral("برای خریدار، وارد کردن دستی کد ملی الزامی است.");
// The automatic filling promised here is done by AdvancedInquiryForm::start(), and only outside
// manual mode with a non-empty contact hash.
inline const QString nationalIdHelper = QStringLiteral(
    "برای استعلام‌های هویتی الزامی است؛ اگر ذخیره شده باشد خودکار "
    "تکمیل می‌شود.");
// Joins a count to an amount: it opens with a space to follow the number of chosen kinds and
// closes with a colon and a space before the estimate.
inline const QString costChosenSuffix = QStringLiteral(" استعلام انتخاب شده — هزینه تخمینی: ");
// Besides pointing to the prices, this tells the user that only successful inquiries are deducted,
// so a change of wording changes a statement about charging.
inline const QString costNone = QStringLiteral("هزینه هر نوع استعلام در زیر مشخص است — فقط موارد موفق کسر "
                                               "می‌شوند");
inline const QString chooseHeading = QStringLiteral("انتخاب نوع استعلام");
// Matches the rule in canRun(), which refuses an empty choice.
inline const QString runNone = QStringLiteral("حداقل یک نوع استعلام انتخاب کنید");
// Opens a bracket that runSuffix closes, so the two have to change together.
inline const QString runPrefix = QStringLiteral("استعلام (");
inline const QString runSuffix = QStringLiteral(")");
inline const QString resultsHeading = QStringLiteral("نتایج استعلام");
inline const QString totalPrefix = QStringLiteral("مجموع هزینه: ");
// Stands for a failure at either stage, drawing the document or saving it; a cancelled save dialog
// gives no message at all.
inline const QString pdfFailed = QStringLiteral("خطا در تولید PDF");
// The document was written: its path follows in the message.
inline const QString pdfSavedPrefix = QStringLiteral("فایل PDF ذخیره شد: ");
inline const QString empty = QStringLiteral("—");
// A run whose answer was lost (the connection closed, or it took longer than its limit):
// the server may have run it and charged for it, so the same run is not offered again.
inline const QString timedOutOutcomeUnknown =
    QStringLiteral("زمان انتظار پاسخ استعلام تمام شد — ممکن است انجام شده و هزینه‌اش از کیف‌پول کسر شده باشد. پیش "
                   "از تکرار، "
                   "موجودی و تاریخچهٔ کیف‌پول را ببینید؛ همین استعلام دوباره از این صفحه ارسال "
                   "نمی‌شود.");
// failureMessage() uses this for an unknown outcome that is neither a send nor a receive time-out;
// those two take the text above. Both promise that the same inquiry is not sent again from the
// page, which holds because the form records the run in lostRuns and canRun() checks that list.
inline const QString outcomeUnknown = QStringLiteral("پاسخ استعلام نرسید — ممکن است انجام شده و هزینه‌اش از "
                                                     "کیف‌پول کسر شده باشد. پیش از تکرار، "
                                                     "موجودی "
                                                     "و تاریخچهٔ کیف‌پول را ببینید؛ همین استعلام دوباره از این صفحه "
                                                     "ارسال "
                                                     "نمی‌شود.");

// ---- inputs under a ticked kind
inline const QString company = QStringLiteral("حقوقی (شرکت)");
inline const QString chequeId = QStringLiteral("شناسه چک صیادی");
inline const QString chequeIdHint = QStringLiteral("111110010007700");
// The form only trims this value and does not reduce it to digits, so letters such as the BL in
// the hint reach the server.
inline const QString trackingCode = QStringLiteral("کد پیگیری مجوز");
inline const QString trackingCodeHint = QStringLiteral("BL123456");
// Required for ibanMatch only; ibanMatchPro runs with the IBAN alone. The form trims it and
// normalises its digits but does not check that it is a real date.
inline const QString birthDate = QStringLiteral("تاریخ تولد");
inline const QString birthDateHint = QStringLiteral("1371/1/1");
// The form upper-cases the value, so "ir06…" is sent as "IR06…". The hint has the full Iranian
// length, IR and 24 digits, but canRun() checks only that the field is not blank.
inline const QString iban = QStringLiteral("شماره شبا");
inline const QString ibanHint = QStringLiteral("IR062960000000100324200001");
inline const QString domain = QStringLiteral("دامنه");
inline const QString domainHint = QStringLiteral("example.ir");
inline const QString taxCode = QStringLiteral("شماره پیگیری");
inline const QString taxCodeHint = QStringLiteral("14007650912");
// One field serves three kinds, bankCardInfo, cardInfo and cardToIban, so a number typed once is
// sent with each of them that is ticked.
inline const QString cardNumber = QStringLiteral("شماره کارت");
inline const QString cardNumberHint = QStringLiteral("6037990000000000");

// ---- result rows (the page's cards and the document)
inline const QString bouncedCount = QStringLiteral("تعداد چک برگشتی");
// Follows the number directly, the leading space being the only gap: "۳" gives "۳ عدد".
inline const QString countUnit = QStringLiteral(" عدد");
inline const QString sumAmount = QStringLiteral("جمع مبلغ چک‌ها");
inline const QString sumBouncedAmount = QStringLiteral("جمع مبلغ برگشتی");
// Belongs after an amount already divided by ten: 1500000 rials is shown as 150000 with this unit.
inline const QString toman = QStringLiteral(" تومان");
inline const QString name = QStringLiteral("نام");
inline const QString nationalCode = QStringLiteral("کد ملی");
inline const QString legalId = QStringLiteral("شناسه حقوقی");
inline const QString bouncedList = QStringLiteral("لیست چک‌های برگشتی");
// Ends with a space because a number follows, as in "چک ۱", the title of one bounced cheque.
inline const QString cheque = QStringLiteral("چک ");
inline const QString chequeIdRow = QStringLiteral("شناسه چک");
inline const QString accountNumber = QStringLiteral("شماره حساب");
inline const QString amount = QStringLiteral("مبلغ");
inline const QString bouncedAmount = QStringLiteral("مبلغ برگشتی");
inline const QString chequeDate = QStringLiteral("تاریخ چک");
inline const QString backDate = QStringLiteral("تاریخ برگشت");
inline const QString dishonorReason = QStringLiteral("علت برگشت");
inline const QString branch = QStringLiteral("شعبه");
inline const QString dishonoringBranch = QStringLiteral("شعبه برگشت‌کننده");
inline const QString chequeColor = QStringLiteral("رنگ چک");
inline const QString colorCode = QStringLiteral("کد رنگ");
inline const QString issuer = QStringLiteral("صادرکننده");
inline const QString issuedDate = QStringLiteral("تاریخ صدور");
inline const QString expirationDate = QStringLiteral("تاریخ انقضا");
inline const QString chequeType = QStringLiteral("نوع چک");
inline const QString series = QStringLiteral("سری");
inline const QString serial = QStringLiteral("سریال");
inline const QString branchCode = QStringLiteral("کد شعبه");
inline const QString licenseTitle = QStringLiteral("عنوان مجوز");
inline const QString fullName = QStringLiteral("نام کامل");
inline const QString fatherName = QStringLiteral("نام پدر");
inline const QString phone = QStringLiteral("شماره تماس");
inline const QString province = QStringLiteral("استان");
inline const QString city = QStringLiteral("شهر");
inline const QString matchResult = QStringLiteral("نتیجه تطبیق");
inline const QString matchResultPro = QStringLiteral("نتیجه تطبیق پرو");
inline const QString matched = QStringLiteral("مطابق است");
inline const QString notMatched = QStringLiteral("مطابق نیست");
// Same wording as the input's label, but a separate constant, so a result row can be reworded
// without touching the form.
inline const QString domainRow = QStringLiteral("دامنه");
inline const QString titleRow = QStringLiteral("عنوان");
inline const QString star = QStringLiteral("ستاره");
inline const QString addDate = QStringLiteral("تاریخ افزودن");
inline const QString economicCode = QStringLiteral("کد اقتصادی");
inline const QString registrationStatus = QStringLiteral("وضعیت ثبت");
inline const QString registrationStep = QStringLiteral("مرحله ثبت");
inline const QString noRecords = QStringLiteral("رکوردی پیدا نشد");
inline const QString owner = QStringLiteral("نام مالک");
inline const QString shaba = QStringLiteral("شبا");
inline const QString cardOwner = QStringLiteral("نام مالک کارت");
inline const QString bankName = QStringLiteral("نام بانک");
inline const QString activeLoansCount = QStringLiteral("تعداد تسهیلات فعال");
inline const QString loansUnit = QStringLiteral(" مورد");
inline const QString totalLoans = QStringLiteral("کل تسهیلات");
inline const QString totalDebt = QStringLiteral("بدهی کل");
inline const QString pastExpired = QStringLiteral("معوق گذشته");
inline const QString suspicious = QStringLiteral("مشکوک‌الوصول");
inline const QString dishonored = QStringLiteral("برگشتی");

// ---- the document only
inline const QString failed = QStringLiteral("خطا");
inline const QString failedWithoutText = QStringLiteral("ناموفق");
inline const QString inToman = QStringLiteral(" (تومان)");
// The document's rows are flat label and value pairs without the cards' boxed groups, so the label
// itself has to say which cheque it belongs to: "چک ۱" with this suffix reads "چک ۱ — شناسه".
inline const QString identifierSuffix = QStringLiteral(" — شناسه");
inline const QString amountSuffix = QStringLiteral(" — مبلغ");
inline const QString dateSuffix = QStringLiteral(" — تاریخ");
inline const QString reasonSuffix = QStringLiteral(" — علت");
inline const QString provinceCity = QStringLiteral("استان / شهر");
// The document puts province and city in one row, where the cards have a label for each.
inline const QString provinceCitySeparator = QStringLiteral(" / ");
// Takes a number and then one of the suffixes below, as in "رکورد ۲ — نام".
inline const QString record = QStringLiteral("رکورد ");
inline const QString nameSuffix = QStringLiteral(" — نام");
inline const QString economicCodeSuffix = QStringLiteral(" — کد اقتصادی");
inline const QString statusSuffix = QStringLiteral(" — وضعیت ثبت");
inline const QString stepSuffix = QStringLiteral(" — مرحله ثبت");
inline const QString loansCount = QStringLiteral("تعداد تسهیلات");
inline const QString overdue = QStringLiteral("معوق");
// Used only when there is a contact name; without one the title stands alone and must not end in a
// dash.
inline const QString titleSeparator = QStringLiteral(" — ");
// Carries no extension: with fileNameManual the full name becomes "advanced_inquiry_manual.pdf".
inline const QString fileNamePrefix = QStringLiteral("advanced_inquiry_");
inline const QString fileNameManual = QStringLiteral("manual");
// The title block: when, about whom and by whom the document was issued.
inline const QString documentDate = QStringLiteral("تاریخ صدور: ");
// Sits between the date and the time on one line, hence a space at both ends.
inline const QString documentTime = QStringLiteral(" ساعت ");
// The line that starts with this is left out when no national id was used.
inline const QString documentNationalId = QStringLiteral("کد ملی: ");
inline const QString documentIssuer = QStringLiteral("صادرکننده: ");
// The issuer when the account's name is not known.
inline const QString documentIssuerFallback = QStringLiteral("تسارو");

// QRgb is laid out as 0xAARRGGBB; the leading FF makes the colour opaque, and dropping it would
// give a fully transparent one.
constexpr QRgb kBrand = 0xFF0047AB;
constexpr QRgb kAmber = 0xFFF59E0B;
// Not the same green as CreditTexts::kGreen (0xFF27AE60), although the red and the amber of the
// two namespaces are equal.
constexpr QRgb kGreen = 0xFF22C55E;
constexpr QRgb kRed = 0xFFE74C3C;

} // namespace AdvancedInquiryTexts
