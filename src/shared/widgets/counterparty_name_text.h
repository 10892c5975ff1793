#pragma once

#include "core/profile/display_name_rules.h"
#include "core/providers/async_value.h"
#include "shared/widgets/styled_text.h"

#include <optional>

class ProviderContainer;

// A counterparty's name, resolved from its hash through the display-name rules: "…" in the
// outline colour while it loads, the neutral fallback ("فروشنده" or "مشتری") when it fails.
// The first name of a deleted counterparty shown in the process announces "این کاربر دیگر
// وجود ندارد" once, in a snack bar of 4 s.
class CounterpartyNameText : public StyledText {
    Q_OBJECT
public:
    struct Options {
        std::optional<TextStyle> style; // 14 pt, regular, line height 1.6, main text colour
        std::optional<int> maxLines;
        std::optional<bool> elide; // the overflow rule: cut with an ellipsis or not
    };

    // Follows `container`, or the application's registry when none is given.
    CounterpartyNameText(const QString &counterpartyKey, bool counterpartyIsSeller, Options options = {},
                         ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // The style the name is drawn in (the loading mark keeps the outline colour).
    void setBaseStyle(const TextStyle &style);
    const TextStyle &baseStyle() const { return m_style; }

    const QString &counterpartyKey() const { return m_key; }
    bool counterpartyIsSeller() const { return m_isSeller; }
    static TextStyle defaultStyle();

private:
    void show(const AsyncValue<CounterpartyDisplayResult> &value);
    bool m_loading = true;

    QString m_key;
    bool m_isSeller;
    TextStyle m_style;
};
