#pragma once

// What is wrong with the geometry of a laid-out screen, in words a failing test can print:
// a widget that leaves its parent's box, two texts or controls drawn over each other, and a
// text cut (an ellipsis, a clipped word, a lost line) although it could wrap.

#include "app/application_fonts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/styled_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace layoutcheck {

// The application's fonts and theme, as a window of the application lays out with them (the
// tests' default font measures other widths). Once per process.
inline void useApplicationLook() {
    static const bool ready = [] {
        registerApplicationFonts();
        applyApplicationTheme(*qApp);
        return true;
    }();
    Q_UNUSED(ready);
}

// Runs the pending layout requests and the events they cause, a few rounds deep (a wrapped
// text resizes its row, which resizes its card, …).
inline void settleLayout() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

inline QString describe(const QWidget *w) {
    QString name = w->objectName();
    if (const auto *text = qobject_cast<const StyledText *>(w))
        name += QStringLiteral(" «") + text->text().left(40) + QStringLiteral("»");
    else if (const auto *label = qobject_cast<const QLabel *>(w))
        name += QStringLiteral(" «") + label->text().left(40) + QStringLiteral("»");
    return QStringLiteral("%1%2").arg(QString::fromLatin1(w->metaObject()->className()),
                                      name.isEmpty() ? QString() : QStringLiteral(" ") + name);
}

inline QString rectText(const QRect &r) {
    return QStringLiteral("(%1,%2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// True for what the checker leaves alone: a scrolled page inside its viewport (it is meant to
// be larger), the scroll bars, and layers drawn under or over the content that take no input
// (backgrounds, veils).
inline bool isScrolledContent(const QWidget *w) {
    const QWidget *parent = w->parentWidget();
    return parent && qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) &&
           static_cast<const QAbstractScrollArea *>(parent->parentWidget())->viewport() == parent;
}

inline bool isLayer(const QWidget *w) {
    return w->testAttribute(Qt::WA_TransparentForMouseEvents) && w->property("kitAccessibleDecorative").toBool();
}

// The part of `w` a person can see: its box in `root`'s coordinates, clipped by every
// ancestor up to `root`.
inline QRect visibleBox(const QWidget *w, const QWidget *root) {
    // Up the parents to `root`, clipping by each: the offsets add up on the way.
    QRect box(QPoint(0, 0), w->size());
    for (const QWidget *p = w; p != root; p = p->parentWidget()) {
        if (!p || p->isWindow()) return {}; // not drawn inside `root`
        box.translate(p->pos());
        const QWidget *parent = p->parentWidget();
        if (parent) box &= parent->rect();
    }
    return box & root->rect();
}

// True when the parent's layout places `w` (two such siblings never share pixels).
inline bool isLaidOut(const QWidget *w) {
    const QWidget *parent = w->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<QWidget *>(w)) >= 0;
}

inline bool hasShownChildren(const QWidget *w) {
    for (const QObject *o : w->children())
        if (o->isWidgetType() && !static_cast<const QWidget *>(o)->isHidden() &&
            !static_cast<const QWidget *>(o)->isWindow())
            return true;
    return false;
}

// A text that does not show whole in its box: cut with an ellipsis, wider than a one-line
// label, or with more lines than its height holds.
inline QString textFault(const QWidget *w) {
    if (const auto *text = qobject_cast<const StyledText *>(w)) {
        if (text->isElided()) return QStringLiteral("is cut with an ellipsis");
        if (text->maxLines() != 1 && text->heightForWidth(text->width()) > text->height() + 1)
            return QStringLiteral("needs %1 px of height, has %2")
                .arg(text->heightForWidth(text->width()))
                .arg(text->height());
        if (text->maxLines() == 1 && !text->scalesDownToFit() && text->sizeHint().width() > text->width() + 1)
            return QStringLiteral("needs %1 px of width, has %2").arg(text->sizeHint().width()).arg(text->width());
    } else if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText) return {};
        const QRect inside = label->contentsRect();
        if (!label->wordWrap()) {
            const qreal natural = QFontMetricsF(label->font()).horizontalAdvance(label->text());
            if (natural > inside.width() + 1)
                return QStringLiteral("needs %1 px of width, has %2").arg(qCeil(natural)).arg(inside.width());
        } else if (label->heightForWidth(label->width()) > label->height() + 1) {
            return QStringLiteral("needs %1 px of height, has %2")
                .arg(label->heightForWidth(label->width()))
                .arg(label->height());
        }
    }
    return {};
}

// The box `w` is judged in: the page of the nearest scroll area around it (all of the page,
// also what is scrolled out of sight), else `root`.
inline const QWidget *scopeOf(const QWidget *w, const QWidget *root) {
    for (const QWidget *p = w; p && p != root; p = p->parentWidget())
        if (isScrolledContent(p)) return p;
    return root;
}

// Every fault of the shown widgets under `root` (itself included for its texts).
inline QStringList faults(QWidget *root) {
    QStringList out;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    QHash<const QWidget *, QList<QPair<QWidget *, QRect>>> leavesByScope;
    for (QWidget *w : std::as_const(all)) {
        if (w->isWindow() && w != root) continue;
        if (w != root && !w->isVisibleTo(root)) continue;
        if (w->width() <= 0 || w->height() <= 0) continue;
        if (qobject_cast<QScrollBar *>(w) || isLayer(w)) continue;
        const QWidget *scope = scopeOf(w, root);
        const QRect seen = visibleBox(w, scope);
        if (seen.isEmpty()) continue; // clipped away
        if (w != root && !isScrolledContent(w)) {
            const QWidget *parent = w->parentWidget();
            if (!parent->rect().contains(w->geometry()))
                out << QStringLiteral("%1 %2 leaves its parent %3 (%4×%5)")
                           .arg(describe(w), rectText(w->geometry()), describe(parent))
                           .arg(parent->width())
                           .arg(parent->height());
        }
        const QString text = textFault(w);
        if (!text.isEmpty()) out << describe(w) + QStringLiteral(" ") + text;
        if (!hasShownChildren(w)) leavesByScope[scope].append({w, seen});
        // Siblings a layout places side by side or one under the other.
        if (w->layout()) {
            QList<QWidget *> placed;
            for (QObject *o : w->children())
                if (o->isWidgetType()) {
                    auto *child = static_cast<QWidget *>(o);
                    if (!child->isHidden() && !child->isWindow() && child->width() > 0 && child->height() > 0 &&
                        isLaidOut(child))
                        placed.append(child);
                }
            for (qsizetype i = 0; i < placed.size(); ++i)
                for (qsizetype j = i + 1; j < placed.size(); ++j) {
                    const QRect both = placed[i]->geometry() & placed[j]->geometry();
                    if (both.width() > 1 && both.height() > 1)
                        out << QStringLiteral("%1 %2 overlaps its sibling %3 %4")
                                   .arg(describe(placed[i]), rectText(placed[i]->geometry()), describe(placed[j]),
                                        rectText(placed[j]->geometry()));
                }
        }
    }
    // Leaves (texts, icons, controls without children) never share pixels.
    for (const auto &leaves : std::as_const(leavesByScope))
        for (qsizetype i = 0; i < leaves.size(); ++i)
            for (qsizetype j = i + 1; j < leaves.size(); ++j) {
                const QRect both = leaves[i].second & leaves[j].second;
                if (both.width() > 1 && both.height() > 1)
                    out << QStringLiteral("%1 %2 overlaps %3 %4")
                               .arg(describe(leaves[i].first), rectText(leaves[i].second), describe(leaves[j].first),
                                    rectText(leaves[j].second));
            }
    return out;
}

} // namespace layoutcheck
