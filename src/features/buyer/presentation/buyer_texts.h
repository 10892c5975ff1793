/*
 * Holds the Persian interface texts of the buyer's screens as ready-made strings, grouped by
 * screen. Being inline constants, they are one object each for the whole program however many
 * sources include them, and QStringLiteral builds their data at compile time. Some texts state a
 * rule that the code carries out, such as the seven-day window or the unit of an amount, so the
 * two have to change together.
 */
#pragma once

#include <QString>
#include <QStringList>

// The texts of the buyer's shell, home and installment screens.
namespace BuyerTexts {
// Shell.
inline const QString home = QStringLiteral("خانه");
inline const QString sellers = QStringLiteral("فروشندگان");
// U+200C is the zero-width non-joiner: it keeps the plural ending from joining the letter before
// it without showing a space. Written as an escape it stays visible in the source. Dropping it
// changes the shape of the word, and a space in its place would let the line break there.
inline const QString transactions = QStringLiteral(u"تراکنش\u200Cها");
inline const QString credit = QStringLiteral("اعتبار");
inline const QString settings = QStringLiteral("تنظیمات");

// Home.
inline const QString declarePayment = QStringLiteral("ثبت پرداخت");
inline const QString mySellers = QStringLiteral("فروشندگان من");
inline const QString quickTransactions = QStringLiteral(u"تراکنش\u200Cهای سریع");
inline const QString todayInstallment = QStringLiteral("قسط امروز");
inline const QString todaySubtitle = QStringLiteral(u"اقساط و بدهی\u200Cهایی که سررسید آن\u200Cها رسیده یا گذشته است");
inline const QString reminders = QStringLiteral(u"یادآوری\u200Cها");
inline const QString activeNotification = QStringLiteral("اعلان فعال");
inline const QString active = QStringLiteral("فعال");
inline const QString thisMonth = QStringLiteral("این ماه");
inline const QString financialSummary = QStringLiteral("خلاصه وضعیت مالی");
// A dash in place of a wallet figure that is not known, so that it does not read as zero.
inline const QString walletUnknown = QStringLiteral("—");
// The words in brackets mean "today and earlier": the dashboard's priority bucket takes what is
// due before midnight tonight, with no lower limit.
inline const QString priorityInstallments = QStringLiteral(u"قسط\u200Cهای با اولویت بالا (امروز به قبل)");
inline const QString myCreditScore = QStringLiteral("امتیاز اعتباری من");
// Ends in a space because a value follows directly; installmentPrefix and reportSellerPrefix do
// the same.
inline const QString scorePrefix = QStringLiteral("امتیاز: ");
// Says "the next 7 days", as do noUpcoming and installmentsTitle. The number is written into the
// words, while the dashboard's window is computed in Buckets: from tomorrow up to and including
// the seventh day after today.
inline const QString nextSevenDays = QStringLiteral("اقساط ۷ روز آینده");
inline const QString viewAll = QStringLiteral("مشاهده همه");
inline const QString noUpcoming = QStringLiteral("قسطی در ۷ روز آینده ندارید");
inline const QString installmentPrefix = QStringLiteral("قسط ");
inline const QString due = QStringLiteral("سررسید");
inline const QString debtSide = QStringLiteral("بدهکاری");
inline const QString creditSide = QStringLiteral("بستانکاری");
// The four states of an installment as the buyer reads them: unpaid, waiting for the seller's
// approval, confirmed, past due. A payment the buyer has declared belongs to the second until the
// seller confirms it.
inline const QString statusPending = QStringLiteral("پرداخت نشده");
inline const QString statusAwaiting = QStringLiteral("در انتظار تأیید فروشنده");
inline const QString statusPaid = QStringLiteral("تأیید شده");
inline const QString statusOverdue = QStringLiteral("سررسید گذشته");
inline const QString announcePayment = QStringLiteral("اعلام پرداخت");
inline const QString connectionError = QStringLiteral("خطا در اتصال به اینترنت");
inline const QString retry = QStringLiteral("تلاش مجدد");

// Installment screens.
inline const QString installmentsTitle = QStringLiteral("اقساط ۷ روز آینده");
inline const QString sort = QStringLiteral(u"مرتب\u200Cسازی");
inline const QString newestFirst = QStringLiteral("جدیدترین اول");
inline const QString oldestFirst = QStringLiteral(u"قدیمی\u200Cترین اول");
inline const QString dutyTitle = QStringLiteral("اقساط سررسید و معوق");
inline const QString noDuty = QStringLiteral("قسط سررسید یا معوقی وجود ندارد");
// A page of the server's due list whose every row the ledger leaves out, while other pages remain.
inline const QString noDutyOnPage =
    QStringLiteral(u"در این صفحه قسط سررسید یا معوقی نمانده است؛ صفحه\u200Cهای دیگر را ببینید");
inline const QString toman = QStringLiteral("تومان");

// Payment declaration.
inline const QString declarationTitle = QStringLiteral("اعلام پرداخت");
inline const QString paymentType = QStringLiteral("نوع پرداخت");
inline const QString bank = QStringLiteral("بانک");
inline const QString chooseSeller = QStringLiteral("انتخاب فروشنده");
inline const QString loading = QStringLiteral("در حال بارگذاری...");
inline const QString choose = QStringLiteral("انتخاب کنید...");
// The form asks for toman while the declaration carries rials, ten to the toman: 25,000 typed here
// has to leave as 250,000.
inline const QString amountLabel = QStringLiteral("مبلغ (تومان)");
inline const QString referenceLabel = QStringLiteral("شماره مرجع");
inline const QString referenceHint = QStringLiteral("شماره پیگیری (اختیاری)");
inline const QString descriptionLabel = QStringLiteral("توضیحات (اختیاری)");
inline const QString descriptionHint = QStringLiteral("توضیحات تراکنش...");
inline const QString attachment = QStringLiteral("پیوست");
inline const QString chooseInstallment = QStringLiteral("قسط مرتبط را انتخاب کنید");
// Says that loading failed and asks to try again, while noInstallments below means that the list
// was read and is empty. Swapping them would tell a buyer with debts that he has none.
inline const QString installmentsFailed = QStringLiteral("خطای سرور — لطفاً دوباره تلاش کنید");
inline const QString noInstallments = QStringLiteral("قسطی ثبت نشده");
// Tells the buyer that the SMS is paid from his wallet; declarePayment sets "notify_seller" on
// each request, so the notice applies to each declaration.
inline const QString smsCostNotice = QStringLiteral(u"هزینه پیامک از کیف\u200Cپول کسر می\u200Cشود");
inline const QString submitDeclaration = QStringLiteral(u"اعلام + اطلاع\u200Cرسانی به فروشنده");
inline const QString required = QStringLiteral("این فیلد الزامی است");
inline const QString amountPositive = QStringLiteral("مبلغ باید بیشتر از صفر باشد");
inline const QString pickSeller = QStringLiteral("لطفاً فروشنده را انتخاب کنید");
inline const QString pickBank = QStringLiteral("لطفاً بانک را انتخاب کنید");
inline const QString pickInstallment = QStringLiteral("لطفاً قسط مرتبط را انتخاب کنید");
inline const QString declared = QStringLiteral("پرداخت اعلام شد");
// Recording in the ledger and telling the seller are two steps: here the first succeeded and the
// second failed. It must not read as a full failure, or the buyer may record the same payment
// again.
inline const QString recordedNotDeclared = QStringLiteral("پرداخت در دفتر ثبت شد، اما اعلام به فروشنده ناموفق بود");
// The declaration's answer was lost: the server may have sent the seller its SMS (charged to
// the buyer), and cannot be asked, so the same declaration is not sent again from the form.
inline const QString declarationOutcomeUnknown = QStringLiteral(
    u"پاسخ اعلام پرداخت نرسید — ممکن است اعلام ثبت و پیامک آن برای فروشنده فرستاده شده باشد. همین اعلام دوباره "
    u"فرستاده نمی\u200Cشود؛ پیامک\u200Cهای ارسالی و موجودی کیف\u200Cپول را ببینید.");
inline const QString noSellersYet = QStringLiteral(u"هنوز فروشنده\u200Cای ثبت نشده");

// Sellers list and relation deletions.
inline const QString advancedSearch = QStringLiteral("جستجوی پیشرفته");
inline const QString sellerBadge = QStringLiteral("فروشنده");
inline const QString sellerCardSubtitle = QStringLiteral(u"تراکنش\u200Cها و اقساط");
inline const QString deletionRequests = QStringLiteral(u"درخواست\u200Cهای حذف ارتباط");
inline const QString reject = QStringLiteral("رد");
inline const QString approveDeletion = QStringLiteral("تأیید حذف");
inline const QString deletionApproved = QStringLiteral("حذف تأیید شد");
inline const QString deletionRejected = QStringLiteral("درخواست حذف رد شد");

// Seller detail.
inline const QString netLabel = QStringLiteral("خالص (بدهکاری − بستانکاری)");
// The side the net figure's colour shows, read after the figure.
inline const QString netDebtor = QStringLiteral("بدهکار");
inline const QString netCreditor = QStringLiteral("بستانکار");
// The two parts of the net figure: what the buyer has to pay, then what he is to receive. A debt
// of 500 and a claim of 200 give a net of 300, the debtor side; the other way round gives -300,
// the creditor side.
inline const QString myDebt = QStringLiteral("بدهی من (باید بپردازم)");
inline const QString myClaim = QStringLiteral("طلب من (باید دریافت کنم)");
inline const QString chatWithSeller = QStringLiteral("گفتگو با فروشنده");
inline const QString reportToSupport = QStringLiteral("گزارش به پشتیبانی");
inline const QString reportTooltip = QStringLiteral(u"گزارش فروشنده\u200Cای که وضعیت را به\u200Cروز نمی\u200Cکند");
inline const QString tabTransactions = QStringLiteral(u"تراکنش\u200Cها");
inline const QString tabInstallments = QStringLiteral("اقساط");
inline const QString noTransactions = QStringLiteral("هنوز تراکنشی ثبت نشده");
// Why the chat with a seller did not open: each says what failed.
inline const QString cannotChat = QStringLiteral("امکان گفتگو با این فروشنده وجود ندارد");
inline const QString chatSellerUnknown = QStringLiteral(u"این فروشنده هنوز در فهرست فروشندگان شما نیست؛ صفحه را "
                                                        u"به‌روز کنید و دوباره تلاش کنید");
inline const QString chatSellerUnverified = QStringLiteral(u"هویت این فروشنده هنوز تأیید نشده است");
inline const QString cannotOpenChat = QStringLiteral("امکان باز کردن گفتگو نیست");
// Asks the buyer to sign in again, unlike chatSellerUnknown, which asks for a page refresh: the
// advice differs with the cause, so the texts are not interchangeable.
inline const QString chatNoRoom = QStringLiteral(u"اتاق گفتگو با فروشنده ساخته نشد؛ دوباره وارد شوید");
inline const QString chatFailed = QStringLiteral("خطا در باز کردن گفتگو");
inline const QString reviewed = QStringLiteral(u"برای این تراکنش قبلاً نظر ثبت شده است");
inline const QString review = QStringLiteral(u"ثبت نظر درباره طرف معامله با پاسخ به پرسش\u200Cهای این تراکنش");

// Report to support.
inline const QString reportTitle = QStringLiteral("گزارش فروشنده به پشتیبانی");
inline const QString reportIntro = QStringLiteral(
    u"اگر فروشنده وضعیت تراکنش یا اقساط را به\u200Cروز نمی\u200Cکند و به\u200Cخاطر این موضوع مورد انتقاد قرار "
    u"گرفته\u200Cاید، می\u200Cتوانید موضوع را برای تیم پشتیبانی ارسال کنید.");
inline const QString reportSellerPrefix = QStringLiteral("فروشنده: ");
inline const QString reportFieldLabel = QStringLiteral("توضیحات بیشتر (اختیاری)");
inline const QString reportFieldHint = QStringLiteral(u"مثلاً چند وقت است منتظر تأیید پرداخت هستید…");
inline const QString cancel = QStringLiteral("انصراف");
inline const QString sendReport = QStringLiteral("ارسال گزارش");
inline const QString reportSent = QStringLiteral("گزارش شما برای پشتیبانی ارسال شد");
inline const QString viewSupportChat = QStringLiteral("مشاهده گفتگو با پشتیبانی");
inline const QString noActiveAccount = QStringLiteral("حساب فعال یافت نشد");
} // namespace BuyerTexts
