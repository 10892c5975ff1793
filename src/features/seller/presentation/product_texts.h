#pragma once

#include <QString>

// The texts of the seller's product catalogue page.
namespace ProductTexts {

inline const QString title = QStringLiteral("لیست کالاها");
inline const QString searchHint = QStringLiteral("جستجوی کالا...");
inline const QString nameLabel = QStringLiteral("نام کالا");
inline const QString nameHint = QStringLiteral("نام دقیق کالا (مثلاً برنج هاشمی ۱۰ کیلو)");
inline const QString descLabel = QStringLiteral("توضیحات (اختیاری)");
inline const QString descHint = QStringLiteral("توضیحات کالا (اختیاری)");
inline const QString addTooltip = QStringLiteral("افزودن کالا");
inline const QString importTooltip = QStringLiteral("ورود CSV");
// The header words are the file's own spelling: the importer reads only these English names.
inline const QString csvHelp =
    QStringLiteral("CSV: هر خط نام,توضیحات — سطر سرستون، اگر باشد، به انگلیسی: name,description");
inline const QString costHelp =
    QStringLiteral("هزینه افزودن هر کالا: ۰٫۰۵ تولان از کیف‌پول");
inline const QString noMatch = QStringLiteral("کالایی با این نام یافت نشد");
inline const QString empty = QStringLiteral("کالایی ثبت نشده — افزودن یا ورود CSV");
inline const QString deleteTooltip = QStringLiteral("حذف کالا از فهرست کالاها");
inline const QString nameRequired = QStringLiteral("نام کالا را وارد کنید");
inline const QString added = QStringLiteral("افزودن کالا");
inline const QString insufficientBalance = QStringLiteral("موجودی کیف‌پول کافی نیست");
inline const QString saveFailed = QStringLiteral("خطا در ذخیره‌سازی");
inline const QString importedSuffix = QStringLiteral(" کالا وارد شد");
inline const QString failedSuffix = QStringLiteral(" ناموفق");
inline const QString fileTooLarge = QStringLiteral("فایل خیلی بزرگ است (حداکثر یک مگابایت)");
inline const QString notUtf8 = QStringLiteral("فایل با UTF-8 خوانا نیست");

// Asked before an import: every product added is charged to the wallet.
inline const QString importConfirmTitle = QStringLiteral("ورود کالاها از CSV");
// %1 the number of products, %2 the total cost in Persian digits.
inline const QString importConfirmMessage =
    QStringLiteral("%1 کالا به فهرست افزوده می‌شود. هزینه: %2 تولان از "
                   "کیف‌پول کسر می‌شود.");
inline const QString importConfirm = QStringLiteral("ورود");
inline const QString cancel = QStringLiteral("انصراف");

} // namespace ProductTexts
