#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/clock.h"
class GlassModalRoute;
class GlassSnackBar;
class StyledText;

struct GlassDialogOptions {
    bool barrierDismissible = true;
    qreal maxWidth = 340;
};

struct GlassSheetOptions {
    // Top corner radius of the sheet's shape (square bottom corners).
    qreal topRadius = 28;
    bool dismissible = true;
};

struct SnackBarData {
    QString message;
    QString actionLabel;            // no action when empty
    std::function<void()> onAction; // called when the action is pressed
    // Zero or less: the default 4 s. A bar with an action ends on its time-out too.
    std::chrono::milliseconds duration{4000};
    // A background that carries meaning (success, waiting, failure); the theme's otherwise.
    std::optional<QColor> background;
};

// The overlays of one top-level window: its modal routes (glass dialogs and sheets, each
// with its barrier, stacked in opening order) and its snack bar queue. Nothing here blocks
// the event loop: opening a route returns at once and the route reports when it closes.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    static constexpr QRgb kDialogBarrier = 0x8C000000; // black at 55 %
    static constexpr QRgb kSheetBarrier = 0x59000000;  // black at 35 %
    static constexpr int kDialogInset = 24;

    // The host of the window that holds `context` (created on first use).
    static OverlayHost *of(QWidget *context);

    QWidget *window() const { return m_window; }

    // Opens a dialog or a sheet holding `content` (ownership passes to the route).
    GlassModalRoute *openDialog(QWidget *content, const GlassDialogOptions &options = {});
    GlassModalRoute *openSheet(QWidget *content, const GlassSheetOptions &options = {});

    QList<GlassModalRoute *> routes() const;
    GlassModalRoute *topRoute() const;
    // Dismisses the topmost route (as a barrier tap or Escape would, when it is dismissible).
    bool dismissTop();

    // Queues a snack bar; it shows when those before it have gone, for its duration, above
    // every open route.
    void showSnackBar(const SnackBarData &data);
    // Hides the snack bar now shown (the next one in the queue follows).
    void hideCurrentSnackBar();
    // Removes the snack bar now shown and every queued one.
    void clearSnackBars();
    GlassSnackBar *currentSnackBar() const { return m_currentSnackBar; }
    int queuedSnackBars() const { return int(m_snackQueue.size()); }
    // A bar at the bottom of a page that snack bars leave free (a message composer, which a
    // bar over it would take the clicks of): while it is shown and no dialog or sheet is
    // open, snack bars float just above it. Not owned; forgotten when it is destroyed.
    void keepSnackBarsAbove(QWidget *bar);

    // A widget that covers the whole window above every route and snack bar (the app
    // lock); none to remove it. Not owned.
    void setCover(QWidget *cover);
    QWidget *cover() const { return m_cover; }

    // Keeps the overlays above the window's other children and sized to it.
    void relayout();

Q_SIGNALS:
    // The last open dialog or sheet has closed; the keyboard is back on the widget that had it
    // before the first one opened, when that is still shown (else on nothing).
    void routesClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayHost(QWidget *window);
    GlassModalRoute *addRoute(GlassModalRoute *route);
    void routeClosed(GlassModalRoute *route);
    void showNextSnackBar();
    void snackBarTimedOut();
    void raiseOverlays();
    // Puts the snack bar shown at the bottom of the window, or above the bars it leaves free.
    void placeSnackBar();
    // What the snack bar stays 10 px above: the window's bottom edge, or the top of the
    // highest shown bar it leaves free.
    int snackBarFloor() const;

    QPointer<QWidget> m_window;
    QList<QPointer<GlassModalRoute>> m_routes;
    // Where the keyboard was when the first of the open routes opened.
    QPointer<QWidget> m_focusBeforeRoutes;
    QList<SnackBarData> m_snackQueue;
    QPointer<GlassSnackBar> m_currentSnackBar;
    QPointer<QWidget> m_cover;
    QList<QPointer<QWidget>> m_snackBarFloors;
    std::unique_ptr<ClockTimer> m_snackTimer;
    bool m_raisePending = false;
};

// One open dialog or sheet: the barrier over the whole window and the white panel.
class GlassModalRoute : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Dialog, Sheet };

    // The route holding `inside` (a widget of the content), or nullptr.
    static GlassModalRoute *of(const QWidget *inside);

    Kind kind() const { return m_kind; }
    bool isDismissible() const { return m_dismissible; }
    // A route that is not dismissible ignores barrier taps, Escape and dismissTop() (for
    // example while its content finishes an action whose outcome it must show).
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isOpen() const { return !m_finished; }
    QColor barrierColor() const { return m_barrier; }
    // The white panel (the dialog box, or the sheet) and the builder's content.
    QWidget *panel() const { return m_panel; }
    QWidget *content() const { return m_content; }

    // Closes the route with `result`.
    void close(const QVariant &result = QVariant());
    // Closes the route as dismissed (no result).
    void dismiss();

    // The panel's geometry inside a window of `size`.
    QRect panelGeometry(const QSize &size) const;

