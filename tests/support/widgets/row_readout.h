#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QStringList>
#include <QWidget>

#include <functional>

// What a screen reader says when it reaches a row or a card of a list (the node of it that
// takes presses, where Tab stops), and which of the texts the row shows it leaves unsaid.
namespace readout {

inline QAccessibleInterface *accessibleOf(QWidget *w) { return w ? QAccessible::queryAccessibleInterface(w) : nullptr; }

inline bool offersPress(QAccessibleInterface *node) {
    QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// The nodes at and below `root` that offer a press, depth first (a row before the buttons in
// it); hidden ones and what is below them left out.
inline QList<QAccessibleInterface *> pressTargets(QWidget *root) {
    QList<QAccessibleInterface *> out;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node || node->state().invisible) return;
        if (offersPress(node)) out.append(node);
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(accessibleOf(root));
    return out;
}

// The row's own press target: the first node of it that takes presses.
inline QAccessibleInterface *target(QWidget *row) { return pressTargets(row).value(0); }

// What is heard on reaching a node: its name, then its description.
inline QString heard(QAccessibleInterface *node) {
    if (!node) return {};
    const QString name = node->text(QAccessible::Name);
    const QString description = node->text(QAccessible::Description);
    return description.isEmpty() ? name : name + QStringLiteral("، ") + description;
}

// The texts `row` shows (every visible text and label of it) that are not heard on reaching
// `node`, leaving out those of controls nested in it, which are read as nodes of their own.
inline QStringList unheard(QWidget *row, QAccessibleInterface *node) {
    auto *own = node ? qobject_cast<QWidget *>(node->object()) : nullptr;
    if (!own) return {QStringLiteral("<no press target>")};
    const QString said = heard(node);
    QStringList missing;
    QList<QWidget *> widgets = row->findChildren<QWidget *>();
    widgets.prepend(row);
    for (QWidget *w : std::as_const(widgets)) {
        if (!w->isVisibleTo(row->window())) continue;
        QAccessibleInterface *i = accessibleOf(w);
        if (!i || i->state().invisible) continue;
        const QAccessible::Role role = i->role();
        if (role != QAccessible::StaticText && role != QAccessible::Heading) continue;
        bool nested = false;
        for (QWidget *p = w; p && p != own; p = p->parentWidget()) {
            if (p != w && (qobject_cast<QAbstractButton *>(p) || offersPress(accessibleOf(p)))) nested = true;
        }
        const QString text = i->text(QAccessible::Name).trimmed();
        if (nested || text.isEmpty() || !own->isAncestorOf(w)) continue;
        if (!said.contains(text)) missing.append(text);
    }
    return missing;
}

} // namespace readout
