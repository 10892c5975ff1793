#include "shared/widgets/application_cover.h"

#include "shared/widgets/kit_accessibility.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <utility>

namespace {

// Input of every kind a window takes from the user.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NativeGesture:
    case QEvent::Gesture: return true;
    default: return false;
    }
}

} // namespace

ApplicationCover &ApplicationCover::instance() {
    static ApplicationCover *cover = new ApplicationCover;
    return *cover;
}

void ApplicationCover::raise(QWidget *cover) {
    if (!cover || m_covers.contains(cover)) return;
    const bool first = !isRaised();
    m_covers.append(cover);
    connect(cover, &QObject::destroyed, this, &ApplicationCover::coverDestroyed, Qt::UniqueConnection);
    if (!first) return;
    if (!m_standing) qApp->installEventFilter(this);
    m_standing = true;
    QToolTip::hideText();
    // A popup menu is a window of its own that takes the keyboard: it closes.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    QWidget *active = QApplication::activeWindow();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && hides(window)) keepAway(window);
    }
    // The window with the cover takes the keyboard back from one that was held.
    if (active && hides(active)) cover->window()->activateWindow();
}

void ApplicationCover::lower(QWidget *cover) {
    m_covers.removeIf([cover](const QPointer<QWidget> &c) { return !c || c.data() == cover; });
    if (!isRaised()) giveBack();
}

void ApplicationCover::coverDestroyed(QObject *cover) {
    m_covers.removeIf([cover](const QPointer<QWidget> &c) { return !c || c.data() == cover; });
    // Destroyed with its window (the application ends), maybe with held windows: what is
    // left of them comes back once that is over.
    if (!isRaised()) QMetaObject::invokeMethod(this, &ApplicationCover::giveBackUnlessRaised, Qt::QueuedConnection);
}

void ApplicationCover::giveBackUnlessRaised() {
    if (!isRaised()) giveBack();
}

bool ApplicationCover::isRaised() const {
    return std::any_of(m_covers.cbegin(), m_covers.cend(), [](const QPointer<QWidget> &c) { return !c.isNull(); });
}

QList<QWidget *> ApplicationCover::coveredWindows() const {
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &cover : m_covers) {
        if (cover && !windows.contains(cover->window())) windows.append(cover->window());
    }
    return windows;
}

bool ApplicationCover::hides(const QWidget *widget) const {
    if (!widget || !isRaised()) return false;
    const QWidget *window = widget->window();
    return std::none_of(m_covers.cbegin(), m_covers.cend(),
                        [window](const QPointer<QWidget> &c) { return c && c->window() == window; });
}

QCoro::Task<void> ApplicationCover::untilLowered() {
    while (isRaised()) co_await qCoro(this, &ApplicationCover::lowered);
}

void ApplicationCover::keepAway(QWidget *window) {
    switch (window->windowType()) {
    case Qt::Desktop:
    case Qt::ToolTip: return; // a tool tip shows only for what is under the pointer: the cover
    case Qt::Popup:
        // Closed once it has finished showing, as it would close on a click elsewhere.
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        return;
    default: hold(window);
    }
}

void ApplicationCover::hold(QWidget *window) {
    const bool known =
        std::any_of(m_held.cbegin(), m_held.cend(), [window](const Held &h) { return h.window == window; });
    if (!known) {
        Held held{window, window->geometry(), window->focusWidget(), window->isActiveWindow(), {}};
        // An answer given meanwhile ends the dialog: it is not brought back.
        if (auto *dialog = qobject_cast<QDialog *>(window))
            held.answered = connect(dialog, &QDialog::finished, this, [this, dialog] { forget(dialog); });
        m_held.append(std::move(held));
    }
    window->hide();
    // What assistive technology was told of it goes; the kit describes it as covered now.
    KitAccessibility::forgetDescriptions(window);
}

void ApplicationCover::forget(const QWidget *window) {
    for (qsizetype i = m_held.size() - 1; i >= 0; --i) {
        if (m_held.at(i).window != window) continue;
        disconnect(m_held.at(i).answered);
        m_held.removeAt(i);
    }
}

void ApplicationCover::giveBack() {
    if (!m_standing) return;
    m_standing = false;
    qApp->removeEventFilter(this);
    KitAccessibility::forgetStandIns();
    const QList<Held> held = std::exchange(m_held, {});
    QWidget *wasActive = nullptr;
    QWidget *last = nullptr;
    for (const Held &h : held) {
        disconnect(h.answered);
        if (!h.window) continue;
        // Where it stood: a dialog shown again would otherwise be centred anew.
        h.window->setGeometry(h.geometry);
        h.window->show();
        if (h.focus && (h.focus == h.window || h.window->isAncestorOf(h.focus)) && h.focus->isVisible())
            h.focus->setFocus(Qt::OtherFocusReason);
        last = h.window;
        if (h.wasActive) wasActive = h.window;
    }
    QWidget *activate = wasActive ? wasActive : last;
    if (activate && activate->isVisible()) {
        activate->raise();
        activate->activateWindow();
    }
    Q_EMIT lowered();
}

bool ApplicationCover::eventFilter(QObject *watched, QEvent *event) {
    if (!watched->isWidgetType() || !isRaised()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A window shown while the cover stands is held the moment it has shown, before anything
    // draws it.
    if (event->type() == QEvent::ShowToParent) {
        if (widget->isWindow() && hides(widget)) keepAway(widget);
        return false;
    }
    return isInput(event->type()) && hides(widget);
}
