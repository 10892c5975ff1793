/*
 * Paints a ten-pixel dot with a glow and keeps it in step with the connectivity provider. A status
 * change reaches setOnline, which stores the flag that dotColor reads, updates the tooltip and
 * accessible name, and asks for a repaint.
 */
#include "shared/widgets/connectivity_status_dot.h"

#include "core/connectivity/connectivity_status.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/strings.h"

#include <QPainter>

ConnectivityStatusDot::ConnectivityStatusDot(ProviderContainer *container, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KitAccessibility::setRole(this, QAccessible::Graphic);
    // Runs before the container lookup, so the tooltip and accessible name exist even when no
    // container is found and the constructor returns early.
    setOnline(false);
    if (!container) container = AppContainer::instance().container;
    if (!container) return;
    container->listen(
        connectivityStatusProvider, this,
        [this](const AsyncValue<ConnectivityStatus> &status) {
            // An error counts as offline even beside a held value, and value() is read only after
            // hasValue() has passed.
            setOnline(!status.hasError() && status.hasValue() && status.value()->online);
        },
        true);
}

void ConnectivityStatusDot::setOnline(bool online) {
    m_online = online;
    const QString text = online ? S::online : S::offline;
    setToolTip(text);
    setAccessibleName(text);
    update();
}

void ConnectivityStatusDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dot((width() - 10) / 2.0, (height() - 10) / 2.0, 10, 10);
    paintBoxShadow(p, dot, 5, BoxShadow{withOpacity(dotColor(), 0.45), QPointF(0, 0), 4, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor());
    p.drawEllipse(dot);
}
