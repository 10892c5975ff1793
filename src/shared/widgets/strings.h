#pragma once

#include "core/credit/credit_defaults.h"
#include "core/utils/number_format.h"

#include <QString>
#include <QStringList>

// The UI kit's Persian texts. Views and tests use these constants, so a text is written
// exactly once. Texts that take a parameter are built by the static functions.
struct S {
    // Credit grade labels, best to worst.
    static inline const QString &gradeExcellent = CreditGradeLabels::excellent;
    static inline const QString &gradeGood = CreditGradeLabels::good;
    static inline const QString &gradeAverage = CreditGradeLabels::average;
    static inline const QString &gradeWeak = CreditGradeLabels::weak;
    static inline const QString &gradeVeryWeak = CreditGradeLabels::veryWeak;

    // Home kit.
    static inline const QString wallet = QStringLiteral("کیف پول");
    static inline const QString walletBalance = QStringLiteral("موجودی کیف پول");
    static inline const QString balanceNotLoaded = QStringLiteral("—");
    static inline const QString unknownInitial = QStringLiteral("؟");
    static inline const QString search = QStringLiteral("جست‌وجو");
    static inline const QString filter = QStringLiteral("فیلتر");
    static inline const QString newTransaction = QStringLiteral("تراکنش جدید");
    static inline const QString declarePayment = QStringLiteral("ثبت پرداخت");
    static inline const QString addCustomer = QStringLiteral("افزودن مشتری");

    // Account switcher.
    static inline const QString createNewAccount = QStringLiteral("ساخت حساب جدید");
    static inline const QString myAccounts = QStringLiteral("حساب‌های من");
    static inline const QString noAccountsYet = QStringLiteral("هنوز حسابی ثبت نشده است");
    static inline const QString sellerPanel = QStringLiteral("پنل اصلی");
    static inline const QString sellerRole = QStringLiteral("فروشنده");
    static inline const QString buyerRole = QStringLiteral("خریدار");
    static inline const QString placeholderUserName = QStringLiteral("کاربر");
    // "سلام، علی"
    static QString greeting(const QString &name) { return QStringLiteral("سلام، ") + name; }
    // "علی — فروشنده"
    static QString accountTitle(const QString &name, const QString &roleLabel) {
        return name + QStringLiteral(" — ") + roleLabel;
    }

    // Counterparties.
    static inline const QString moreContactOptions =
        QStringLiteral("نمایش گزینه‌های بیشتر مخاطب");
    static inline const QString viewDetails = QStringLiteral("مشاهده جزئیات");
    static inline const QString dash = QStringLiteral("—");
    static inline const QString loadingEllipsis = QStringLiteral("…");
    static inline const QString userNoLongerExists = QStringLiteral("این کاربر دیگر وجود ندارد");

    // Ledger rows and installment tiles.
    static inline const QString toman = QStringLiteral("تومان");
    static inline const QString tolan = QStringLiteral("تولان");
    static inline const QString separatorDot = QStringLiteral(" · ");
    static inline const QString columnCounterparty = QStringLiteral("طرف حساب");
    static inline const QString columnDate = QStringLiteral("تاریخ");
    static inline const QString columnAmount = QStringLiteral("مبلغ");
    static inline const QString columnStatus = QStringLiteral("وضعیت");
    static inline const QString installmentPaid = QStringLiteral("پرداخت‌شده");
    static inline const QString installmentDueToday = QStringLiteral("سررسید امروز");
    static inline const QString installmentUnpaid = QStringLiteral("پرداخت‌نشده");
    static inline const QString installmentPrefix = QStringLiteral("قسط ");

    // Home cards and header.
    static inline const QString thisMonth = QStringLiteral("این ماه");
    static inline const QString financialSummary = QStringLiteral("خلاصه وضعیت مالی");
    static inline const QString summaryRangeTooltip = QStringLiteral("بازه نمایش این خلاصه");
    static inline const QString receivable = QStringLiteral("دریافتی");
    static inline const QString receivableTooltip =
        QStringLiteral("مبالغی که باید از طرف‌حساب‌ها دریافت کنید");
    static inline const QString payable = QStringLiteral("پرداختی");
    static inline const QString payableTooltip =
        QStringLiteral("مبالغی که باید به طرف‌حساب‌ها بپردازید");
    static inline const QString mySellers = QStringLiteral("فروشندگان من");
    static inline const QString helloWave = QStringLiteral("سلام 👋");
    static inline const QString checkForUpdate = QStringLiteral("بررسی به‌روزرسانی");
    static inline const QString notifications = QStringLiteral("اعلان‌ها");
    static inline const QString mobileApp = QStringLiteral("اپلیکیشن موبایل");

