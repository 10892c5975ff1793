/*
 * Holds the Persian wording of the quick record screens as shared QString constants, plus one
 * function that sets a folder name into a sentence. QStringLiteral lays the characters out at
 * compile time, and inline gives the whole program one object per name however many sources
 * include the header. The namespace is reopened for each group of screens, so a name must be
 * unique across all the groups. Some constants are fragments to be joined with a value, and their
 * leading or trailing space is part of the text.
 */
#pragma once

#include <QString>

// The texts of the quick record screens.
namespace QuickTexts {
// The AI analysis screen uses unqualified credit and debit for colours. Opening this namespace
// there as well would make both names ambiguous, so these texts are best reached as
// QuickTexts::credit and QuickTexts::debit.
inline const QString credit = QStringLiteral("بستانکار");
inline const QString debit = QStringLiteral("بدهکار");
// The leading space belongs to the suffix, so it can follow an amount directly: "1500" + toman
// keeps the number and the currency word apart.
inline const QString toman = QStringLiteral(" تومان");

// Form.
inline const QString createTitle = QStringLiteral("تراکنش سریع");
inline const QString editTitle = QStringLiteral("ویرایش تراکنش سریع");
inline const QString bannerTitle = QStringLiteral("این یک ثبت شخصی است");
// The bullet is part of each banner line, so a widget showing these lines must not add its own.
inline const QString bannerLine1 =
    QStringLiteral("• فقط برای پیگیری شخصی شما ذخیره می‌شود.");
inline const QString bannerLine2 = QStringLiteral("• با ثبت شماره موبایل می‌توانید پیامک یادآوری بفرستید (هزینه از "
                                                  "کیف‌پول).");
inline const QString bannerLine3 = QStringLiteral(
    "• طرف مقابل پروفایل ثبت‌شده ندارد و همگام‌سازی نمی‌شود.");
// The asterisk only marks the field as required for the reader; nameRequired is the matching
// message for a missing name.
inline const QString nameLabel = QStringLiteral("نام طرف حساب *");
inline const QString nameHint = QStringLiteral("مثلاً محمد رضایی");
inline const QString nameRequired = QStringLiteral("نام طرف حساب الزامی است");
inline const QString companyLabel = QStringLiteral("نام شرکت/کسب‌وکار (اختیاری)");
// Keeps two recipients apart: a direct text message goes to the counterparty's number entered
// here, while a personal reminder goes to the user's own number.
inline const QString phoneNote = QStringLiteral("اختیاری — برای ارسال پیامک مستقیم به طرف حساب. یادآور شخصی به شماره "
                                                "خودتان ارسال می‌شود.");
inline const QString folderLabel = QStringLiteral("پوشه (اختیاری)");
inline const QString noFolder = QStringLiteral("بدون پوشه");
inline const QString pickFolder = QStringLiteral("انتخاب پوشه");
inline const QString folders = QStringLiteral("پوشه‌ها");
inline const QString businessLabel = QStringLiteral("نوع تراکنش");
inline const QString businessSheet = QStringLiteral("انتخاب نوع تراکنش");
inline const QString businessSection = QStringLiteral("دسته‌بندی");
// The label fixes the unit the user types in, so the entered number must be read as toman.
inline const QString amountLabel = QStringLiteral("مبلغ (تومان) *");
inline const QString amountRequired = QStringLiteral("مبلغ را وارد کنید");
inline const QString dateLabel = QStringLiteral("تاریخ تراکنش");
inline const QString descriptionLabel = QStringLiteral("توضیحات (اختیاری)");
inline const QString saveCreate = QStringLiteral("ثبت تراکنش سریع");
inline const QString saveEdit = QStringLiteral("ذخیره تغییرات");
inline const QString badPhone = QStringLiteral("شماره موبایل نامعتبر است");
inline const QString created = QStringLiteral("تراکنش سریع ثبت شد");
inline const QString edited = QStringLiteral("تراکنش ویرایش شد");
} // namespace QuickTexts

