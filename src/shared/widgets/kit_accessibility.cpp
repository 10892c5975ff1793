#include "shared/widgets/kit_accessibility.h"

#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/application_cover.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const char *const kRoleProperty = "kitAccessibleRole";
const char *const kSelectedProperty = "kitAccessibleSelected";
const char *const kSelectableProperty = "kitAccessibleSelectable";
const char *const kBusyProperty = "kitAccessibleBusy";
const char *const kDecorativeProperty = "kitAccessibleDecorative";

const QString kTextSeparator = QStringLiteral("، ");

// ---- what a widget is ----

enum class Kind {
    Decoration,   // skipped by assistive technologies
    Label,        // a text, named by it
    Graphic,      // an image: decoration unless it has a name or a tooltip
    Tappable,     // a KitTappable: a button while it acts (or always, for the glass buttons)
    Button,       // a QAbstractButton of our own
    Dialog,       // a glass dialog or sheet
    Notification, // a snack bar
    Group,        // a container with a role of its own
};

bool isDecorative(const QWidget *w) { return w->property(kDecorativeProperty).toBool(); }

std::optional<QAccessible::Role> explicitRole(const QWidget *w) {
    const QVariant v = w->property(kRoleProperty);
    if (!v.isValid()) return std::nullopt;
    return QAccessible::Role(v.toInt());
}

bool hasKitProperties(const QWidget *w) {
    return w->property(kRoleProperty).isValid() || w->property(kSelectedProperty).isValid() ||
           w->property(kSelectableProperty).isValid() || w->property(kBusyProperty).isValid();
}

// Qt describes its own buttons well; ours (any subclass, even one without Q_OBJECT, or a
// stock button given kit semantics) get the kit's press that runs the click at once.
bool isOwnButton(const QAbstractButton *button) {
    if (qobject_cast<const QToolButton *>(button)) return false;
    if (auto *push = qobject_cast<const QPushButton *>(button); push && push->menu()) return false;
    if (hasKitProperties(button)) return true;
    const QMetaObject *own = button->metaObject();
    for (const QMetaObject *stock : {&QPushButton::staticMetaObject, &QCheckBox::staticMetaObject,
                                     &QRadioButton::staticMetaObject, &QCommandLinkButton::staticMetaObject}) {
        if (own == stock) return false;
    }
    return true;
}

// The glass buttons are buttons even while they take no taps (loading, no callback).
bool isAlwaysButton(const QWidget *w) {
    return qobject_cast<const GlassFilledButton *>(w) || qobject_cast<const GlassFloatingActionButton *>(w) ||
           qobject_cast<const TessaroPrimaryCta *>(w);
}

std::optional<Kind> kindOf(QWidget *w) {
    if (isDecorative(w)) return Kind::Decoration;
    if (qobject_cast<GlassModalRoute *>(w)) return Kind::Dialog;
    if (qobject_cast<GlassSnackBar *>(w)) return Kind::Notification;
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (isOwnButton(button)) return Kind::Button;
        return std::nullopt;
    }
    if (dynamic_cast<KitTappable *>(w)) return Kind::Tappable;
    if (const auto role = explicitRole(w)) {
        if (*role == QAccessible::StaticText || *role == QAccessible::Heading) return Kind::Label;
        if (*role == QAccessible::Graphic) return Kind::Graphic;
    }
    if (qobject_cast<StyledText *>(w) || qobject_cast<TessaroStatusPill *>(w) || qobject_cast<TessaroGradeChip *>(w)) {
        return Kind::Label;
    }
    if (qobject_cast<IconView *>(w) || qobject_cast<GlassSpinner *>(w) || qobject_cast<TessaroInitialAvatar *>(w) ||
        qobject_cast<AppLogo *>(w)) {
        return Kind::Graphic;
    }
    if (qobject_cast<GlassAppBar *>(w) || qobject_cast<GlassSegmentTabBar *>(w) || hasKitProperties(w))
        return Kind::Group;
    return std::nullopt;
}

// ---- texts ----

QString ownText(const QWidget *w) {
    if (auto *styled = qobject_cast<const StyledText *>(w)) return styled->text();
    if (auto *label = qobject_cast<const QLabel *>(w)) return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return QString(button->text()).remove(QLatin1Char('&'));
    return {};
}

