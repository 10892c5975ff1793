#pragma once

#include <QString>

// Persian texts of the application frame: title, not-found page, exit confirmation.
struct AppTexts {
    static inline const QString appTitle = QStringLiteral("تسارو");
    static inline const QString pageNotFound = QStringLiteral("این صفحه وجود ندارد");
    static inline const QString backToHome = QStringLiteral("بازگشت به خانه");
    static inline const QString exitTitle = QStringLiteral("خروج از برنامه");
    static inline const QString exitQuestion = QStringLiteral("آیا مطمئن هستید که میخواهید از برنامه خارج شوید؟");
    static inline const QString stayInApp = QStringLiteral("ماندن در برنامه");
    static inline const QString exitAction = QStringLiteral("خروج");
};
