#pragma once

#include <QString>

// Texts of the navigation shells and the back handling.
struct NavTexts {
    static inline const QString brandLatin = QStringLiteral("Tessaro");
    static inline const QString brandSubtitle = QStringLiteral("مدیریت ارتباطات مالی");
    static inline const QString workspaceCaption = QStringLiteral("فضای کاری");
    static inline const QString sidebarFooter = QStringLiteral("تسارو  /  مدیریت مالی");
    static inline const QString exitTitle = QStringLiteral("خروج از برنامه");
    static inline const QString exitQuestion =
        QStringLiteral("آیا مطمئن هستید که می‌خواهید از برنامه خارج شوید؟");
    static inline const QString stayInApp = QStringLiteral("ماندن در برنامه");
    static inline const QString exitAction = QStringLiteral("خروج");
    // The back button's tooltip (the toolkit's Persian word for it).
    static inline const QString back = QStringLiteral("برگشت");
    static QString shortcutTooltip(const QString &label, int number) {
        return label + QStringLiteral(" · Ctrl+") + QString::number(number);
    }
};
