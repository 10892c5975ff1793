#include "shared/widgets/app_button.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/tap_button.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// The text variant: an optional 18-px icon, a gap of 6 and the label in 14 bold, both in
// the primary colour, centred in the button; greyed while it takes no presses.
class AppTextButton : public TapButton {
public:
    AppTextButton(const QString &label, const std::optional<AppIcon> &icon) : m_icon(icon) {
        setText(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(AppButton::kHeight);
    }

    static TextStyle labelStyle() {
        TextStyle style;
        style.fontSize = 14;
        style.weight = 700;
        style.letterSpacing = 0.1;
        return style;
    }

    QSize sizeHint() const override {
        const QFontMetricsF fm(labelStyle().font());
        const qreal content = fm.horizontalAdvance(text()) + (m_icon ? 18 + 6 : 0);
        return QSize(qCeil(content) + 24, AppButton::kHeight);
    }
    QSize minimumSizeHint() const override { return QSize(0, AppButton::kHeight); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColorScheme &cs = AppTheme::current().colorScheme;
        const QColor color = isEnabled() ? cs.primary : withOpacity(cs.onSurface, 0.38);
        const qreal radius = AppTheme::current().textButton.radius;
        if (isEnabled() && (isDown() || isHovered() || hasFocus())) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), radius, radius);
            p.fillPath(path, withOpacity(cs.primary, isDown() ? 0.12 : 0.08));
        }
        const TextStyle style = labelStyle();
        const QFontMetricsF fm(style.font());
        const qreal labelWidth = fm.horizontalAdvance(text());
        const qreal contentWidth = labelWidth + (m_icon ? 18 + 6 : 0);
        qreal x = (width() - contentWidth) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The icon comes first in reading order: on the right in right-to-left text.
        QRectF iconBox, labelBox;
        if (m_icon) {
            if (rtl) {
                iconBox = QRectF(x + labelWidth + 6, (height() - 18) / 2.0, 18, 18);
                labelBox = QRectF(x, 0, labelWidth, height());
            } else {
                iconBox = QRectF(x, (height() - 18) / 2.0, 18, 18);
                labelBox = QRectF(x + 24, 0, labelWidth, height());
            }
            paintIcon(p, iconBox, *m_icon, 18, color, layoutDirection());
        } else {
            labelBox = QRectF(x, 0, labelWidth, height());
        }
        p.setFont(style.font());
        p.setPen(color);
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(labelBox.adjusted(-2, 0, 2, 0), text(), option);
    }

private:
    std::optional<AppIcon> m_icon;
};

} // namespace

AppButton::AppButton(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_options.variant == AppButtonVariant::text) {
        auto *button = new AppTextButton(m_options.label, m_options.icon);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (isPressable()) m_options.onPressed();
        });
        m_text = button;
        layout->addWidget(button);
        setFocusProxy(button);
    } else {
        m_glass = new GlassFilledButton({.onTap = {},
                                         .label = m_options.label,
                                         .tooltip = m_options.tooltip,
                                         .icon = m_options.icon,
                                         .loading = m_options.loading,
                                         .expand = true,
                                         .height = kHeight,
                                         .tone = m_options.variant == AppButtonVariant::danger ? GlassButtonTone::danger
                                                                                               : GlassButtonTone::navy,
                                         .color = std::nullopt});
        layout->addWidget(m_glass);
        setFocusProxy(m_glass);
    }
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    apply();
}

void AppButton::setLoading(bool loading) {
    if (m_options.loading == loading) return;
    m_options.loading = loading;
    apply();
}

void AppButton::setOnPressed(std::function<void()> onPressed) {
    m_options.onPressed = std::move(onPressed);
    apply();
}

void AppButton::setLabel(const QString &label) {
    m_options.label = label;
    if (m_glass) m_glass->setLabel(label);
    if (m_text) m_text->setText(label);
    apply();
}

bool AppButton::isPressable() const { return !m_options.loading && bool(m_options.onPressed); }

void AppButton::press() {
    if (m_glass) m_glass->tap();
    else if (m_text && m_text->isEnabled()) m_text->click();
}

void AppButton::apply() {
    // The press callback reaches the control only while the button is not loading.
    if (m_glass) {
        m_glass->setLoading(m_options.loading);
        m_glass->setOnTap(isPressable() ? m_options.onPressed : std::function<void()>());
    }
    if (m_text) {
        m_text->setEnabled(isPressable());
        m_text->setToolTip(m_options.tooltip.value_or(m_options.label));
        m_text->setAccessibleName(m_options.label);
    }
}
