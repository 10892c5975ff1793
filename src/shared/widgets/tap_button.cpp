/*
 * Adds Enter clicks, an enabled-dependent cursor and a hover flag to QAbstractButton, asking for a
 * repaint on entering and leaving so that subclasses can draw the flag.
 */
#include "shared/widgets/tap_button.h"

#include <QKeyEvent>

TapButton::TapButton(QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TapButton::keyPressEvent(QKeyEvent *event) {
    // Auto-repeats go to the base class, so a held Enter clicks once; a disabled button takes the
    // key without clicking.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (isEnabled()) click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TapButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}

void TapButton::enterEvent(QEnterEvent *event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TapButton::leaveEvent(QEvent *event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
