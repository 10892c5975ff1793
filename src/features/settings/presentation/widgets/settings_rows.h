#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ListRow;

// One row of the settings page: an icon tile in the row's tint (the theme's primary colour
// by default), the title, an optional subtitle and at the end the given view, or the forward
// chevron when the row can be tapped.
struct SettingsItemOptions {
    QString icon;
    QString title;
    QString subtitle;
    std::function<void()> onTap;
    QWidget *trailing = nullptr;
    std::optional<QColor> color;
    QString name; // the row's object name
};
ListRow *settingsItem(SettingsItemOptions options);

// A titled group of rows on one card, a thin divider after every row but the last. A row
// that hides itself takes its divider with it.
QWidget *settingsSection(const QString &title, const QList<QWidget *> &children, const QString &name = {});

// The small blue count badge (white number on the primary colour, radius 12).
QWidget *settingsCountBadge(int count);