    // Score gauge.
    static inline const QString outOf900 = QStringLiteral("از ۹۰۰");

    // Connectivity dot.
    static inline const QString online = QStringLiteral("آنلاین");
    static inline const QString offline = QStringLiteral("آفلاین");

    // Paged lists.
    static inline const QString previousPage = QStringLiteral("صفحه قبل");
    static inline const QString nextPage = QStringLiteral("صفحه بعد");
    // "صفحه 2 از 3 (25 مورد)": the numbers in plain decimal digits.
    static QString pageOf(int page, int pages, int items) {
        return QStringLiteral("صفحه ") + toPersianNumeral(QString::number(page)) + QStringLiteral(" از ") +
               toPersianNumeral(QString::number(pages)) + QStringLiteral(" (") +
               toPersianNumeral(QString::number(items)) + QStringLiteral(" مورد)");
    }

    // Jalali date picker (the wheel names are their accessible names).
    static inline const QString pickJalaliDate = QStringLiteral("انتخاب تاریخ شمسی");
    static inline const QString cancel = QStringLiteral("انصراف");
    static inline const QString confirm = QStringLiteral("تأیید");
    static inline const QString dayWheel = QStringLiteral("روز");
    static inline const QString monthWheel = QStringLiteral("ماه");
    static inline const QString yearWheel = QStringLiteral("سال");

    // Time picker (the wheel names are their accessible names).
    static inline const QString pickTime = QStringLiteral("انتخاب زمان");
    static inline const QString hourWheel = QStringLiteral("ساعت");
    static inline const QString minuteWheel = QStringLiteral("دقیقه");

    // Text fields.
    static inline const QString phoneLabel = QStringLiteral("شماره موبایل");
    // The name filters of the file dialogs: the patterns are the file system's own.
    static inline const QString imageFilesFilter = QStringLiteral("تصویرها (*.jpg *.jpeg *.png *.gif *.webp)");
    static inline const QString pdfFilesFilter = QStringLiteral("سند PDF (*.pdf)");
    static inline const QString phoneHint = QStringLiteral("۹۱۲۳۴۵۶۷۸۹");
    static inline const QString phonePrefix = QStringLiteral("+98");

    // The accessible name of the one-time-code row (it draws no label of its own).
    static inline const QString otpFieldName = QStringLiteral("کد تأیید");

    // The transaction hubs' tabs.
    static inline const QString ordinaryTransactions = QStringLiteral("تراکنش‌های عادی");
    static inline const QString quickTransactions = QStringLiteral("تراکنش‌های سریع");

    // The review of a declared installment payment.
    static inline const QString confirmPayment = QStringLiteral("تأیید پرداخت");
    static inline const QString confirmPaymentTooltip =
        QStringLiteral("تأیید دریافت مبلغ این قسط پس از بررسی اطلاعات پرداخت");
    static inline const QString rejectPayment = QStringLiteral("رد پرداخت");
    static inline const QString rejectPaymentTooltip =
        QStringLiteral("رد اعلام پرداخت این قسط پس از بررسی اطلاعات پرداخت");

    // Opening a messenger bot.
    static inline const QString botLinkUnavailable = QStringLiteral("نشانی ربات در دسترس نیست؛ دوباره تلاش کنید.");
    static inline const QString botLinkNotOpened =
        QStringLiteral("باز کردن پیام‌رسان ممکن نشد. می‌توانید پیوند "
                       "ربات را کپی کنید.");
    static inline const QString copyLink = QStringLiteral("کپی پیوند");