// Roles that name no control: a widget given one (a row without a tap) is pressed by nothing.
bool isPassiveRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::StaticText:
    case QAccessible::Heading:
    case QAccessible::Graphic:
    case QAccessible::Grouping:
    case QAccessible::Client:
    case QAccessible::AlertMessage: return true;
    default: return false;
    }
}

// A widget that assistive technologies reach as a control of its own: a button (not one
// given a passive role), a tappable surface or anything Tab stops at.
bool isOwnControl(const QWidget *w) {
    if (w->focusPolicy() & Qt::TabFocus) return true;
    if (qobject_cast<const QAbstractButton *>(w)) {
        const auto role = explicitRole(w);
        return !role || !isPassiveRole(*role);
    }
    auto *t = dynamic_cast<const KitTappable *>(w);
    return t && t->isTappable();
}

// Without `withControls`, the controls inside are left out: they are read as nodes of their
// own, and a row that says "مشاهده جزئیات" in its name only says it twice.
void collectText(const QWidget *w, QStringList &out, bool root, bool withControls = true) {
    if (!root && (w->isHidden() || w->isWindow() || isDecorative(w))) return;
    if (!root && !withControls && isOwnControl(w)) return;
    if (!root && !w->accessibleName().isEmpty()) {
        out.append(w->accessibleName());
        return;
    }
    const QString own = ownText(w).trimmed();
    if (!own.isEmpty()) {
        out.append(own);
        return;
    }
    for (QObject *child : w->children()) {
        if (auto *cw = qobject_cast<QWidget *>(child)) collectText(cw, out, false, withControls);
    }
}

// Texts as the eye reads them: one after the other with a pause between them, a label that
// ends in a colon run on into its value ("گیرنده: مریم"), a sentence that ends in its own
// stop followed by the next text without another pause.
QString joinTexts(QStringList texts) {
    texts.removeAll(QString());
    QString out;
    for (const QString &t : std::as_const(texts)) {
        if (!out.isEmpty()) {
            const QChar last = out.back();
            const bool runsOn = last == QLatin1Char(':') || last == QLatin1Char('.') || last == QLatin1Char('!') ||
                                last == QLatin1Char('?') || last == QChar(0x061F); // the Persian question mark
            out += runsOn ? QStringLiteral(" ") : kTextSeparator;
        }
        out += t;
    }
    return out;
}

// The texts a control shows of its own, without those of the controls inside it.
QString controlText(const QWidget *w) {
    QStringList texts;
    collectText(w, texts, true, false);
    return joinTexts(texts);
}

// The title of a glass app bar or of an alert dialog (announced as a heading).
bool isTitleText(const QWidget *w) {
    auto within = [w](const QWidget *title) { return title && (title == w || title->isAncestorOf(w)); };
    for (const QWidget *q = w->parentWidget(); q && !q->isWindow(); q = q->parentWidget()) {
        if (auto *dialog = qobject_cast<const GlassAlertDialog *>(q)) return within(dialog->titleView());
        if (auto *bar = qobject_cast<const GlassAppBar *>(q)) return within(bar->title());
    }
    return false;
}

GlassAlertDialog *alertDialogIn(QWidget *content) {
    if (!content) return nullptr;
    if (auto *alert = qobject_cast<GlassAlertDialog *>(content)) return alert;
    return content->findChild<GlassAlertDialog *>();
}

QString routeTitle(GlassModalRoute *route) {
    QWidget *content = route->content();
    if (!content) return {};
    if (!content->accessibleName().isEmpty()) return content->accessibleName();
    if (GlassAlertDialog *alert = alertDialogIn(content)) {
        if (alert->titleView()) return KitAccessibility::visibleText(alert->titleView());
    }
    // A sheet is named by its first text (its heading).
    const auto texts = content->findChildren<StyledText *>();
    for (StyledText *t : texts) {
        if (!t->isHidden() && !t->text().trimmed().isEmpty()) return t->text().trimmed();
    }
    return {};
}

QString routeBody(GlassModalRoute *route) {
    QWidget *content = route->content();
    if (!content) return {};
    if (!content->accessibleDescription().isEmpty()) return content->accessibleDescription();
    if (GlassAlertDialog *alert = alertDialogIn(content); alert && alert->contentView()) {
        return KitAccessibility::visibleText(alert->contentView());
    }
    return {};
}

