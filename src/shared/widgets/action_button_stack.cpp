/*
 * Stacks the given buttons in a column, dims them while busy, and builds the options for two
 * ready-made review buttons. The dimming veil is a child widget outside the layout, so setBusy()
 * and resizeEvent() keep its geometry in step by hand. Both button classes go through
 * busyOptions(), each with its own icon and tone.
 */
#include "shared/widgets/action_button_stack.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

class ActionButtonStack::Veil : public QWidget {
public:
    explicit Veil(QWidget *parent) : QWidget(parent) {
        // Clicks pass through to the buttons underneath, so the veil dims them without blocking
        // them; a button has to refuse presses through its own busy state.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, withOpacity(AppTheme::current().colorScheme.surface, kVeilOpacity));
    }
};

ActionButtonStack::ActionButtonStack(const QList<QWidget *> &children, bool busy, QWidget *parent)
    : QWidget(parent), m_veil(new Veil(this)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8); // 8 between the buttons
    for (QWidget *child : children) column->addWidget(child);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_veil->hide();
    setBusy(busy);
}

void ActionButtonStack::setBusy(bool busy) {
    m_busy = busy;
    KitAccessibility::setBusy(this, busy);
    // No layout manages the veil, so it takes the current size before it shows; resizeEvent()
    // follows later changes.
    m_veil->setGeometry(rect());
    m_veil->setVisible(busy);
    // The veil is created before the buttons join the column, which puts them above it among the
    // siblings until it is raised.
    if (busy) m_veil->raise();
}

void ActionButtonStack::resizeEvent(QResizeEvent *event) {
    m_veil->setGeometry(rect());
    QWidget::resizeEvent(event);
}

namespace {
GlassFilledButton::Options busyOptions(BusyButtonOptions o, GlassButtonTone tone, const char *icon) {
    return GlassFilledButton::Options{.onTap = std::move(o.onPressed),
                                      .label = o.label,
                                      .tooltip = o.tooltip,
                                      .icon = AppIcon::named(QString::fromLatin1(icon)),
                                      .loading = o.busy,
                                      .expand = true,
                                      .height = 52,
                                      .tone = tone,
                                      .color = std::nullopt};
}
} // namespace

BusyFilledButton::BusyFilledButton(BusyButtonOptions options, GlassButtonTone tone, QWidget *parent)
    : GlassFilledButton(busyOptions(std::move(options), tone, "check_rounded"), parent) {}

BusyOutlinedButton::BusyOutlinedButton(BusyButtonOptions options, QWidget *parent)
    : GlassFilledButton(busyOptions(std::move(options), GlassButtonTone::danger, "close_rounded"), parent) {}
