#pragma once

#include <QMetaType>

#include "shared/theme/material_icons.h"

#include <QWidget>

#include <functional>
#include <optional>

class GlassFilledButton;
class QAbstractButton;

enum class AppButtonVariant { primary, outline, text, danger };

// The standard action button: full width and 52 high. The primary and outline variants are
// the navy filled glass button (an outline button looks and behaves exactly like a primary
// one), the danger variant the red one, and the text variant a plain text button in the
// primary colour. A loading button cannot be pressed; the glass variants show a spinner
// instead of the label.
class AppButton : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::optional<QString> tooltip;
        std::function<void()> onPressed;
        AppButtonVariant variant = AppButtonVariant::primary;
        bool loading = false;
        std::optional<AppIcon> icon;
    };

    static constexpr int kHeight = 52;

    explicit AppButton(Options options, QWidget *parent = nullptr);

    void setLoading(bool loading);
    void setOnPressed(std::function<void()> onPressed);
    void setLabel(const QString &label);

    AppButtonVariant variant() const { return m_options.variant; }
    bool isLoading() const { return m_options.loading; }
    // True when a press now reaches the callback.
    bool isPressable() const;
    // Presses the button as a click would (nothing happens when it is not pressable).
    void press();

    // The control inside: the glass button, or the text button of the text variant.
    GlassFilledButton *glassButton() const { return m_glass; }
    QAbstractButton *textButton() const { return m_text; }

private:
    void apply();

    Options m_options;
    GlassFilledButton *m_glass = nullptr;
    QAbstractButton *m_text = nullptr;
};

Q_DECLARE_METATYPE(AppButtonVariant)
