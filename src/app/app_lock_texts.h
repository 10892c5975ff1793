#pragma once

#include "core/utils/number_format.h"

#include <QString>

#include <chrono>

// The lock screen's texts.
struct LockTexts {
    static inline const QString title = QStringLiteral("تسارو قفل است");
    static inline const QString prompt = QStringLiteral("برای ادامه کد PIN خود را وارد کنید");
    static inline const QString wrongPin = QStringLiteral("کد PIN اشتباه است");
    static inline const QString pinNotChecked = QStringLiteral("کد PIN بررسی نشد؛ دوباره تلاش کنید");
    static inline const QString biometricTooltip = QStringLiteral("ورود با اثر انگشت");
    static inline const QString backspace = QStringLiteral("⌫");
    // Locked because the keyring could not be read (whether a PIN is set is not known).
    static inline const QString storageUnavailable = QStringLiteral(
        "کلیدهای امن سیستم (کی‌رینگ) خوانده نشد و معلوم نیست کد PIN تعیین شده است یا نه؛ "
        "برای "
        "همین "
        "تسارو قفل ماند. کی‌رینگ را باز کنید و دوباره تلاش کنید.");
    static inline const QString retry = QStringLiteral("تلاش دوباره");
    // After too many wrong entries: how long until the next one is checked (seconds up to
    // two minutes, then whole minutes), in Persian digits.
    static QString retryWait(std::chrono::milliseconds remaining);
};
