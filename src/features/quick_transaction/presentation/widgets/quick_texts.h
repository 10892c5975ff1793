/*
 * Supplies the fixed Persian wording of the form that creates or edits a quick record: titles,
 * banner, field labels, validation messages and results. A star in a label marks a required field
 * and has a matching error text, while optional fields say so in words. The texts are inline
 * constants shared by the translation units that include them.
 */
#pragma once

#include <QString>

// The texts of the quick record screens.
namespace QuickTexts {
inline const QString credit = QStringLiteral("بستانکار");
inline const QString debit = QStringLiteral("بدهکار");
// The leading space lets the unit follow a formatted amount directly, as in 1,000 plus this text.
inline const QString toman = QStringLiteral(" تومان");

// Form.
inline const QString createTitle = QStringLiteral("تراکنش سریع");
inline const QString editTitle = QStringLiteral("ویرایش تراکنش سریع");
inline const QString bannerTitle = QStringLiteral("این یک ثبت شخصی است");
// The three banner lines carry their bullet signs in the text, so a widget that draws its own
// would show two.
inline const QString bannerLine1 = QStringLiteral("• فقط برای پیگیری شخصی شما ذخیره میشود.");
inline const QString bannerLine2 = QStringLiteral("• با ثبت شماره موبایل میتوانید پیامک یادآوری بفرستید (هزینه از کیفپول).");
inline const QString bannerLine3 = QStringLiteral("• طرف مقابل پروفایل ثبتشده ندارد و همگامسازی نمیشود.");
// The star tells the user the field is required; the label and the error text below must stay in
// step with the form's check.
inline const QString nameLabel = QStringLiteral("نام طرف حساب *");
inline const QString nameHint = QStringLiteral("مثلاً محمد رضایی");
inline const QString nameRequired = QStringLiteral("نام طرف حساب الزامی است");
inline const QString companyLabel = QStringLiteral("نام شرکت/کسبوکار (اختیاری)");
// Separates two messages: the direct SMS goes to the counterparty's number, the personal reminder
// to the user's own.
inline const QString phoneNote =
    QStringLiteral("اختیاری — برای ارسال پیامک مستقیم به طرف حساب. یادآور شخصی به شماره خودتان ارسال میشود.");
inline const QString folderLabel = QStringLiteral("پوشه (اختیاری)");
// Names the choice of no folder, which is a valid answer because the folder is optional.
inline const QString noFolder = QStringLiteral("بدون پوشه");
inline const QString pickFolder = QStringLiteral("انتخاب پوشه");
inline const QString folders = QStringLiteral("پوشهها");
inline const QString businessLabel = QStringLiteral("نوع تراکنش");
inline const QString businessSheet = QStringLiteral("انتخاب نوع تراکنش");
inline const QString businessSection = QStringLiteral("دستهبندی");
inline const QString amountLabel = QStringLiteral("مبلغ (تومان) *");
inline const QString amountRequired = QStringLiteral("مبلغ را وارد کنید");
inline const QString dateLabel = QStringLiteral("تاریخ تراکنش");
inline const QString descriptionLabel = QStringLiteral("توضیحات (اختیاری)");
inline const QString saveCreate = QStringLiteral("ثبت تراکنش سریع");
inline const QString saveEdit = QStringLiteral("ذخیره تغییرات");
// Meant for a number that was typed but is not valid; the note above says the phone itself may be
// left out.
inline const QString badPhone = QStringLiteral("شماره موبایل نامعتبر است");
inline const QString created = QStringLiteral("تراکنش سریع ثبت شد");
inline const QString edited = QStringLiteral("تراکنش ویرایش شد");
} // namespace QuickTexts