bool hasInteractiveDescendant(const QWidget *w) {
    const auto children = w->findChildren<QWidget *>();
    for (QWidget *c : children) {
        if (c->isHidden()) continue;
        if (isOwnControl(c)) return true;
    }
    return false;
}

// ---- the interface ----

// Describes a widget from what it is now (its kind is looked up at every call, so a widget
// described after its interface was made, or while it was still being built, still reads
// right); a widget that is none of the kit's reads as the toolkit's plain widget.
QWidget *modalScopeOf(QWidget *window);
bool isCovered(const QWidget *w);

class KitAccessibleWidget : public QAccessibleWidget {
public:
    // A stand-in describes a widget of a window the application cover holds in place of the
    // toolkit's own description, until the cover goes.
    explicit KitAccessibleWidget(QWidget *w, bool standIn = false) : QAccessibleWidget(w), m_standIn(standIn) {}

    bool isStandIn() const { return m_standIn; }

    QAccessible::Role role() const override {
        const auto kind = kindOf(widget());
        if (!kind) return QAccessibleWidget::role();
        QWidget *w = widget();
        if (const auto role = explicitRole(w)) return *role;
        switch (*kind) {
        case Kind::Decoration:
        case Kind::Graphic: return qobject_cast<GlassSpinner *>(w) ? QAccessible::Animation : QAccessible::Graphic;
        case Kind::Label: return isTitleText(w) ? QAccessible::Heading : QAccessible::StaticText;
        case Kind::Tappable: return acts() ? QAccessible::Button : QAccessible::Client;
        case Kind::Button: {
            auto *b = static_cast<QAbstractButton *>(w);
            if (!b->isCheckable() || isSelectable()) return QAccessible::Button;
            return b->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        }
        case Kind::Dialog: return QAccessible::Dialog;
        case Kind::Notification: return QAccessible::Notification;
        case Kind::Group:
            if (qobject_cast<GlassAppBar *>(w)) return QAccessible::ToolBar;
            if (qobject_cast<GlassSegmentTabBar *>(w)) return QAccessible::PageTabList;
            return QAccessible::Client;
        }
        return QAccessible::Client;
    }

