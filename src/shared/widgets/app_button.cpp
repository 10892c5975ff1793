/*
 * Wraps one inner control, a glass button or a text button, behind a single interface. m_options
 * holds the state; the setters change it and call apply(), which pushes it to the control. The
 * constructor sets exactly one of m_glass and m_text and leaves the other null, so the methods
 * test which one is there.
 */
#include "shared/widgets/app_button.h"

#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>

AppButton::AppButton(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_options.variant == AppButtonVariant::text) {
        auto *button = new TextActionButton(m_options.label, m_options.icon, kHeight);
        connect(button, &QAbstractButton::clicked, this, [this] {
            // The callback is looked up at click time, so setOnPressed() needs no new connection.
            if (isPressable()) m_options.onPressed();
        });
        m_text = button;
        layout->addWidget(button);
        setFocusProxy(button);
    } else {
        // onTap starts empty here; apply(), at the end of the constructor, installs the callback
        // if the button is pressable.
        m_glass = new GlassFilledButton(
            {.onTap = {},
             .label = m_options.label,
             .tooltip = m_options.tooltip,
             .icon = m_options.icon,
             .loading = m_options.loading,
             .expand = true,
             .height = kHeight,
             .tone = m_options.variant == AppButtonVariant::danger ? GlassButtonTone::danger : GlassButtonTone::navy,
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
    // The text variant uses the label as accessible name and as fallback tooltip, so both need
    // refreshing.
    apply();
}

bool AppButton::isPressable() const { return !m_options.loading && bool(m_options.onPressed); }

void AppButton::press() {
    if (m_glass)
        m_glass->tap();
    else if (m_text && m_text->isEnabled())
        m_text->click();
}

void AppButton::apply() {
    // The press callback reaches the control only while the button is not loading.
    if (m_glass) {
        m_glass->setLoading(m_options.loading);
        m_glass->setOnTap(isPressable() ? m_options.onPressed : std::function<void()>());
    }
    if (m_text) {
        // The text variant has no spinner: loading, like a missing callback, shows only as a
        // disabled button.
        m_text->setEnabled(isPressable());
        m_text->setToolTip(m_options.tooltip.value_or(m_options.label));
        m_text->setAccessibleName(m_options.label);
    }
}
