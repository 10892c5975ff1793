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
    // After too many wrong entries: how long until the next one is checked (seconds up to
    // two minutes, then whole minutes), in Persian digits.
    static QString retryWait(std::chrono::milliseconds remaining);
};