Q_SIGNALS:
    // Emitted once: the result, or dismissed = true without one.
    void finished(const QVariant &result, bool dismissed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class OverlayHost;
    GlassModalRoute(Kind kind, QWidget *content, bool dismissible, qreal maxWidth, qreal topRadius, QWidget *window);
    ~GlassModalRoute() override;
    void finish(const QVariant &result, bool dismissed);

    Kind m_kind;
    QWidget *m_panel;
    QWidget *m_content;
    bool m_dismissible;
    qreal m_maxWidth;
    QColor m_barrier;
    bool m_finished = false;
};

// A floating snack bar: navy-black box, radius 12, white 14-px text and an amber action.
class GlassSnackBar : public QWidget {
    Q_OBJECT
public:
    GlassSnackBar(const SnackBarData &data, QWidget *parent);
    const SnackBarData &data() const { return m_data; }
    QString message() const { return m_data.message; }
    // Presses the action (as a click would).
    void triggerAction();

Q_SIGNALS:
    void actionPressed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SnackBarData m_data;
};

// A dialog's result: the value it closed with, or nothing when it was dismissed.
namespace glass_overlay_detail {
QCoro::Task<std::optional<QVariant>> awaitRoute(QPointer<GlassModalRoute> route);

// The route's result as a T: nothing when it was dismissed or holds no T.
template<typename T>
QCoro::Task<std::optional<T>> awaitRouteAs(QPointer<GlassModalRoute> route) {
    const std::optional<QVariant> result = co_await awaitRoute(route);
    if (!result) co_return std::nullopt;
    if constexpr (std::is_same_v<T, QVariant>)
        co_return *result;
    else {
        if (!result->template canConvert<T>()) co_return std::nullopt;
        co_return result->template value<T>();
    }
}
} // namespace glass_overlay_detail

// Opens a glass dialog holding `content` in the window of `context` and completes with the
// value it is closed with (nothing when dismissed or when the window goes away).
template<typename T = QVariant>
QCoro::Task<std::optional<T>> showGlassDialog(QWidget *context, QWidget *content, GlassDialogOptions options = {}) {
    GlassModalRoute *route = OverlayHost::of(context)->openDialog(content, options);
    co_return co_await glass_overlay_detail::awaitRouteAs<T>(route);
}

// Opens a glass bottom sheet holding `content` and completes with its result.
template<typename T = QVariant>
QCoro::Task<std::optional<T>> showGlassModalBottomSheet(QWidget *context, QWidget *content,
                                                        GlassSheetOptions options = {}) {
    GlassModalRoute *route = OverlayHost::of(context)->openSheet(content, options);
    co_return co_await glass_overlay_detail::awaitRouteAs<T>(route);
}

// The outline of a sheet: top corners rounded by `radius`, square bottom corners.
QPainterPath sheetShape(const QRectF &box, qreal radius);

// Queues a snack bar with `message` in the window of `context`.
void showSnackBar(QWidget *context, const QString &message);
// The same on a background of its own, shown for `duration`.
void showSnackBar(QWidget *context, const QString &message, const QColor &background,
                  std::chrono::milliseconds duration = std::chrono::milliseconds(4000));

// The bar at the top of a sheet: 40 by 4, radius 2, primary at 18 %, 10 above and 6 below.
class GlassSheetHandle : public QWidget {
    Q_OBJECT
public:
    explicit GlassSheetHandle(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 20); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The body of most glass dialogs: title, content and an end-aligned row of actions.
class GlassAlertDialog : public QWidget {
    Q_OBJECT
public:
    GlassAlertDialog(QWidget *title, QWidget *content, const QList<QWidget *> &actions, QWidget *parent = nullptr);
    // Title and content as texts in the dialog styles (16 bold / 14 regular, on-surface).
    GlassAlertDialog(const QString &title, const QString &content, const QList<QWidget *> &actions,
                     QWidget *parent = nullptr);

    // The title and content texts in the dialog styles; a content colour of its own (an
    // error in red) is optional.
    static StyledText *titleText(const QString &text);
    static StyledText *contentText(const QString &text, const QColor &color = QColor());

    QWidget *titleView() const { return m_title; }
    QWidget *contentView() const { return m_content; }
    QWidget *actionsBar() const { return m_actions; }

private:
    void build(const QList<QWidget *> &actions);
    QWidget *m_title;
    QWidget *m_content;
    QWidget *m_actions = nullptr;
};