// List, folders and actions.
namespace QuickTexts {
inline const QString listTitle = QStringLiteral("تراکنش‌های سریع");
// Names the top of the folder tree, whereas noFolder describes a record that lies in no folder.
inline const QString root = QStringLiteral("ریشه");
inline const QString contentTitle = QStringLiteral("پوشه‌ها و تراکنش‌ها");
inline const QString emptyTitle = QStringLiteral("هنوز تراکنش سریعی ثبت نشده");
inline const QString emptyText = QStringLiteral("پوشه بسازید یا با دکمه + یک رکورد شخصی ثبت کنید");
inline const QString retry = QStringLiteral("تلاش مجدد");
// The 500 is written into the sentence in Persian digits and repeats
// QuickTransactionListNotifier::kOrganizeMax. Changing that constant does not change this text, so
// the two must be edited together.
inline const QString organizeLimit = QStringLiteral(
    "برای تغییر چینش، هر پوشه می‌تواند حداکثر ۵۰۰ آیتم داشته باشد");
inline const QString organizeHint = QStringLiteral("برای جابهجایی، دستگیره هر ردیف را نگه دارید و بکشید.");
inline const QString folderSubtitle = QStringLiteral("پوشه • برای مشاهده باز کنید");
// Starts with a space because it follows a count: 3 becomes "3", a space and the word.
inline const QString installmentsSuffix = QStringLiteral(" قسط");
inline const QString noName = QStringLiteral("بدون نام");
inline const QString noProfile = QStringLiteral("بدون پروفایل");
// Has the same wording as createTitle but is a separate constant, so changing one leaves the other
// as it is.
inline const QString addRecord = QStringLiteral("تراکنش سریع");
inline const QString report = QStringLiteral("گزارش");
inline const QString renameFolder = QStringLiteral("تغییر نام پوشه");
inline const QString deleteFolder = QStringLiteral("حذف پوشه");
inline const QString deleteRecord = QStringLiteral("حذف تراکنش");
inline const QString deleteRecordText = QStringLiteral("این رکورد شخصی حذف شود؟");
inline const QString cancel = QStringLiteral("انصراف");
// Shares its name with the C library function remove, as time further down does with ::time.
// Qualified use avoids an ambiguous lookup.
inline const QString remove = QStringLiteral("حذف");
inline const QString recordDeleted = QStringLiteral("تراکنش حذف شد");
inline const QString sms = QStringLiteral("پیامک");
inline const QString edit = QStringLiteral("ویرایش");
inline const QString smsTitle = QStringLiteral("ارسال پیامک مطمئن");
inline const QString smsLabel = QStringLiteral("پیام شما (اختیاری)");
inline const QString smsHint = QStringLiteral("مثلاً لطفاً وضعیت پرداخت را اطلاع دهید");
inline const QString smsSend = QStringLiteral("ارسال");
// The trailing space separates the word from the recipient that follows it.
inline const QString smsTo = QStringLiteral("به ");
inline const QString smsNote1 = QStringLiteral("گیرنده پیام را با نام تسارو، نام و شماره شما دریافت می‌کند؛ بنابراین "
                                               "دقیقاً می‌داند پیام از طرف چه کسی است.");
// The 64 here informs the user and limits nothing by itself, so it has to agree with the limit
// applied to the message.
inline const QString smsNote2 =
    QStringLiteral("حداکثر ۶۴ کاراکتر • هزینه از کیف‌پول شما کسر می‌شود.");
inline const QString smsSent = QStringLiteral("پیامک ارسال شد");
inline const QString newFolderTitle = QStringLiteral("پوشه جدید");
inline const QString folderName = QStringLiteral("نام پوشه");
inline const QString newFolderHint = QStringLiteral("مثلاً مشتریان تهران");
inline const QString create = QStringLiteral("ایجاد");
inline const QString save = QStringLiteral("ذخیره");
inline const QString folderCreated = QStringLiteral("پوشه ایجاد شد");
// Puts the name unchanged between the quotation marks, so an empty name leaves an empty pair. The
// sentence promises that subfolders go too while records survive without a folder; it must stay in
// step with what deleting a folder does.
inline const QString deleteFolderText(const QString &name) {
    return QStringLiteral("پوشه «") + name +
           QStringLiteral("» و زیرپوشه‌هایش حذف شوند؟ تراکنش‌ها حذف نمی‌شوند و بدون پوشه "
                          "می‌مانند.");
}
} // namespace QuickTexts

// Reminder sheet.
namespace QuickTexts {
inline const QString reminderTitleNew = QStringLiteral("یادآوری پیامکی به خودم");
inline const QString reminderTitleEdit = QStringLiteral("ویرایش یادآور پیامکی");
inline const QString reminderSubtitle = QStringLiteral(
    "در زمان انتخاب‌شده، تسارو به شماره خودتان پیامک می‌فرستد.");
inline const QString close = QStringLiteral("بستن");
inline const QString unnamedRecord = QStringLiteral("تراکنش بدون نام");
inline const QString quickPick = QStringLiteral("انتخاب سریع");
// The three quick picks carry words only. The offset applied for each must match its label: three
// hours, one day at the same clock time, and one week.
inline const QString inThreeHours = QStringLiteral("۳ ساعت دیگر");
inline const QString tomorrowSameTime = QStringLiteral("فردا همین ساعت");
inline const QString inAWeek = QStringLiteral("یک هفته دیگر");
inline const QString sendDateTime = QStringLiteral("تاریخ و ساعت ارسال");
inline const QString date = QStringLiteral("تاریخ");
inline const QString time = QStringLiteral("ساعت");
inline const QString smsText = QStringLiteral("متن پیامک");
inline const QString optional = QStringLiteral("اختیاری");
inline const QString reminderHint = QStringLiteral("مثلاً برای پیگیری پرداخت تماس بگیر");
// Tells the user that a reminder is paid for when it is sent, not when it is created.
inline const QString reminderCost = QStringLiteral(
    "هزینه پیامک فقط هنگام ارسال از کیف‌پول شما کسر می‌شود.");
inline const QString reminderCreate = QStringLiteral("ساخت یادآور پیامکی");
inline const QString reminderRetry = QStringLiteral("تلاش دوباره");
inline const QString reminderNew = QStringLiteral("ساخت یادآور جدید");
inline const QString reminderSave = QStringLiteral("ذخیره تغییرات یادآور");
inline const QString reminderDelete = QStringLiteral("حذف این یادآور");
inline const QString reminderTimeHelp = QStringLiteral("زمان ارسال پیامک یادآوری");
inline const QString reminderInPast = QStringLiteral("زمان یادآور باید در آینده باشد");
// One message for each outcome that QuickTransactionListNotifier::saveReminder distinguishes:
// removing a reminder, creating one, or moving its time.
inline const QString reminderDeleted = QStringLiteral("یادآور حذف شد");
inline const QString reminderCreated = QStringLiteral("یادآور پیامکی ساخته شد");
inline const QString reminderMoved = QStringLiteral("زمان یادآور تغییر کرد");
} // namespace QuickTexts