    QString text(QAccessible::Text t) const override {
        // Behind the cover over its window (the app lock) a widget says nothing at all.
        if (isCovered(widget())) return {};
        const auto kind = kindOf(widget());
        if (!kind) return QAccessibleWidget::text(t);
        QWidget *w = widget();
        if (t == QAccessible::Name) {
            if (!w->accessibleName().isEmpty()) return w->accessibleName();
            return derivedName(*kind);
        }
        if (t == QAccessible::Description) {
            if (!w->accessibleDescription().isEmpty()) return w->accessibleDescription();
            if (*kind == Kind::Dialog) return routeBody(static_cast<GlassModalRoute *>(w));
            // A tooltip that only repeats the name adds nothing.
            const QString tip = w->toolTip();
            return tip == text(QAccessible::Name) ? QString() : tip;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (isCovered(widget())) {
            s.invisible = true;
            s.offscreen = true;
            s.focusable = false;
            s.focused = false;
            return s;
        }
        const auto kind = kindOf(widget());
        if (!kind) return s;
        QWidget *w = widget();
        if (*kind == Kind::Decoration || (*kind == Kind::Graphic && text(QAccessible::Name).isEmpty()))
            s.invisible = true;
        if (*kind == Kind::Tappable && acts() && !tappable()->isTappable()) s.disabled = true;
        if (*kind == Kind::Button) {
            auto *b = static_cast<QAbstractButton *>(w);
            if (isSelectable()) {
                s.selectable = true;
                s.selected = b->isChecked();
            } else if (b->isCheckable()) {
                s.checkable = true;
                s.checked = b->isChecked();
            }
            s.pressed = b->isDown();
            if (auto *push = qobject_cast<QPushButton *>(b); push && push->isDefault()) s.defaultButton = true;
        }
        if (const QVariant selected = w->property(kSelectedProperty); selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        if (w->property(kBusyProperty).toBool()) s.busy = true;
        if (auto *glass = qobject_cast<GlassFilledButton *>(w); glass && glass->isLoading()) s.busy = true;
        if (*kind == Kind::Dialog) s.modal = true;
        return s;
    }

    int childCount() const override {
        if (isLeaf() || isCovered(widget())) return 0;
        return ownChildCount() + int(openPopups().size());
    }
    QAccessibleInterface *child(int index) const override {
        if (isLeaf() || index < 0 || isCovered(widget())) return nullptr;
        const int own = ownChildCount();
        if (index >= own) {
            const QList<QWidget *> popups = openPopups();
            return index - own < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index - own))
                                               : nullptr;
        }
        if (const auto only = modalChildren()) return QAccessible::queryAccessibleInterface(only->at(index));
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (isLeaf() || !child || isCovered(widget())) return -1;
        if (const int popup = int(openPopups().indexOf(qobject_cast<QWidget *>(child->object()))); popup >= 0)
            return ownChildCount() + popup;
        if (const auto only = modalChildren()) return int(only->indexOf(qobject_cast<QWidget *>(child->object())));
        return QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override {
        if (isCovered(widget())) return {};
        QStringList names;
        if (canPress()) {
            names << pressAction();
            const QAccessible::Role r = role();
            if (r == QAccessible::CheckBox || r == QAccessible::RadioButton) names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override {
        if (isCovered(widget())) return;
        if (name == pressAction() || name == toggleAction()) {
            if (!canPress()) return;
            // The same path as a click: a button's click signal, a surface's tap callback.
            if (auto *b = qobject_cast<QAbstractButton *>(widget()))
                b->click();
            else if (KitTappable *t = tappable())
                t->tap();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override {
        if (name == pressAction() && canPress()) return {QStringLiteral("Space"), QStringLiteral("Enter")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    // While a dialog, a sheet or the lock's cover is open over a window, assistive technology
    // reaches only that (and the snack bars above it): the page behind is out of its reach,
    // as it is out of the keyboard's.
    int ownChildCount() const {
        if (const auto only = modalChildren()) return int(only->size());
        return QAccessibleWidget::childCount();
    }

    // A window's open popup menus (a record's or a folder's "⋮", a list's order): windows of
    // their own, which the toolkit leaves out of the application's tree, are listed after the
    // window's children; one opened without a parent belongs to the active window.
    QList<QWidget *> openPopups() const {
        QWidget *w = widget();
        if (!w->isWindow() || qobject_cast<QMenu *>(w)) return {};
        QList<QWidget *> out;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!qobject_cast<QMenu *>(top) || !top->isVisible() || top == w) continue;
            if (ApplicationCover::instance().hides(top)) continue;
            QWidget *anchor = top->parentWidget();
            if (anchor ? anchor->window() == w : QApplication::activeWindow() == w) out.append(top);
        }
        return out;
    }

    std::optional<QList<QWidget *>> modalChildren() const {
        QWidget *w = widget();
        if (!w->isWindow()) return std::nullopt;
        QWidget *scope = modalScopeOf(w);
        if (!scope) return std::nullopt;
        QList<QWidget *> out;
        for (QObject *o : w->children()) {
            auto *c = qobject_cast<QWidget *>(o);
            if (!c || c->isWindow()) continue;
            if (c == scope || c->isAncestorOf(scope) || qobject_cast<GlassSnackBar *>(c)) out.append(c);
        }
        return out;
    }

    KitTappable *tappable() const { return dynamic_cast<KitTappable *>(widget()); }
    bool isSelectable() const { return widget()->property(kSelectableProperty).toBool(); }

    // A tappable surface is a button while it takes taps; the glass buttons always are.
    bool acts() const {
        QWidget *w = widget();
        if (const auto role = explicitRole(w)) return *role != QAccessible::Client;
        return isAlwaysButton(w) || (tappable() && tappable()->isTappable());
    }

    bool canPress() const {
        QWidget *w = widget();
        if (!w->isEnabled()) return false;
        const auto kind = kindOf(w);
        // A button given a passive role (a row without a tap) offers no press it would not
        // carry out.
        if (kind == Kind::Button) return !explicitRole(w) || !isPassiveRole(*explicitRole(w));
        if (kind == Kind::Tappable) return tappable()->isTappable();
        return false;
    }

    // Texts, images and buttons are single nodes: a button's texts become its name, unless
    // it holds controls of its own.
    bool isLeaf() const {
        const auto kind = kindOf(widget());
        if (!kind) return false;
        switch (*kind) {
        case Kind::Decoration:
        case Kind::Label:
        case Kind::Graphic: return true;
        case Kind::Tappable: return acts() && !hasInteractiveDescendant(widget());
        case Kind::Button: return !hasInteractiveDescendant(widget());
        default: return false;
        }
    }

    QString derivedName(Kind kind) const {
        QWidget *w = widget();
        switch (kind) {
        case Kind::Decoration: return {};
        case Kind::Label: return KitAccessibility::visibleText(w);
        case Kind::Graphic: return w->toolTip();
        case Kind::Tappable:
        case Kind::Button: {
            if (kind == Kind::Tappable && !acts()) return {};
            // A loading glass button shows only its spinner, but keeps its label.
            if (auto *glass = qobject_cast<GlassFilledButton *>(w); glass && !glass->label().isEmpty())
                return glass->label();
            const QString shown = controlText(w);
            return shown.isEmpty() ? w->toolTip() : shown;
        }
        case Kind::Dialog: return routeTitle(static_cast<GlassModalRoute *>(w));
        case Kind::Notification: return static_cast<GlassSnackBar *>(w)->message();
        case Kind::Group: return {};
        }
        return {};
    }

    bool m_standIn = false;
};

// Widgets given a stand-in description while they were covered.
QList<QPointer<QWidget>> &standIns() {
    static QList<QPointer<QWidget>> widgets;
    return widgets;
}

// Widgets the kit left to the toolkit to describe (a field, a stock button, a scroll bar):
// their descriptions read and change what they hold, so a cover that comes over them drops
// those. Destroyed widgets are cleared out as the list grows.
QList<QPointer<QWidget>> &toolkitDescribed() {
    static QList<QPointer<QWidget>> widgets;
    return widgets;
}

void rememberToolkitDescribed(QWidget *w) {
    static qsizetype pruneAt = 256;
    QList<QPointer<QWidget>> &widgets = toolkitDescribed();
    if (widgets.size() >= pruneAt) {
        widgets.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
        pruneAt = std::max<qsizetype>(256, widgets.size() * 2);
    }
    widgets.append(w);
}

// The application itself: its windows, except while the application cover stands, when only
// the windows it stands in are told of (the toolkit's own root lists every window, hidden
// ones too).
class KitApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override {
        if (const auto shown = coveredWindows()) return int(shown->size());
        return QAccessibleApplication::childCount();
    }
    QAccessibleInterface *child(int index) const override {
        if (const auto shown = coveredWindows()) {
            return index >= 0 && index < shown->size() ? QAccessible::queryAccessibleInterface(shown->at(index))
                                                       : nullptr;
        }
        return QAccessibleApplication::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (const auto shown = coveredWindows())
            return child ? int(shown->indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
        return QAccessibleApplication::indexOfChild(child);
    }
    QAccessibleInterface *focusChild() const override {
        if (const auto shown = coveredWindows()) {
            for (QWidget *window : *shown) {
                if (window->isActiveWindow()) return QAccessible::queryAccessibleInterface(window);
            }
            return nullptr;
        }
        return QAccessibleApplication::focusChild();
    }

private:
    static std::optional<QList<QWidget *>> coveredWindows() {
        const ApplicationCover &cover = ApplicationCover::instance();
        if (!cover.isRaised()) return std::nullopt;
        return cover.coveredWindows();
    }
};

QAccessibleInterface *kitFactory(const QString &className, QObject *object) {
    if (!object) return nullptr;
    const bool ownClass = className == QLatin1String(object->metaObject()->className());
    if (object == QCoreApplication::instance()) return ownClass ? new KitApplicationAccessible : nullptr;
    if (!object->isWidgetType()) return nullptr;
    auto *w = static_cast<QWidget *>(object);
    // Outside the windows the application cover stands in, and beneath the cover over a
    // window (the app lock), the kit describes every widget (the toolkit's description of a
    // field would read and set its text).
    if (ownClass && isCovered(w)) {
        standIns().append(w);
        return new KitAccessibleWidget(w, true);
    }
    // Asked once per class up the hierarchy: a kit widget is answered at its own class; any
    // widget that reaches the plain QWidget (the toolkit has nothing better for it) is
    // answered there too, since it may be a kit widget still being built or not yet described.
    if (className == QLatin1String("QWidget")) return new KitAccessibleWidget(w);
    if (ownClass && kindOf(w)) return new KitAccessibleWidget(w);
    if (ownClass) rememberToolkitDescribed(w);
    return nullptr;
}

// ---- the keyboard ----

OverlayHost *overlaysOf(QWidget *window) {
    return window ? window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

GlassModalRoute *topRouteOf(QWidget *window) {
    OverlayHost *host = overlaysOf(window);
    return host ? host->topRoute() : nullptr;
}

// Where Tab moves: the cover over the whole window (the app lock), else the top dialog or
// sheet, else nothing narrower than the window.
QWidget *modalScopeOf(QWidget *window) {
    OverlayHost *host = overlaysOf(window);
    if (host && host->cover() && host->cover()->isVisible()) return host->cover();
    return topRouteOf(window);
}

// Below the cover over its window (the app lock): anything of the window but the window
// itself and what the cover holds; and everything of the application's other windows.
bool isCovered(const QWidget *w) {
    if (ApplicationCover::instance().hides(w)) return true;
    QWidget *window = w->window();
    if (w == window) return false;
    OverlayHost *host = overlaysOf(window);
    const QWidget *cover = host ? host->cover() : nullptr;
    return cover && cover->isVisible() && cover != w && !cover->isAncestorOf(w);
}

// Widgets that use Tab themselves.
bool keepsTab(const QWidget *w) {
    if (auto *edit = qobject_cast<const QTextEdit *>(w)) return !edit->tabChangesFocus();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(w)) return !edit->tabChangesFocus();
    if (auto *view = qobject_cast<const QAbstractItemView *>(w)) return view->tabKeyNavigation();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}

bool isFocusStop(const QWidget *w) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || w->focusProxy()) return false;
    // A scroll area that holds a page is no stop of its own: its content is.
    if (auto *area = qobject_cast<const QScrollArea *>(w); area && area->widget()) return false;
    return true;
}

// Siblings in reading order: lines from top to bottom (a widget whose middle lies within
// the band of the line above joins it), each line from the start side.
void sortReadingOrder(QList<QWidget *> &widgets, Qt::LayoutDirection direction) {
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](QWidget *a, QWidget *b) { return a->geometry().top() < b->geometry().top(); });
    QList<QList<QWidget *>> lines;
    int bandBottom = 0;
    for (QWidget *w : std::as_const(widgets)) {
        const QRect g = w->geometry();
        if (!lines.isEmpty() && g.top() + g.height() / 2 < bandBottom) {
            lines.last().append(w);
            bandBottom = qMax(bandBottom, g.top() + g.height());
        } else {
            lines.append({w});
            bandBottom = g.top() + g.height();
        }
    }
    const bool rtl = direction == Qt::RightToLeft;
    widgets.clear();
    for (QList<QWidget *> &line : lines) {
        std::stable_sort(line.begin(), line.end(), [rtl](QWidget *a, QWidget *b) {
            const int ax = a->geometry().left() + a->geometry().width() / 2;
            const int bx = b->geometry().left() + b->geometry().width() / 2;
            return rtl ? ax > bx : ax < bx;
        });
        widgets += line;
    }
}

// `place`, when given, is a widget that may hold the focus without being a stop (a page, a
// shell); `placeAt` is set to the number of stops that come before it in reading order.
void collectFocusStops(QWidget *node, QList<QWidget *> &out, bool scope, const QWidget *place = nullptr,
                       qsizetype *placeAt = nullptr) {
    if (!scope && (node->isHidden() || node->isWindow())) return;
    if (node == place && placeAt) *placeAt = out.size();
    if (isFocusStop(node)) out.append(node);
    QList<QWidget *> children;
    for (QObject *child : node->children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isHidden() && !w->isWindow()) children.append(w);
    }
    sortReadingOrder(children, node->layoutDirection());
    for (QWidget *child : std::as_const(children)) collectFocusStops(child, out, false, place, placeAt);
}

