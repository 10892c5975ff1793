/*
 * Shows dialogs, sheets and short messages as child widgets of a window, without blocking the
 * event loop. The window's `OverlayHost`, found or made by `of()`, lists the open routes, queues
 * the snack bars and keeps both sized and stacked by filtering the window's events. A
 * `GlassModalRoute` paints the barrier, places its panel and ends through `finish()`, or through
 * its destructor when it goes away unfinished. Its `finished` signal first lets the host drop the
 * route and restore the keyboard focus, then lets `awaitRoute()` complete for the caller. Snack
 * bars run one at a time: hiding the current one starts the next in the queue.
 */
#include "shared/widgets/glass_overlay.h"

#include "core/async/clock.h"
#include "core/async/completion_signal.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>
#include <utility>

namespace {

// The white box of a dialog or sheet.
class ModalPanel : public QWidget {
public:
    ModalPanel(GlassModalRoute::Kind kind, qreal radius, QWidget *parent)
        : QWidget(parent), m_kind(kind), m_radius(radius) {
        // The corners outside the rounded shape are left unpainted, so the barrier must show
        // through them.
        setAttribute(Qt::WA_TranslucentBackground);
    }
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath path;
        if (m_kind == GlassModalRoute::Kind::Dialog) {
            path.addRoundedRect(box, m_radius, m_radius);
            p.fillPath(path, Qt::white);
            return;
        }
        // Sheet: rounded top corners, square bottom corners, a faint top border.
        const qreal r = qMin(m_radius, box.height() / 2);
        p.fillPath(sheetShape(box, r), Qt::white);
        // The half-pixel offsets centre the 1 px pen on whole pixels, inside the box. With r = 28
        // and the box at 0,0 the left arc runs from (0.5, 28) to (28, 0.5), where the straight top
        // line takes over.
        QPainterPath top;
        top.moveTo(box.left() + 0.5, box.top() + r);
        top.arcTo(QRectF(box.left() + 0.5, box.top() + 0.5, 2 * r - 1, 2 * r - 1), 180, -90);
        top.lineTo(box.right() - r, box.top() + 0.5);
        top.arcTo(QRectF(box.right() - 2 * r + 0.5, box.top() + 0.5, 2 * r - 1, 2 * r - 1), 90, -90);
        p.setPen(QPen(withOpacity(QColor::fromRgba(AppPalette::border), 0.55), 1));
        p.drawPath(top);
    }

private:
    GlassModalRoute::Kind m_kind;
    qreal m_radius;
};

BoxShadow dialogShadow() {
    // Elevation 8 in the dialog's shadow colour, black at 26 %.
    return BoxShadow{
        .color = QColor::fromRgba(0x42000000), .offset = QPointF(0, 4), .blurRadius = 12, .spreadRadius = 0};
}

// The content's minimum size hint can raise the height, but explicit minimum and maximum heights
// win over both. A content that asks for 80 with a minimum hint of 100 and a maximum height of 90
// gets 90.
int glassOverlayPreferredHeight(const QWidget *w, int width) {
    int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    h = qMax(h, w->minimumSizeHint().height());
    return qBound(w->minimumHeight(), h, w->maximumHeight());
}

} // namespace

// ---- OverlayHost ----

OverlayHost *OverlayHost::of(QWidget *context) {
    Q_ASSERT(context);
    QWidget *window = context->window();
    // The constructor makes the host a direct child of the window, so later calls find the same
    // one here and it is destroyed with its window.
    if (auto *host = window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly)) return host;
    return new OverlayHost(window);
}