    static QString botLinkTitle(const QString &name) { return QStringLiteral("اتصال به ") + name; }
    static QString botOpenInMessenger(const QString &name) { return QStringLiteral("باز کردن ربات در ") + name; }
    static QString softUpdateBody(const QString &version) {
        return QStringLiteral("نسخه ") + toPersianNumeral(version) +
               QStringLiteral(" آماده دانلود است. می‌توانید الان به‌روزرسانی کنید "
                              "یا "
                              "بعداً "
                              "ادامه "
                              "دهید.");
    }
    static QString forceUpdateBody(const QString &version) {
        return QStringLiteral("برای ادامه کار باید برنامه را به نسخه ") + toPersianNumeral(version) +
               QStringLiteral(" به‌روزرسانی کنید.");
    }

    // What has not reached the server, before an account's data is emptied or the
    // application ends.
    static inline const QString unsentTitle = QStringLiteral("تراکنش‌های ارسال‌نشده");
    static inline const QString unsentSending = QStringLiteral(
        "در حال ارسال تراکنش‌هایی که هنوز به سرور نرسیده‌اند…");
    static inline const QString unsentKeep = QStringLiteral("انصراف");
    // The confirm action of each road that empties an account's data.
    static inline const QString unsentSwitch = QStringLiteral("تغییر حساب");
    static inline const QString unsentSignOut = QStringLiteral("خروج از حساب");
    static inline const QString unsentAddAccount = QStringLiteral("ورود به حساب دیگر");
    static inline const QString unsentClear = QStringLiteral("پاک کردن");
    static inline const QString unsentQuit = QStringLiteral("بستن برنامه");
    static inline const QString unsentSignOutAll = QStringLiteral("خروج از همه حساب‌ها");
    // "۲ تراکنش و ۱ درخواست صف آفلاین": what has not reached the server, followed by what
    // is named elsewhere (work kept outside the databases, each part as its owner names it).
    static QString unsentCount(int transactions, int requests, const QStringList &elsewhere = {}) {
        QStringList parts;
        if (transactions > 0) parts << formatPersianInt(transactions) + QStringLiteral(" تراکنش");
        if (requests > 0) parts << formatPersianInt(requests) + QStringLiteral(" درخواست صف آفلاین");
        parts << elsewhere;
        return parts.join(QStringLiteral(" و "));
    }
    // "۲ تراکنش هنوز به سرور نرسیده و با ادامه، …", with the queue's requests and what is
    // named elsewhere when there are; then the writes whose outcome is unknown (`unknown`,
    // "۱ پرداخت قسط"), whose memory the road loses.
    static QString unsentQuestion(int transactions, int requests, const QStringList &elsewhere = {},
                                  const QStringList &unknown = {}) {
        QString text;
        if (transactions > 0 || requests > 0 || !elsewhere.isEmpty())
            text = unsentCount(transactions, requests, elsewhere) +
                   QStringLiteral(" هنوز به سرور نرسیده و با ادامه، از این دستگاه پاک "
                                  "می‌شود و از دست "
                                  "می‌رود. ");
        if (!unknown.isEmpty())
            text += QStringLiteral("پاسخ سرور به ") + unknown.join(QStringLiteral(" و ")) +
                    QStringLiteral(u" نرسیده و معلوم نیست ثبت شده یا نه؛ با ادامه، این از یاد می\u200Cرود و پیش از "
                                   u"فرستادن دوباره پرسیده نمی\u200Cشود. ");
        return text + QStringLiteral("ادامه می‌دهید؟");
    }
    // What an ended session took from this device, on the sign-in pages: "۲ تراکنش
    // ارسال‌نشده‌ی حساب «علی — فروشنده» با پایان نشست از این دستگاه پاک شد."
    static QString unsentLostOnSessionEnd(int transactions, int requests, const QString &account) {
        return unsentCount(transactions, requests) + QStringLiteral(" ارسال‌نشده‌ی حساب «") +
               account + QStringLiteral("» با پایان نشست از این دستگاه پاک شد.");
    }
    // The account a loss belongs to when it has no name of its own: the last digits of its
    // number, as "…۴۵۶۷".
    static QString accountByPhoneEnding(const QString &lastDigits) {
        return QStringLiteral("…") + toPersianNumeral(lastDigits);
    }
    static inline const QString dismissUnsentLoss = QStringLiteral("بستن پیام");
};
