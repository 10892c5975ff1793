/*
 * Gathers the Persian wording in shared constants, so that the widgets refer to a name instead of
 * repeating a text. Being inline variables, they are one object each across the program, and the
 * header can be included in many source files. Some are whole sentences, others are pieces that a
 * caller joins with a number or an amount, so their edge spaces and markers matter. Several texts
 * state the rate of 1,000 toman to 1 tolan, which WalletTxRow also uses as a divisor; they have to
 * change together.
 */
#pragma once

#include <QString>

// The texts of the wallet, its history, the charge result and the Tolan page.
namespace WalletTexts {
// Wallet screen.
inline const QString walletTitle = QStringLiteral("کیف‌پول");
inline const QString refreshBalance = QStringLiteral("به‌روزرسانی موجودی کیف‌پول");
inline const QString connectionError = QStringLiteral("خطا در اتصال به اینترنت");
// On the history screen's error page this button is the whole content; no error text stands beside
// it.
inline const QString retry = QStringLiteral("تلاش مجدد");
inline const QString historyTitle = QStringLiteral("تاریخچه تراکنش‌ها");
inline const QString viewAllTransactions = QStringLiteral("مشاهده همه تراکنش‌ها");
// Has no leading space: the history screen adds one between the count and this word. Persian keeps
// the noun singular after a number, so 1 and 45 take the same form.
inline const QString transactionWord = QStringLiteral("تراکنش");
inline const QString noTransactions = QStringLiteral("تراکنشی یافت نشد");
inline const QString balanceCaption = QStringLiteral("موجودی کیف‌پول");
// The unit alone, which the tile look of WalletTxRow sets below the amount.
inline const QString tolan = QStringLiteral("تولان");
// Its first half repeats tolanRate, so a change of the rate has to be made in both.
inline const QString tolanLink = QStringLiteral("هر ۱٬۰۰۰ تومان = ۱ تولان · تولان چیست؟");
inline const QString lowBalance = QStringLiteral("موجودی کم — شارژ کنید");
inline const QString pricingTitle = QStringLiteral("تعرفه خدمات");
inline const QString pricingFailed = QStringLiteral("دریافت تعرفه‌ها ناموفق بود");
inline const QString pricingEmpty = QStringLiteral("تعرفه‌ای یافت نشد");
inline const QString chargeWallet = QStringLiteral("شارژ کیف‌پول");
inline const QString chargeBusy = QStringLiteral("در حال انتقال…");
inline const QString chargeFailed = QStringLiteral("شروع پرداخت ناموفق بود");
inline const QString paymentPageFailed = QStringLiteral("باز کردن درگاه پرداخت ممکن نشد");
// What a paid action took from the wallet.
inline const QString costPrefix = QStringLiteral("هزینه: ");
// %1 marks the place of the amount, to be filled with QString::arg; a new wording must keep it.
// The sentence names no unit, so the amount has to bring its own.
inline const QString chargedForFailure =
    QStringLiteral("با وجود پاسخ ناموفق، %1 از کیف‌پول کسر شد");
// Says only that the payment page is open. The payment is still to be made in the browser, and the
// balance follows after it.
inline const QString paymentPageOpened =
    QStringLiteral("درگاه پرداخت در مرورگر باز شد؛ پس از پرداخت، موجودی کیف‌پول به‌روز می‌شود.");
// Charge dialog.
inline const QString chargeAmount = QStringLiteral("مبلغ شارژ");
inline const QString tolanRate = QStringLiteral("هر ۱٬۰۰۰ تومان = ۱ تولان");
// The amount goes between this and youReceiveSuffix. The spaces are inside the two pieces, so the
// caller adds none: for 50,000 toman, 50 tolan would stand between them.
inline const QString youReceivePrefix = QStringLiteral("با این مبلغ ");
inline const QString youReceiveSuffix = QStringLiteral(" دریافت می‌کنید");
inline const QString customAmountHint = QStringLiteral(
    "برای وارد کردن مبلغ دلخواه به وب‌سایت تسارو بروید و از پنل "
    "کیف‌پول شارژ کنید.");
inline const QString openWebPanel = QStringLiteral("باز کردن پنل وب");
inline const QString webPanelFailed =
    QStringLiteral("باز کردن وب‌سایت ناموفق بود. دوباره تلاش کنید.");
inline const QString cancel = QStringLiteral("انصراف");
inline const QString proceed = QStringLiteral("ادامه");
// History rows.
inline const QString chargeTag = QStringLiteral("شارژ");
inline const QString deductTag = QStringLiteral("کسر");
// Same words as chargeWallet in another role: the caption of a charge whose description is empty.
// The two can be reworded separately.
inline const QString chargeFallback = QStringLiteral("شارژ کیف‌پول");
inline const QString deductFallback = QStringLiteral("کسر هزینه");
// Written without a colon; WalletTxRow appends ": " and the balance.
inline const QString balanceAfter = QStringLiteral("موجودی پس از تراکنش");
// History screen.
inline const QString exportCsv = QStringLiteral("خروجی CSV");
inline const QString refreshHistory = QStringLiteral("به‌روزرسانی گردش کیف‌پول");
inline const QString csvReady = QStringLiteral("فایل CSV آماده اشتراک‌گذاری است");
inline const QString exportFailed = QStringLiteral("خروجی گرفتن ناموفق بود");
// This and nextPage are the tooltips of the pager's arrows.
inline const QString previousPage = QStringLiteral("صفحه قبل");
inline const QString nextPage = QStringLiteral("صفحه بعد");
// Charge result.
inline const QString resultTitle = QStringLiteral("نتیجه پرداخت");
inline const QString successTitle = QStringLiteral("پرداخت موفق");
inline const QString successText = QStringLiteral("مبلغ به موجودی کیف‌پول شما اضافه شد.");
// Pending is an outcome of its own: its text promises a later update, not that the money has
// arrived.
inline const QString pendingTitle = QStringLiteral("پرداخت در انتظار تأیید");
inline const QString pendingText =
    QStringLiteral("وضعیت تراکنش به‌زودی به‌روزرسانی می‌شود.");
inline const QString failureTitle = QStringLiteral("پرداخت ناموفق");
// Covers both a payment that was not completed and one the user cancelled, so the two cases need
// no separate texts.
inline const QString failureText = QStringLiteral("تراکنش تکمیل نشد یا توسط شما لغو شد.");
inline const QString orderId = QStringLiteral("شناسه سفارش");
inline const QString trackingCode = QStringLiteral("کد پیگیری");
inline const QString status = QStringLiteral("وضعیت");
// The short forms of the three outcomes. Another outcome would need a title, a text and a short
// form like these.
inline const QString statusSuccess = QStringLiteral("موفق");
inline const QString statusPending = QStringLiteral("در انتظار");
inline const QString statusFailure = QStringLiteral("ناموفق");
inline const QString transactionId = QStringLiteral("شناسه تراکنش");
inline const QString amount = QStringLiteral("مبلغ");
inline const QString gateway = QStringLiteral("درگاه");
inline const QString walletBalance = QStringLiteral("موجودی کیف‌پول");
inline const QString date = QStringLiteral("تاریخ");
inline const QString backToWallet = QStringLiteral("بازگشت به کیف‌پول");
inline const QString homePage = QStringLiteral("صفحه اصلی");
// Tolan page.
inline const QString tolanTitle = QStringLiteral("درباره تولان");
inline const QString tolanSubtitle = QStringLiteral("واحد اعتبار کیف‌پول تسارو");
inline const QString tolanHero = QStringLiteral("تولان واحد نمایش اعتبار کیف‌پول شماست؛ با آن هزینه‌ی خدمات "
                                                "داخل "
                                                "اپ (مثل پیامک و استعلام) "
                                                "ساده‌تر خوانده می‌شود.");
inline const QString whatTitle = QStringLiteral("تولان در تسارو چیست؟");
// Adjacent literals are joined with nothing between them, so a piece that ends between two words
// carries its own trailing space; without it the words would run together.
inline const QString whatText =
    QStringLiteral("در اپ، موجودی کیف‌پول به‌جای تومان با «تولان» نشان داده می‌شود تا اعداد کوتاه‌تر "
                   "و "
                   "خواناتر "
                   "باشند. پرداخت شارژ همچنان با تومان (از طریق درگاه بانکی) انجام می‌شود و بعد از پرداخت، "
                   "معادل "
                   "آن "
                   "به‌صورت تولان به موجودی اضافه می‌گردد.");
// The example follows from the rate: 800 / 1,000 = 0.8.
inline const QString whatBullet1 = QStringLiteral("هر ۱٬۰۰۰ تومان = ۱ تولان (مثلاً ۸۰۰ تومان = ۰٫۸ تولان).");
inline const QString whatBullet2 = QStringLiteral(
    "هزینه پیامک، استعلام اعتباری و سایر خدمات کیف‌پول با تولان "
    "نمایش "
    "داده می‌شود.");
// 50.21 tolan is 50,210 toman; the second decimal is worth 10 toman. The sentence holds only while
// the formatting of wallet amounts keeps to two decimals.
inline const QString whatBullet3 = QStringLiteral(
    "حداکثر دو رقم اعشار نشان داده می‌شود (مثل ۵۰٫۲۱ تولان).");
inline const QString whatBullet4 = QStringLiteral(
    "تراکنش‌های دفتر و اقساط مشتریان همچنان با تومان هستند؛ فقط "
    "اعتبار "
    "کیف‌پول تولان است.");
inline const QString originTitle = QStringLiteral("تولان از کجا آمده است؟");
inline const QString originText =
    QStringLiteral("همان‌طور که «تومان» ریال را کوتاه‌تر می‌خواند، «تولان» هم اعداد کیف‌پول "
                   "را "
                   "کوتاه‌تر "
                   "می‌کند؛ نامش را هم از تومان گرفته است.");
inline const QString originBullet1 =
    QStringLiteral("۱ تومان = ۱۰ ریال: واحدی که در دفتر و اقساط می‌بینید.");
// Together with the bullet above, 1 tolan comes to 1,000 toman or 10,000 rial.
inline const QString originBullet2 =
    QStringLiteral("۱ تولان = ۱٬۰۰۰ تومان: واحدی که در کیف‌پول می‌بینید.");
inline const QString whyTitle = QStringLiteral("چرا این نام؟");
inline const QString whyText =
    QStringLiteral("تولان نامی کوتاه و آشناست که با «تومان» هم‌آواست؛ به‌آسانی به خاطر می‌ماند و چون "
                   "نام "
                   "دیگری "
                   "دارد، با خود تومان اشتباه گرفته نمی‌شود.");
} // namespace WalletTexts
