/*
 * Shows a counterparty's name as styled text that follows an asynchronous lookup. The constructor
 * paints the loading state and then subscribes to the display-name provider for its key and role,
 * and every value delivered goes through show(), which picks both colour and text. The base style
 * is stored apart from the style on screen, so the loading colour can be replaced by the real one
 * when a result or an error arrives.
 */
#include "shared/widgets/counterparty_name_text.h"

#include "core/profile/display_name_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/strings.h"

#include <QPointer>
#include <QTimer>

TextStyle CounterpartyNameText::defaultStyle() {
    TextStyle style;
    style.fontSize = 14;
    style.weight = 400;
    style.height = 1.6;
    style.color = AppTheme::current().colorScheme.onSurface;
    return style;
}

CounterpartyNameText::CounterpartyNameText(const QString &counterpartyKey, bool counterpartyIsSeller, Options options,
                                           ProviderContainer *container, QWidget *parent)
    : StyledText(QString(), options.style.value_or(defaultStyle()), parent), m_key(counterpartyKey),
      m_isSeller(counterpartyIsSeller), m_style(options.style.value_or(defaultStyle())) {
    if (options.maxLines) setMaxLines(*options.maxLines);
    if (options.elide) setElide(*options.elide);
    // Runs before the container is looked up, so a widget without one stays on the loading mark
    // instead of being blank.
    show(AsyncValue<CounterpartyDisplayResult>::loading());
    if (!container) container = AppContainer::instance().container;
    if (!container) return;
    container->listen(
        counterpartyDisplayNameProvider(CounterpartyNameRequest{m_key, m_isSeller}), this,
        [this](const AsyncValue<CounterpartyDisplayResult> &value) { show(value); }, true);
}

void CounterpartyNameText::setBaseStyle(const TextStyle &style) {
    m_style = style;
    // Restyling during loading changes only the stored colour; the next show() with a name or an
    // error applies it.
    setTextStyle(m_loading ? style.withColor(AppTheme::current().colorScheme.outline) : style);
}

void CounterpartyNameText::show(const AsyncValue<CounterpartyDisplayResult> &value) {
    // An error counts as finished, since show() then draws the fallback in the base style.
    m_loading = !value.hasError() && !value.hasValue();
    if (value.hasError()) {
        setTextStyle(m_style);
        setText(CounterpartyDisplayResult::fallback(m_isSeller).name);
        return;
    }
    if (!value.hasValue()) {
        // The scheme's outline colour stands in while the name loads.
        setTextStyle(m_style.withColor(AppTheme::current().colorScheme.outline));
        setText(S::loadingEllipsis);
        return;
    }
    const CounterpartyDisplayResult &result = *value.value();
    setTextStyle(m_style);
    setText(result.name);
    // The deleted check comes first, so showing a live name never calls consumeDeletedUserToast.
    if (result.isDeleted && consumeDeletedUserToast(m_key)) {
        // After the current frame, and only while this name is still shown.
        QPointer<CounterpartyNameText> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->window()) showSnackBar(self, S::userNoLongerExists);
        });
    }
}