OverlayHost::OverlayHost(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

bool OverlayHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window) {
        // Routes, cover and snack bar are placed by hand rather than by a layout, so each window
        // resize has to be passed on to them.
        if (event->type() == QEvent::Resize)
            relayout();
        else if (event->type() == QEvent::ChildAdded && !m_raisePending) {
            // A page added after an overlay opened must not cover it.
            m_raisePending = true;
            // Queued because a child is announced while it may still be under construction, before
            // its creator has finished with it. The pending flag folds several additions into one
            // raise.
            QMetaObject::invokeMethod(this, &OverlayHost::raiseOverlays, Qt::QueuedConnection);
        }
    } else if (m_currentSnackBar) {
        // A bar the snack bars leave free was laid out, moved, shown or hidden.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: placeSnackBar(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Each raise puts a widget above its siblings, so the order here is the stacking order: routes
// from oldest to newest, then the snack bar, then the cover. The flag is cleared first so that a
// child added later queues a new raise.
void OverlayHost::raiseOverlays() {
    m_raisePending = false;
    for (const auto &route : std::as_const(m_routes)) {
        if (route) route->raise();
    }
    // Messages float above the routes too: a sheet that reports a failure must not cover it.
    if (m_currentSnackBar) m_currentSnackBar->raise();
    if (m_cover) m_cover->raise();
}

// Only the geometry and the stacking are handled here; showing or hiding the cover is left to its
// owner.
void OverlayHost::setCover(QWidget *cover) {
    m_cover = cover;
    relayout();
    raiseOverlays();
}

void OverlayHost::relayout() {
    if (!m_window) return;
    if (m_cover) m_cover->setGeometry(m_window->rect());
    for (const auto &route : std::as_const(m_routes)) {
        // A changed size reaches the route's `resizeEvent()`, which places the panel again.
        if (route) route->setGeometry(m_window->rect());
    }
    placeSnackBar();
}

void OverlayHost::placeSnackBar() {
    if (!m_window || !m_currentSnackBar) return;
    const int margin = 15;
    const int w = qMax(0, m_window->width() - 2 * margin);
    const int h = glassOverlayPreferredHeight(m_currentSnackBar, w);
    // In a window of 400 by 800 a bar 48 high gets x 15, width 370 and y 800 - 10 - 48 = 742. If a
    // kept-free bar starts at 740, y becomes 682. In a very short window y stops at 0, so the top
    // of the message stays in view.
    m_currentSnackBar->setGeometry(margin, qMax(0, snackBarFloor() - 10 - h), w, h);
}

void OverlayHost::keepSnackBarsAbove(QWidget *bar) {
    m_snackBarFloors.removeAll(QPointer<QWidget>());
    // Registering the same bar twice would connect to its destruction twice, so a repeated call
    // stops here.
    if (!bar || m_snackBarFloors.contains(bar)) return;
    m_snackBarFloors.append(bar);
    bar->installEventFilter(this);
    connect(bar, &QObject::destroyed, this, [this](QObject *gone) {
        // Still half there while it is destroyed: it no longer counts.
        m_snackBarFloors.removeIf([gone](const QPointer<QWidget> &w) { return !w || w.data() == gone; });
        placeSnackBar();
    });
    placeSnackBar();
}

int OverlayHost::snackBarFloor() const {
    int floor = m_window->height();
    // A dialog or sheet covers the page and its bars: the snack bar keeps to the bottom.
    if (topRoute()) return floor;
    for (const QPointer<QWidget> &bar : m_snackBarFloors) {
        // A bar on a page that is not showing counts as invisible and takes no room. The window
        // check also guards `mapTo()`, which needs the window to be an ancestor of the bar. Of two
        // bars with tops at 740 and 700, the floor is 700.
        if (!bar || !bar->isVisible() || bar->window() != m_window) continue;
        floor = qMin(floor, bar->mapTo(m_window.data(), QPoint(0, 0)).y());
    }
    return floor;
}

GlassModalRoute *OverlayHost::openDialog(QWidget *content, const GlassDialogOptions &options) {
    return addRoute(new GlassModalRoute(GlassModalRoute::Kind::Dialog, content, options.barrierDismissible,
                                        options.maxWidth, 24, m_window));
}

GlassModalRoute *OverlayHost::openSheet(QWidget *content, const GlassSheetOptions &options) {
    return addRoute(new GlassModalRoute(GlassModalRoute::Kind::Sheet, content, options.dismissible,
                                        AppTheme::current().bottomSheet.maxWidth, options.topRadius, m_window));
}

GlassModalRoute *OverlayHost::addRoute(GlassModalRoute *route) {
    // Must run before the route is appended and focused: afterwards `topRoute()` would find the
    // new route, and the focus to return to would be lost. Routes opened on top of another keep
    // the widget saved by the first.
    if (!topRoute()) m_focusBeforeRoutes = m_window->focusWidget();
    m_routes.append(route);
    // Connected before the route is handed out, so the host's bookkeeping runs ahead of any slot
    // the caller connects to the same signal.
    connect(route, &GlassModalRoute::finished, this, [this, route] { routeClosed(route); });
    route->setGeometry(m_window->rect());
    route->show();
    // With a route open the snack bar's floor is the window's bottom edge, so a bar already on
    // show may have to move down.
    placeSnackBar();
    raiseOverlays();
    // The route needs the keyboard for Escape to reach its `keyPressEvent()`, and so that typing
    // no longer goes to the page behind.
    route->setFocus(Qt::OtherFocusReason);
    return route;
}

QList<GlassModalRoute *> OverlayHost::routes() const {
    QList<GlassModalRoute *> open;
    for (const auto &route : m_routes) {
        // A route counts as closed from the moment it starts to finish, though its object lives on
        // until the deferred deletion.
        if (route && route->isOpen()) open.append(route);
    }
    return open;
}

GlassModalRoute *OverlayHost::topRoute() const {
    const auto open = routes();
    return open.isEmpty() ? nullptr : open.last();
}

bool OverlayHost::dismissTop() {
    GlassModalRoute *top = topRoute();
    // Only the topmost route is considered: when it refuses to be dismissed, the ones below it are
    // left alone too.
    if (!top || !top->isDismissible()) return false;
    top->dismiss();
    return true;
}

void OverlayHost::routeClosed(GlassModalRoute *route) {
    m_routes.removeAll(QPointer<GlassModalRoute>(route));
    m_routes.removeAll(QPointer<GlassModalRoute>());
    // Runs after the route has left the list, because closing the last one gives the page's
    // kept-free bars their effect back.
    placeSnackBar();
    if (GlassModalRoute *top = topRoute()) {
        top->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The route still has the keyboard (it hides right after this): left to the toolkit, the
    // keyboard would go to the widget made after it, which is anything (a page's back button).
    // It goes back where it was before the first route opened, or, when that is gone or out
    // of sight, to nothing until the next Tab.
    const QPointer<QWidget> before = std::exchange(m_focusBeforeRoutes, nullptr);
    QWidget *focus = m_window ? m_window->focusWidget() : nullptr;
    // Focus is moved only if it is still on the route or inside it; a widget elsewhere that has
    // taken it meanwhile keeps it.
    if (focus && (focus == route || route->isAncestorOf(focus)) && m_window->isVisible()) {
        if (before && before->window() == m_window && before->isVisible() && before->isEnabled())
            before->setFocus(Qt::OtherFocusReason);
        else
            focus->clearFocus();
    }
    Q_EMIT routesClosed();
}

void OverlayHost::showSnackBar(const SnackBarData &data) {
    m_snackQueue.append(data);
    if (!m_currentSnackBar) showNextSnackBar();
}

void OverlayHost::showNextSnackBar() {
    if (m_snackQueue.isEmpty() || !m_window) return;
    const SnackBarData data = m_snackQueue.takeFirst();
    auto *bar = new GlassSnackBar(data, m_window);
    m_currentSnackBar = bar;
    connect(bar, &GlassSnackBar::actionPressed, this, &OverlayHost::hideCurrentSnackBar);
    // Placed before it is shown, so the bar does not first appear at a default position.
    relayout();
    bar->show();
    raiseOverlays();
    // Every bar ends on its time-out, one with an action too; none given is the default 4 s.
    m_snackTimer = Clock::instance().createTimer();
    m_snackTimer->setSingleShot(true);
    connect(m_snackTimer.get(), &ClockTimer::timeout, this, &OverlayHost::snackBarTimedOut);
    // A duration of 0 or -1 ms runs for 4000 ms, one of 1500 ms runs as given.
    m_snackTimer->start(data.duration.count() > 0 ? data.duration : std::chrono::milliseconds(4000));
}

void OverlayHost::snackBarTimedOut() { hideCurrentSnackBar(); }

// The shared end of a time-out, an action press and a clear. The timer is stopped first, so the
// old bar's time-out cannot cut the next one short, and the current pointer is emptied before the
// next bar takes its place.
void OverlayHost::hideCurrentSnackBar() {
    if (m_snackTimer) {
        m_snackTimer->stop();
        m_snackTimer.reset();
    }
    if (m_currentSnackBar) {
        m_currentSnackBar->hide();
        // Deletion is deferred because the call can come from the bar's own `actionPressed`
        // signal, with its code still running.
        m_currentSnackBar->deleteLater();
        m_currentSnackBar = nullptr;
    }
    showNextSnackBar();
}

void OverlayHost::clearSnackBars() {
    // The queue has to be emptied first, since hiding the current bar shows whatever is next in
    // it.
    m_snackQueue.clear();
    hideCurrentSnackBar();
}

QPainterPath sheetShape(const QRectF &box, qreal radius) {
    // The radius is held to half the height so the arcs fit into a low box: radius 28 in a box 40
    // high becomes 20. The path then runs clockwise from the bottom left corner, hence the
    // negative sweeps.
    const qreal r = qMin(radius, box.height() / 2);
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    return path;
}

void showSnackBar(QWidget *context, const QString &message) {
    SnackBarData data;
    data.message = message;
    OverlayHost::of(context)->showSnackBar(data);
}

void showSnackBar(QWidget *context, const QString &message, const QColor &background,
                  std::chrono::milliseconds duration) {
    SnackBarData data;
    data.message = message;
    data.background = background;
    data.duration = duration;
    OverlayHost::of(context)->showSnackBar(data);
}

// ---- GlassModalRoute ----

GlassModalRoute::GlassModalRoute(Kind kind, QWidget *content, bool dismissible, qreal maxWidth, qreal radius,
                                 QWidget *window)
    : QWidget(window), m_kind(kind), m_content(content), m_dismissible(dismissible), m_maxWidth(maxWidth),
      m_barrier(QColor::fromRgba(kind == Kind::Dialog ? OverlayHost::kDialogBarrier : OverlayHost::kSheetBarrier)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new ModalPanel(kind, radius, this);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (kind == Kind::Sheet) {
        column->addWidget(new GlassSheetHandle);
        // Leaves the top pixel row to the panel's border line. `panelGeometry()` counts this pixel
        // and the handle's 20 in its sheet height, so the values must change together.
        column->setContentsMargins(0, 1, 0, 0);
    }
    // The stretch gives the content all the height the handle does not use, also when the panel is
    // cut to the window's size.
    if (content) column->addWidget(content, 1);
}

GlassModalRoute::~GlassModalRoute() {
    // A route that goes away with its window still reports, so no one waits forever.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(QVariant(), true);
    }
}

GlassModalRoute *GlassModalRoute::of(const QWidget *inside) {
    // The search starts at `inside` itself, so a route passed in is its own answer, and a null
    // pointer yields nullptr.
    for (QWidget *w = const_cast<QWidget *>(inside); w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<GlassModalRoute *>(w)) return route;
    }
    return nullptr;
}