void ensureVisible(QWidget *w) {
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p)) area->ensureWidgetVisible(w);
    }
}

// Tab in reading order, Enter on buttons, Escape for the top dialog.
class KeyboardRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            if (auto *menu = qobject_cast<QMenu *>(watched)) closesWhenPressed(menu);
            return false;
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto *receiver = static_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // Only the first delivery: to the focus widget, or to the window when none has focus.
        QWidget *focus = QApplication::focusWidget();
        if (receiver != focus && !(receiver->isWindow() && (!focus || focus->window() != receiver))) return false;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
            return moveFocus(receiver, key->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        case Qt::Key_Escape: return mods == Qt::NoModifier && closeTopRoute(receiver);
        case Qt::Key_Return:
        case Qt::Key_Enter: return mods == Qt::NoModifier && !key->isAutoRepeat() && pressButton(receiver);
        default: return false;
        }
    }

private:
    // An item pressed through assistive technology runs its action as a click does, and the
    // menu closes as after a click (a click closes it before the action runs).
    static void closesWhenPressed(QMenu *menu) {
        static const char *const kHooked = "kitClosesWhenPressed";
        if (menu->property(kHooked).toBool()) return;
        menu->setProperty(kHooked, true);
        QObject::connect(menu, &QMenu::triggered, menu, [menu](QAction *action) {
            if (menu->isVisible() && action && !action->menu())
                QMetaObject::invokeMethod(menu, &QWidget::close, Qt::QueuedConnection);
        });
    }

    static bool moveFocus(QWidget *receiver, bool forward) {
        if (keepsTab(receiver)) return false;
        QWidget *window = receiver->window();
        if (qobject_cast<QDialog *>(window)) return false; // the toolkit's own dialogs keep their order
        QWidget *scope = modalScopeOf(window);
        if (!scope) scope = window;
        // Where the focus stands in reading order: on a stop, or on a widget that holds it
        // without being one (a page just shown), from which Tab goes to the first stop
        // inside it and Shift+Tab to the last one before it.
        QList<QWidget *> stops;
        qsizetype placeAt = -1;
        collectFocusStops(scope, stops, true, receiver, &placeAt);
        if (stops.isEmpty()) return scope != window;
        const qsizetype n = stops.size();
        const qsizetype at = stops.indexOf(receiver);
        qsizetype next = forward ? 0 : n - 1;
        if (at >= 0)
            next = forward ? (at + 1) % n : (at - 1 + n) % n;
        else if (placeAt >= 0 && receiver != scope)
            next = forward ? placeAt % n : (placeAt - 1 + n) % n;
        QWidget *target = stops[next];
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        ensureVisible(target);
        return true;
    }

    static bool closeTopRoute(QWidget *receiver) {
        GlassModalRoute *top = topRouteOf(receiver->window());
        // Inside the route its own key handling closes it.
        if (!top || top == receiver || top->isAncestorOf(receiver)) return false;
        if (top->isDismissible()) top->dismiss();
        return true;
    }

    static bool pressButton(QWidget *receiver) {
        auto *button = qobject_cast<QAbstractButton *>(receiver);
        if (!button || !button->isEnabled()) return false;
        // Push buttons that are (auto-)default or open a menu answer Enter themselves.
        if (auto *push = qobject_cast<QPushButton *>(button);
            push && (push->autoDefault() || push->isDefault() || push->menu())) {
            return false;
        }
        button->click();
        return true;
    }
};

