#pragma once

#include "shared/widgets/liquid_glass.h"

#include <optional>

class StyledText;
class QVariantAnimation;

enum class GlassButtonTone { navy, danger };

// Fill, gradient start, border and shadows of a filled glass button.
struct GlassButtonPalette {
    QColor fill;
    QColor start;
    QColor border;
    QList<BoxShadow> shadows;

    static GlassButtonPalette of(GlassButtonTone tone, const std::optional<QColor> &color);
};

// Sizes of a filled glass button: large above 44 high (44 itself is small).
struct GlassButtonMetrics {
    bool large = true;
    qreal iconSize = 20;
    qreal labelSize = 16;
    qreal radius = 16;
    QMargins padding;

    static GlassButtonMetrics of(qreal height, bool expand);
};

// A circular spinner, white 22 by 22 with stroke 2.5 as the loading buttons show it, or of
// another colour, size and stroke (the progress rings of lists and sheets).
class GlassSpinner : public QWidget {
    Q_OBJECT
public:
    explicit GlassSpinner(const QColor &color = Qt::white, QWidget *parent = nullptr);
    GlassSpinner(const QColor &color, qreal diameter, qreal stroke, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(qCeil(m_diameter), qCeil(m_diameter)); }
    qreal stroke() const { return m_stroke; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    qreal m_diameter = 22;
    qreal m_stroke = 2.5;
    qreal m_angle = 0;
    QVariantAnimation *m_rotation;
};

// The filled glass button: navy or danger glass (or a custom colour), an optional icon and
// a one-line label, or a spinner while loading (when it takes no taps). It carries the
// label (or its own text) as tooltip.
class GlassFilledButton : public LiquidGlass {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap;
        QString label;
        std::optional<QString> tooltip;
        std::optional<AppIcon> icon;
        bool loading = false;
        bool expand = true;
        qreal height = 52;
        GlassButtonTone tone = GlassButtonTone::navy;
        std::optional<QColor> color;
    };
    explicit GlassFilledButton(Options options, QWidget *parent = nullptr);

    void setLoading(bool loading);
    void setOnTap(std::function<void()> onTap);
    void setLabel(const QString &label);

    bool isLoading() const { return m_options.loading; }
    // True while a press would do nothing (no callback, or disabled) and the button is not
    // loading: it then wears the theme's disabled look.
    bool looksDisabled() const;
    const QString &label() const { return m_options.label; }
    const GlassButtonMetrics &metrics() const { return m_metrics; }
    const GlassButtonPalette &palette() const { return m_palette; }
    StyledText *labelText() const { return m_label; }
    IconView *iconView() const { return m_icon; }
    GlassSpinner *spinner() const { return m_spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    Options m_options;
    GlassButtonMetrics m_metrics;
    GlassButtonPalette m_palette;
    StyledText *m_label = nullptr;
    IconView *m_icon = nullptr;
    GlassSpinner *m_spinner = nullptr;
};

// Draws a GlassFilledButton: expanded, 52 high, navy, not loading.
class GlassOutlinedButton : public GlassFilledButton {
    Q_OBJECT
public:
    GlassOutlinedButton(std::function<void()> onTap, const QString &label, const std::optional<AppIcon> &icon,
                        QWidget *parent = nullptr);
};

// The glass floating action button: a 56 by 56 icon box, or an icon and a label.
class GlassFloatingActionButton : public LiquidGlass {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap;
        AppIcon icon;
        std::optional<QString> label;
        std::optional<QString> tooltip;
        QString heroTag;
        std::optional<QColor> color;
    };
    explicit GlassFloatingActionButton(Options options, QWidget *parent = nullptr);

    const QString &heroTag() const { return m_heroTag; }
    IconView *iconView() const { return m_icon; }
    StyledText *labelText() const { return m_label; }

private:
    QString m_heroTag;
    IconView *m_icon = nullptr;
    StyledText *m_label = nullptr;
};