void GlassModalRoute::close(const QVariant &result) { finish(result, false); }

void GlassModalRoute::dismiss() { finish(QVariant(), true); }

// The flag is set before the signal, so a slot that closes or dismisses the route again does
// nothing and `finished` is emitted once. The signal goes out before `hide()`, while the focus is
// still in the route for `routeClosed()` to inspect. Deletion is deferred because the call often
// comes from a widget inside the route.
void GlassModalRoute::finish(const QVariant &result, bool dismissed) {
    if (m_finished) return;
    m_finished = true;
    Q_EMIT finished(result, dismissed);
    hide();
    deleteLater();
}

// For a dialog with maximum width 340 in a 400 by 800 window, 352 by 752 is available inside the
// insets; content 200 high gives a panel at (30, 300), 340 by 200. In a window 320 wide the width
// shrinks to 272. A missing content counts as height 0.
QRect GlassModalRoute::panelGeometry(const QSize &size) const {
    if (m_kind == Kind::Dialog) {
        const int inset = OverlayHost::kDialogInset;
        const int availableWidth = qMax(0, size.width() - 2 * inset);
        const int availableHeight = qMax(0, size.height() - 2 * inset);
        const int w = int(std::floor(qMin<qreal>(m_maxWidth, availableWidth)));
        const int h = m_content ? qMin(availableHeight, glassOverlayPreferredHeight(m_content, w)) : 0;
        return QRect((size.width() - w) / 2, (size.height() - h) / 2, w, h);
    }
    // A sheet sits on the bottom edge: content 300 high in a window 800 high wants 321 and starts
    // at y 479. Content of 900 is cut to the full 800 and starts at 0.
    const int w = int(std::floor(qMin<qreal>(m_maxWidth, size.width())));
    const int handle = 20 + 1;
    const int wanted = handle + (m_content ? glassOverlayPreferredHeight(m_content, w) : 0);
    const int h = qMin(size.height(), wanted);
    return QRect((size.width() - w) / 2, size.height() - h, w, h);
}

