#pragma once

#include <QString>
#include <QStringList>

// Persian words that standard writing spells with the zero-width non-joiner (U+200C):
// the plural suffixes "ها", "های", "هایی" after a joining letter, the verb prefixes "می" and
// "نمی", and compounds such as "ثبت‌نام" or "به‌روزرسانی". Texts shown to the user carry the
// half-space; texts compared with or sent to the server keep the server's spelling.
namespace PersianHalfSpace {

inline constexpr QChar kZwnj = QChar(0x200C);

// Every listed word as it is written, with its half-spaces.
const QStringList &words();

// The listed words that `text` holds without their half-space ("تراکنشها" for
// "تراکنش‌ها"), each written with it, in the order of the list. A listed spelling counts
// only at the start of a word, so "نمیشود" is reported once, as "نمی‌شود".
QStringList missing(const QString &text);

// The standard spelling of each word that `text` writes in another way ("بروزرسانی" or
// "به روزرسانی" for "به‌روزرسانی", "به زودی" for "به‌زودی"), in the order of the list.
QStringList otherSpellings(const QString &text);

} // namespace PersianHalfSpace
