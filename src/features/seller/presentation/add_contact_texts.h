/*
 * Supplies the Persian wording for adding a customer, from the identity fields through the
 * optional credit query to the result of the save. Two ways of proving identity run through it:
 * one with paid automatic checks, the other with the name typed by hand, and each has its own
 * intro, price or not-ready text. Nothing here decides which text applies; the including code
 * picks one and shows it. Each constant is an inline variable, so all sources that include the
 * header share one object instead of keeping a copy each.
 */
#pragma once

#include <QString>

// The texts of the add-customer page.
namespace AddContactTexts {

inline const QString title = QStringLiteral("+ مشتری جدید");
inline const QString identitySection = QStringLiteral("۱. مشخصات هویتی");
inline const QString inquiryToggleTitle = QStringLiteral("استعلام خودکار نام و تطبیق کد ملی");
// Describes both positions of the switch: off means the name is typed by hand at no cost, on means
// the wallet pays 8 for the name and 1.5 for matching the national ID and phone. The amounts are
// plain words in the sentence, not filled in from a setting, so a price change has to be made here
// and in inquiryCost together.
inline const QString inquiryToggleSubtitle =
    QStringLiteral("اگر خاموش باشد، نام و نام خانوادگی را خودتان وارد می‌کنید (بدون هزینه). اگر روشن باشد، استعلام "
                   "نام "
                   "۸ تولان و تطبیق کد ملی/موبایل ۱٫۵ تولان از کیف‌پول کسر "
                   "می‌شود.");
inline const QString inquiryCost = QStringLiteral("هزینه استعلام: ۸ تولان (نام) + ۱٫۵ تولان (کد ملی و موبایل)");
inline const QString nationalIdLabel = QStringLiteral("کد ملی");
inline const QString nationalIdValid = QStringLiteral("کد ملی معتبر است");
inline const QString nationalIdInvalid = QStringLiteral("کد ملی نامعتبر");
inline const QString fieldRequired = QStringLiteral("این فیلد الزامی است");
inline const QString birthDateLabel = QStringLiteral("تاریخ تولد (شمسی)");
inline const QString birthDateHint = QStringLiteral("انتخاب تاریخ تولد");
// The sample shows the expected shape: year first, parts split by slashes, month and day without a
// leading zero, in the Solar Hijri calendar named by birthDateLabel.
inline const QString birthDateFormat = QStringLiteral("فرمت تاریخ: ۱۳۷۱/۱/۱");
inline const QString phoneInvalid = QStringLiteral("شماره موبایل نامعتبر است");
inline const QString manualIntro = QStringLiteral("نام و نام خانوادگی مشتری را وارد کنید — بدون استعلام");
inline const QString firstNameLabel = QStringLiteral("نام");
inline const QString lastNameLabel = QStringLiteral("نام خانوادگی");
inline const QString creditSection = QStringLiteral("۲. استعلام اعتباری (اختیاری)");
inline const QString save = QStringLiteral("ذخیره");
// Belongs to the path with automatic checks, where filled-in fields are not enough and the
// identity must be confirmed first. manualNotReady is its counterpart for the typed path and asks
// only for completed fields.
inline const QString inquiryNotReady = QStringLiteral("هویت مشتری باید با شاهکار و استعلام هویتی تأیید شود");
inline const QString manualNotReady = QStringLiteral("کد ملی، موبایل و نام و نام خانوادگی را تکمیل کنید");
inline const QString verify = QStringLiteral("احراز هویت (شاهکار + استعلام هویتی)");
inline const QString verifying = QStringLiteral("در حال احراز هویت...");
// Asks for the birth date but not for a name, the reverse of manualNotReady: in this path the name
// comes from the inquiry.
inline const QString verifyNeeds = QStringLiteral("کد ملی، تاریخ تولد و شماره موبایل را وارد کنید");
inline const QString identityLabel = QStringLiteral("استعلام هویتی");
inline const QString identityFailed = QStringLiteral("خطا در دریافت اطلاعات هویتی");
// The two pieces are joined by the compiler with nothing between them, so the space that ends the
// first piece is what separates the sentences.
inline const QString identityRequiredNote = QStringLiteral("بدون استعلام هویتی موفق نمی‌توانید مشتری را اضافه کنید. "
                                                           "دوباره تلاش کنید.");
inline const QString shahkarLabel = QStringLiteral("استعلام تطابق کد ملی و شماره همراه");
inline const QString ownNumberRequired = QStringLiteral("برای افزودن مشتری، شماره موبایل باید متعلق به خود ایشان باشد");
inline const QString shahkarNotDone = QStringLiteral("تأیید شاکار انجام نشد — تا موفقیت شاکار امکان افزودن مشتری نیست");
// Ends in a space because a name follows it: with "علی" it reads "فرزند علی". Trimming it would
// run the two words together.
inline const QString childOf = QStringLiteral("فرزند ");
inline const QString matched = QStringLiteral("مطابقت دارد");
inline const QString notMatched = QStringLiteral("عدم انطباق اطلاعات وارد شده");
inline const QString sellerRequired = QStringLiteral("لطفاً با حساب فروشنده وارد شوید");
// A check whose answer was lost: the server may have run it and charged the wallet, and it
// cannot be asked, so the same check is not sent again from the form.
inline const QString checkOutcomeUnknown =
    QStringLiteral(u"پاسخ این استعلام نرسید — ممکن است انجام شده و هزینه\u200Cاش از کیف\u200Cپول کسر شده باشد. "
                   u"موجودی و تاریخچهٔ کیف\u200Cپول را ببینید؛ همین استعلام دوباره از این صفحه ارسال نمی\u200Cشود.");

// Credit query.
inline const QString creditQuery = QStringLiteral("استعلام امتیاز اعتباری");
// Says the query cannot be made for these details and offers no retry, unlike creditFailed, which
// asks the user to try again. Swapping them would send the user into repeating a query that cannot
// work.
inline const QString creditNotPossible = QStringLiteral("استعلام امتیاز برای این مشخصات ممکن نیست");
inline const QString creditNoBalance = QStringLiteral("موجودی کیف‌پول کافی نیست");
inline const QString creditBuyerRequired =
    QStringLiteral("این شخص فقط حساب فروشنده دارد. ابتدا او را با گزینهٔ «افزودن بدون حساب خریدار» ثبت کنید یا از او "
                   "بخواهید حساب خریدار بسازد.");
inline const QString creditFailed = QStringLiteral("استعلام ناموفق بود — لطفاً دوباره تلاش کنید");
inline const QString creditScore = QStringLiteral("امتیاز اعتباری");

// Save.
inline const QString saved = QStringLiteral("مخاطب ذخیره شد");
// A partial success: the contact is stored and only the SMS notice is not. The sentence opens with
// the saved part so that the user informs the customer himself instead of adding him a second
// time.
inline const QString savedWithoutNotice = QStringLiteral("مخاطب ذخیره شد، اما ارسال پیامک اطلاع‌رسانی ثبت نشد. لطفاً "
                                                         "خودتان به او اطلاع دهید.");
inline const QString pendingBuyerTitle = QStringLiteral("حساب خریدار ندارد");
// Names both effects of going on, a contact without a buyer account and an SMS to the entered
// number, so it has to be asked before either happens. cancel and proceed are the two answers.
inline const QString pendingBuyerQuestion =
    QStringLiteral("این شخص حساب خریدار ندارد. با ادامه، بدون حساب خریدار به مخاطبان اضافه می‌شود و پیامک ساخت حساب "
                   "به "
                   "شماره واردشده ارسال می‌گردد.");
inline const QString cancel = QStringLiteral("انصراف");
inline const QString proceed = QStringLiteral("ادامه");

// Why a save (or the checks' set-up) failed.
inline const QString sessionExpired = QStringLiteral("نشست شما منقضی شده — دوباره وارد شوید");
inline const QString sellerOnly =
    QStringLiteral("فقط با حساب فروشنده می‌توانید مشتری اضافه کنید");
inline const QString alreadyContact = QStringLiteral("این مشتری قبلاً در فهرست مخاطبان شما ثبت شده است");
inline const QString identityRequired =
    QStringLiteral("استعلام هویتی ناموفق بود — تا تأیید هویت امکان افزودن مشتری نیست");
inline const QString shahkarRequired =
    QStringLiteral("تأیید شاکار الزامی است — شماره موبایل باید متعلق به همین کد ملی باشد");
// Gives no cause, which makes it the wording for failures that none of the specific reasons above
// describes.
inline const QString saveFailed = QStringLiteral("خطا در ذخیره‌سازی");

} // namespace AddContactTexts