void GlassModalRoute::resizeEvent(QResizeEvent *) { m_panel->setGeometry(panelGeometry(size())); }

bool GlassModalRoute::event(QEvent *event) {
    // No layout manages the panel within the route, so content that asks for another size, such as
    // a text that grew, gets its new geometry here.
    if (event->type() == QEvent::LayoutRequest) m_panel->setGeometry(panelGeometry(size()));
    // Wheel turns that the content leaves unused end here instead of passing on to the window
    // behind.
    if (event->type() == QEvent::Wheel) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void GlassModalRoute::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), m_barrier);
    if (m_kind == Kind::Dialog) {
        // The route paints the shadow because it reaches beyond the panel's own rectangle, where
        // the panel cannot draw. The panel then paints itself on top.
        paintBoxShadow(p, QRectF(m_panel->geometry()), static_cast<ModalPanel *>(m_panel)->radius(), dialogShadow());
    }
}

void GlassModalRoute::mousePressEvent(QMouseEvent *event) {
    // Presses the content ignores arrive here as well. They are accepted without closing anything,
    // so they do not go on to the window behind.
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_dismissible) dismiss();
}

void GlassModalRoute::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible) dismiss();
        // Escape is consumed even when the route may not be dismissed, so that it does not act on
        // something behind the route.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace glass_overlay_detail {
