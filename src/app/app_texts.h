#pragma once

#include <QString>

// Persian texts of the application frame: title and not-found page.
struct AppTexts {
    static inline const QString appTitle = QStringLiteral("تسارو");
    static inline const QString pageNotFound = QStringLiteral("این صفحه وجود ندارد");
    static inline const QString backToHome = QStringLiteral("بازگشت به خانه");
};