QPointer<KeyboardRules> &keyboardRules() {
    static QPointer<KeyboardRules> rules;
    return rules;
}

// Tooltips as plain text. The toolkit's tooltip guesses the format of what it shows and
// draws a tip that looks like markup as markup, loading the pictures it names; tips carry
// names and messages that come from the server (a bank's name, a file's name, an error).
// A widget's own tip that looks like markup is shown escaped instead, as it reads. Menus
// and tab bars show the tips of their items themselves and keep doing so.
class PlainToolTips : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (qobject_cast<QMenu *>(widget) || qobject_cast<QTabBar *>(widget)) return false;
        const QString tip = widget->toolTip();
        if (tip.isEmpty() || !Qt::mightBeRichText(tip)) return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), widget, QRect(),
                           widget->toolTipDuration());
        return true;
    }
};

QPointer<PlainToolTips> &plainToolTips() {
    static QPointer<PlainToolTips> tips;
    return tips;
}

} // namespace

namespace KitAccessibility {

// Called at start-up before the first window; calling it again later (or after widgets were
// described) is harmless.
void install() {
    static bool factoryInstalled = false;
    if (!factoryInstalled) {
        factoryInstalled = true;
        QAccessible::installFactory(kitFactory);
    }
    // A description, once made, lasts as long as its widget: a widget described before the
    // kit's factory answered (a window shown while assistive technology already listened)
    // would keep the toolkit's plain one, with the page behind a lock, a dialog or a popup's
    // absence. Such descriptions are dropped, and made again the kit's way.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *w : widgets) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || dynamic_cast<KitAccessibleWidget *>(iface)) continue;
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        QAccessible::queryAccessibleInterface(w);
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(app);
        if (root && !dynamic_cast<KitApplicationAccessible *>(root)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(root));
            QAccessible::queryAccessibleInterface(app);
        }
    }
    if (!keyboardRules() && QCoreApplication::instance()) {
        keyboardRules() = new KeyboardRules(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(keyboardRules());
    }
    if (!plainToolTips() && QCoreApplication::instance()) {
        plainToolTips() = new PlainToolTips(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(plainToolTips());
    }
}

void forgetDescriptions(QWidget *window) {
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : std::as_const(widgets)) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || dynamic_cast<KitAccessibleWidget *>(iface)) continue;
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

