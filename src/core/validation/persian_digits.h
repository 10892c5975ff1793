#pragma once

#include <QString>

// Every Persian digit (U+06F0..U+06F9) and Arabic-Indic digit (U+0660..U+0669) replaced by
// the ASCII digit of the same value; all else unchanged. A text without such digits comes
// back as the same (shared) string.
QString normalisePersianDigits(const QString &text);
// normalisePersianDigits, then every character that is not an ASCII digit removed.
QString asciiDigitsOnly(const QString &text);
// True when the text, trimmed and normalised, is not empty (the server judges the number).
bool validateNationalId(const QString &text);
