/*
 * Finds Persian words in a text that are written without their half-space or in a variant
 * spelling, and returns the standard form of each. One check derives its search patterns from the
 * word list by stripping the half-spaces; the other uses a fixed table of variants paired with
 * standard forms. Both scan for plain substrings and accept a hit only where the character before
 * it does not belong to the same word. The text itself is never changed, and an empty result means
 * that nothing was found.
 */
#include "core/utils/persian_half_space.h"

namespace PersianHalfSpace {

namespace {

// A letter of the Arabic script (a word goes on across it).
bool isArabicLetter(QChar c) {
    // The ranges leave out the Arabic-Indic digits (U+0660 to U+0669), the Persian digits (U+06F0
    // to U+06F9) and the full stop U+06D4, so a word written directly after one of these still
    // counts as starting there.
    const char16_t u = c.unicode();
    return (u >= 0x0620 && u <= 0x064A) || (u >= 0x066E && u <= 0x06D3) || u == 0x06D5 || (u >= 0x06FA && u <= 0x06FF);
}

// Removes every half-space, not just the first: an entry with two of them becomes one unbroken run
// of letters.
QString joined(const QString &word) {
    QString out = word;
    out.remove(kZwnj);
    return out;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order is the order of the results of missing(), which does not filter duplicates:
// an entry listed twice would be reported twice.
const QStringList &words() {
    // One entry per spelling; the list is read by the display-text check as well.
    static const QStringList list = {
        // The verb prefixes.
        QStringLiteral("می‌شود"), QStringLiteral("می‌شوند"), QStringLiteral("می‌شوید"),
        QStringLiteral("می‌شوم"), QStringLiteral("می‌توانید"), QStringLiteral("می‌تواند"),
        QStringLiteral("می‌توانند"), QStringLiteral("می‌کنید"), QStringLiteral("می‌کنیم"),
        QStringLiteral("می‌کنم"), QStringLiteral("می‌کند"), QStringLiteral("می‌کنند"),
        QStringLiteral("می‌خواهید"), QStringLiteral("می‌خواهد"), QStringLiteral("می‌بینند"),
        QStringLiteral("می‌بینید"), QStringLiteral("می‌گردد"), QStringLiteral("می‌یابد"),
        QStringLiteral("می‌پذیرید"), QStringLiteral("می‌داند"), QStringLiteral("می‌مانند"),
        QStringLiteral("می‌ماند"), QStringLiteral("می‌فرستد"), QStringLiteral("می‌دهد"),
        QStringLiteral("می‌دهید"), QStringLiteral("می‌رود"), QStringLiteral("می‌آید"),
        QStringLiteral("می‌گیرد"), QStringLiteral("می‌باشد"), QStringLiteral("نمی‌توانید"),
        QStringLiteral("نمی‌تواند"), QStringLiteral("نمی‌شود"), QStringLiteral("نمی‌شوند"),
        QStringLiteral("نمی‌کند"), QStringLiteral("نمی‌دهد"),
        // The plural suffixes after a joining letter.
        QStringLiteral("تراکنش‌ها"), QStringLiteral("تراکنش‌های"),
        QStringLiteral("گزارش‌ها"), QStringLiteral("گزارش‌های"), QStringLiteral("حساب‌ها"),
        QStringLiteral("حساب‌های"), QStringLiteral("طرف‌حساب‌ها"),
        QStringLiteral("طرف‌حساب"), QStringLiteral("پوشه‌ها"), QStringLiteral("زیرپوشه‌ها"),
        QStringLiteral("گزینه‌ها"), QStringLiteral("گزینه‌های"), QStringLiteral("هزینه‌ها"),
        QStringLiteral("هزینه‌های"), QStringLiteral("داده‌ها"), QStringLiteral("داده‌های"),
        QStringLiteral("دستگیره‌ها"), QStringLiteral("شناسه‌ها"),
        QStringLiteral("شناسه‌های"), QStringLiteral("اعلان‌ها"), QStringLiteral("پیوست‌ها"),
        QStringLiteral("ستون‌ها"), QStringLiteral("ستون‌های"), QStringLiteral("قسط‌ها"),
        QStringLiteral("قسط‌های"), QStringLiteral("یادآوری‌ها"),
        QStringLiteral("یادآوری‌های"), QStringLiteral("شاخص‌ها"),
        QStringLiteral("شاخص‌های"), QStringLiteral("پیامک‌ها"), QStringLiteral("پیامک‌های"),
        QStringLiteral("فرصت‌ها"), QStringLiteral("فرصت‌های"), QStringLiteral("فایل‌ها"),
        QStringLiteral("فایل‌های"), QStringLiteral("مشتری‌ها"), QStringLiteral("پیام‌ها"),
        QStringLiteral("پیام‌های"), QStringLiteral("دسته‌ها"), QStringLiteral("محصول‌ها"),
        // Compounds.
        QStringLiteral("ثبت‌نام"), QStringLiteral("به‌روزرسانی"), QStringLiteral("به‌روز"),
        QStringLiteral("همگام‌سازی"), QStringLiteral("ذخیره‌سازی"),
        QStringLiteral("کیف‌پول"), QStringLiteral("پیش‌نمایش"), QStringLiteral("پیش‌فرض"),
        QStringLiteral("جست‌وجو"), QStringLiteral("مشتری‌ای"),
        QStringLiteral("اطلاع‌رسانی"), QStringLiteral("مرتب‌سازی"),
        QStringLiteral("دسته‌بندی"), QStringLiteral("زمان‌بندی"), QStringLiteral("دسته‌ای"),
        QStringLiteral("قدیمی‌ترین"), QStringLiteral("مهم‌ترین"),
        QStringLiteral("بازگشت‌پذیر"), QStringLiteral("آن‌ها"), QStringLiteral("این‌ها"),
        QStringLiteral("ثبت‌شده"), QStringLiteral("انتخاب‌شده"),
        QStringLiteral("پیام‌رسان"), QStringLiteral("یک‌بار"),
        QStringLiteral("ثبت‌نام‌نشده"), QStringLiteral("اشتراک‌گذاری"),
        QStringLiteral("همگام‌شده"), QStringLiteral("پرداخت‌شده"),
        QStringLiteral("پرداخت‌نشده"), QStringLiteral("ارسال‌شده"),
        QStringLiteral("لینک‌شده"), QStringLiteral("به‌خاطر"), QStringLiteral("گرفته‌ام"),
        QStringLiteral("کسب‌وکار"), QStringLiteral("به‌زودی")};
    return list;
}

QStringList missing(const QString &text) {
    QStringList out;
    for (const QString &word : words()) {
        const QString bare = joined(word);
        // An entry without a half-space equals its bare form; searching for it would report text
        // that is already written correctly.
        if (bare == word) continue;
        // A rejected hit moves the search on by one character, so a later occurrence that does
        // start a word is still found.
        for (qsizetype at = text.indexOf(bare); at >= 0; at = text.indexOf(bare, at + 1)) {
            if (at > 0 && (isArabicLetter(text.at(at - 1)) || text.at(at - 1) == kZwnj)) continue;
            out.append(word);
            // One accepted hit is enough, so an entry is reported once however often the text
            // repeats it.
            break;
        }
    }
    return out;
}

// Takes the same steps as missing(), but with patterns that cannot be derived by removing
// half-spaces, because they drop a letter or put a space in its place.
QStringList otherSpellings(const QString &text) {
    struct Spelling {
        QString other;
        QString standard;
    };
    // One spelling for each word: the compounds with "به" keep it apart by a half-space. The
    // other spellings are patterns, not shown to the user.
    static const QList<Spelling> list = {
        {QStringLiteral("بروزرسانی"), QStringLiteral("به‌روزرسانی")},
        {QStringLiteral("به روزرسانی"), QStringLiteral("به‌روزرسانی")},
        {QStringLiteral("بروز رسانی"), QStringLiteral("به‌روزرسانی")},
        {QStringLiteral("به روز رسانی"), QStringLiteral("به‌روزرسانی")},
        {QStringLiteral("به زودی"), QStringLiteral("به‌زودی")},
    };
    QStringList out;
    for (const Spelling &s : list) {
        for (qsizetype at = text.indexOf(s.other); at >= 0; at = text.indexOf(s.other, at + 1)) {
            if (at > 0 && (isArabicLetter(text.at(at - 1)) || text.at(at - 1) == kZwnj)) continue;
            if (!out.contains(s.standard)) out.append(s.standard);
            break;
        }
    }
    return out;
}

} // namespace PersianHalfSpace
