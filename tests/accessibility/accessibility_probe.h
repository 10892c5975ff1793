#pragma once

#include "shared/navigation/adaptive_nav_shell.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>

// Reads widgets the way an assistive technology does: through their accessible interfaces.
namespace probe {

inline QAccessibleInterface *of(QWidget *w) { return QAccessible::queryAccessibleInterface(w); }

inline QString name(QAccessibleInterface *i) { return i ? i->text(QAccessible::Name) : QString(); }
inline QString description(QAccessibleInterface *i) { return i ? i->text(QAccessible::Description) : QString(); }

inline QStringList actions(QAccessibleInterface *i) {
    QAccessibleActionInterface *a = i ? i->actionInterface() : nullptr;
    return a ? a->actionNames() : QStringList();
}

inline bool canPress(QAccessibleInterface *i) { return actions(i).contains(QAccessibleActionInterface::pressAction()); }

inline void press(QAccessibleInterface *i) {
    i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Visits every node an assistive technology is shown (hidden and decorative ones left out),
// depth first, with the path of names and roles that leads to it.
inline void walk(QAccessibleInterface *node, const std::function<void(QAccessibleInterface *, const QString &)> &visit,
                 const QString &path = {}) {
    if (!node || node->state().invisible) return;
    const QString here =
        path + QStringLiteral(" / ") + QString::number(node->role(), 16) + QLatin1Char(':') + name(node);
    visit(node, here);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), visit, here);
}

// The first visible node below `root` with this name (and role, unless NoRole).
inline QAccessibleInterface *find(QWidget *root, const QString &name, QAccessible::Role role = QAccessible::NoRole) {
    QAccessibleInterface *found = nullptr;
    walk(of(root), [&](QAccessibleInterface *i, const QString &) {
        if (!found && probe::name(i) == name && (role == QAccessible::NoRole || i->role() == role)) found = i;
    });
    return found;
}

// The nodes below `root` that offer a press action.
inline QList<QAccessibleInterface *> pressable(QWidget *root) {
    QList<QAccessibleInterface *> out;
    walk(of(root), [&](QAccessibleInterface *i, const QString &) {
        if (canPress(i)) out.append(i);
    });
    return out;
}

inline QWidget *widgetOf(QAccessibleInterface *i) { return i ? qobject_cast<QWidget *>(i->object()) : nullptr; }

// Three destinations for navigation shells.
inline QList<AppNavDestination> destinations() {
    return {{QStringLiteral("home_outlined"), QStringLiteral("home_rounded"), QStringLiteral("خانه")},
            {QStringLiteral("people_outline"), QStringLiteral("people"), QStringLiteral("مشتریان")},
            {QStringLiteral("settings_outlined"), QStringLiteral("settings"), QStringLiteral("تنظیمات")}};
}

// The widget with keyboard focus.
inline QWidget *focused() { return QApplication::focusWidget(); }

} // namespace probe