void forgetDescriptionsBeneath(const QWidget *cover) {
    QWidget *window = cover->window();
    const QList<QPointer<QWidget>> widgets = std::exchange(toolkitDescribed(), {});
    QList<QPointer<QWidget>> kept;
    for (const QPointer<QWidget> &w : widgets) {
        if (!w) continue;
        if (w == window || w->window() != window || w == cover || cover->isAncestorOf(w)) {
            kept.append(w);
            continue;
        }
        // Described already (it was remembered while it was), so nothing new is made here. A
        // widget described again after the cover has gone is remembered again then.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (iface && !dynamic_cast<KitAccessibleWidget *>(iface))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
    toolkitDescribed() = kept + toolkitDescribed();
}

void forgetStandIns() {
    const QList<QPointer<QWidget>> widgets = std::exchange(standIns(), {});
    QList<QPointer<QWidget>> stillCovered;
    for (const QPointer<QWidget> &w : widgets) {
        if (!w) continue;
        if (isCovered(w)) {
            stillCovered.append(w);
            continue;
        }
        auto *iface = dynamic_cast<KitAccessibleWidget *>(QAccessible::queryAccessibleInterface(w));
        if (iface && iface->isStandIn()) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
    standIns() = stillCovered + standIns();
}

void setRole(QWidget *widget, QAccessible::Role role) { widget->setProperty(kRoleProperty, int(role)); }

void setSelected(QWidget *widget, bool selected) {
    const QVariant old = widget->property(kSelectedProperty);
    widget->setProperty(kSelectedProperty, selected);
    if (old.isValid() && old.toBool() != selected) {
        QAccessible::State changed;
        changed.selected = true;
        notifyStateChanged(widget, changed);
    }
}

void setSelectable(QAbstractButton *button) {
    button->setProperty(kSelectableProperty, true);
    QObject::connect(button, &QAbstractButton::toggled, button, [button] {
        QAccessible::State changed;
        changed.selected = true;
        notifyStateChanged(button, changed);
    });
}

void setBusy(QWidget *widget, bool busy) {
    if (widget->property(kBusyProperty).toBool() == busy) return;
    widget->setProperty(kBusyProperty, busy);
    QAccessible::State changed;
    changed.busy = true;
    notifyStateChanged(widget, changed);
}

void setDecorative(QWidget *widget, bool decorative) { widget->setProperty(kDecorativeProperty, decorative); }

void notifyNameChanged(QWidget *widget) {
    if (!widget || !QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    // A button or a row that folds this text into its own name is renamed with it.
    for (QWidget *p = widget->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p);
        if (iface && (iface->childCount() == 0 || (isOwnControl(p) && p->accessibleName().isEmpty()))) {
            QAccessibleEvent folded(p, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&folded);
            break;
        }
    }
}

void notifyStateChanged(QWidget *widget, QAccessible::State changed) {
    if (!widget || !QAccessible::isActive()) return;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

QString visibleText(const QWidget *widget) {
    if (!widget) return {};
    QStringList texts;
    collectText(widget, texts, true);
    return joinTexts(texts);
}

QList<QWidget *> focusOrder(QWidget *scope) {
    QList<QWidget *> stops;
    if (scope) collectFocusStops(scope, stops, true);
    return stops;
}

bool isActivationKey(const QKeyEvent *event) {
    const int key = event->key();
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat() &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(AppPalette::primary), 2));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), qMax<qreal>(0, radius - 1), qMax<qreal>(0, radius - 1));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), qMax<qreal>(0, radius - 2.5),
                            qMax<qreal>(0, radius - 2.5));
    painter.restore();
}

} // namespace KitAccessibility
