#pragma once

#include <QString>

// Texts of the navigation shells.
struct NavTexts {
    static inline const QString brandLatin = QStringLiteral("Tessaro");
    static inline const QString brandSubtitle = QStringLiteral("مدیریت ارتباطات مالی");
    static inline const QString workspaceCaption = QStringLiteral("فضای کاری");
    static inline const QString sidebarFooter = QStringLiteral("تسارو  /  مدیریت مالی");
    static QString shortcutTooltip(const QString &label, int number) {
        return label + QStringLiteral(" · Ctrl+") + QString::number(number);
    }
};