QCoro::Task<std::optional<QVariant>> awaitRoute(QPointer<GlassModalRoute> route) {
    // A route that has already finished will not emit again, so waiting on it would not end.
    if (!route || !route->isOpen()) co_return std::nullopt;
    // The wait listens on a carrier of its own: the route may report from its destructor,
    // after which nothing may depend on the route object any more.
    CompletionSignal closed;
    QVariant result;
    bool dismissed = true;
    // The lambda writes into locals that live as long as the suspended coroutine. With `closed` as
    // the connection's context, the connection ends together with them. The value is copied
    // because the emitted reference need not outlast the signal.
    QObject::connect(route.data(), &GlassModalRoute::finished, &closed,
                     [&closed, &result, &dismissed](const QVariant &value, bool wasDismissed) {
                         result = value;
                         dismissed = wasDismissed;
                         closed.fire();
                     });
    co_await qCoro(&closed, &CompletionSignal::fired);
    if (dismissed) co_return std::nullopt;
    co_return result;
}
} // namespace glass_overlay_detail

// ---- GlassSnackBar ----

GlassSnackBar::GlassSnackBar(const SnackBarData &data, QWidget *parent) : QWidget(parent), m_data(data) {
    setAttribute(Qt::WA_TranslucentBackground);
    const SnackBarStyle &style = AppTheme::current().snackBar;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(8);
    auto *message = new StyledText(data.message, style.content);
    message->setMaxLines(0);
    message->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    message->setObjectName(QStringLiteral("snackBarMessage"));
    row->addWidget(message, 1);
    if (!data.actionLabel.isEmpty()) {
        auto *action = new QPushButton(data.actionLabel);
        action->setObjectName(QStringLiteral("snackBarAction"));
        action->setFlat(true);
        action->setCursor(Qt::PointingHandCursor);
        action->setFont(AppTheme::current().textButton.textStyle.font());
        QPalette pal = action->palette();
        pal.setColor(QPalette::ButtonText, style.action);
        action->setPalette(pal);
        action->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 0 8px; }")
                .arg(style.action.name()));
        connect(action, &QPushButton::clicked, this, &GlassSnackBar::triggerAction);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void GlassSnackBar::triggerAction() {
    // Runs on a copy, so the callable stays valid whatever happens to the bar's data meanwhile. A
    // message the callback queues waits behind this bar, and can show once the signal below has
    // hidden it. A press without a callback still closes the bar.
    const auto onAction = m_data.onAction;
    if (onAction) onAction();
    Q_EMIT actionPressed();
}

void GlassSnackBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SnackBarStyle &style = AppTheme::current().snackBar;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), style.radius, style.radius);
    p.fillPath(path, m_data.background.value_or(style.background));
}

// ---- GlassSheetHandle ----

GlassSheetHandle::GlassSheetHandle(QWidget *parent) : QWidget(parent) {
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    KitAccessibility::setDecorative(this);
}

void GlassSheetHandle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred across the width: in a handle 400 wide the bar starts at x 180.
    const QRectF bar((width() - 40) / 2.0, 10, 40, 4);
    QPainterPath path;
    path.addRoundedRect(bar, 2, 2);
    p.fillPath(path, withOpacity(QColor::fromRgba(AppPalette::primary), 0.18));
}

// ---- GlassAlertDialog ----

GlassAlertDialog::GlassAlertDialog(QWidget *title, QWidget *content, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent), m_title(title), m_content(content) {
    build(actions);
}

namespace {

// A dialog text that wraps over as many lines as it needs.
StyledText *dialogText(const QString &text, qreal fontSize, int weight, qreal lineHeight,
                       const QColor &color = QColor()) {
    TextStyle style;
    style.fontSize = fontSize;
    style.weight = weight;
    style.height = lineHeight;
    // An invalid colour, the default argument, stands for the theme's on-surface colour.
    style.color = color.isValid() ? color : AppTheme::current().colorScheme.onSurface;
    auto *label = new StyledText(text, style);
    label->setMaxLines(0);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

} // namespace

// Even an empty string becomes a text widget with its padding. To leave out the title or the
// content, use the constructor that takes widgets and pass a null one.
GlassAlertDialog::GlassAlertDialog(const QString &title, const QString &content, const QList<QWidget *> &actions,
                                   QWidget *parent)
    : GlassAlertDialog(titleText(title), contentText(content), actions, parent) {}

StyledText *GlassAlertDialog::titleText(const QString &text) { return dialogText(text, 16, 700, 1.4); }

StyledText *GlassAlertDialog::contentText(const QString &text, const QColor &color) {
    return dialogText(text, 14, 400, 1.6, color);
}

void GlassAlertDialog::build(const QList<QWidget *> &actions) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Padding belongs to a box around each part instead of to the column, so a part that is left
    // out takes its padding with it.
    auto wrap = [](QWidget *child, const QMargins &padding) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(padding);
        l->addWidget(child);
        return box;
    };
    if (m_title) {
        auto *box = wrap(m_title, QMargins(20, 20, 20, 0));
        box->setObjectName(QStringLiteral("titleBox"));
        column->addWidget(box);
    }
    if (m_content) {
        // Without actions the content supplies the 16 below itself; with actions it adds 0 and the
        // action row's top margin of 16 makes the gap.
        auto *box = wrap(m_content, QMargins(20, 12, 20, actions.isEmpty() ? 16 : 0));
        box->setObjectName(QStringLiteral("contentBox"));
        column->addWidget(box);
    }
    // With no actions the bar is not created and `actionsBar()` stays null.
    if (!actions.isEmpty()) {
        m_actions = new QWidget;
        m_actions->setObjectName(QStringLiteral("actionsBar"));
        auto *row = new QHBoxLayout(m_actions);
        // The buttons keep the text's inner margin of 20 at the sides and below.
        row->setContentsMargins(20, 16, 20, 20);
        row->setSpacing(8);
        // The stretch in front takes up the spare width and pushes the buttons to the end side.
        row->addStretch(1);
        for (QWidget *action : actions) row->addWidget(action);
        column->addWidget(m_actions);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}
