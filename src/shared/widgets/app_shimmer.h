#pragma once

#include <QWidget>

#include <array>
#include <optional>

class QVariantAnimation;

// The grey placeholder block of loading layouts: a light band sweeps across it, left to
// right, every 1.2 s for as long as it is on screen. Without a width it fills the width it
// is given.
class AppShimmer : public QWidget {
    Q_OBJECT
public:
    AppShimmer(std::optional<qreal> width, qreal height, qreal radius, QWidget *parent = nullptr);

    static constexpr int kPeriodMs = 1200;
    static constexpr QRgb kBase = 0xFFEEEEEE;
    static constexpr QRgb kHighlight = 0xFFF5F5F5;

    // The gradient stops at animation value v (−1 to 2): v − 0.5, v and v + 0.5, each
    // clamped to 0..1.
    static std::array<qreal, 3> gradientStops(qreal v);

    qreal animationValue() const { return m_value; }
    bool isAnimating() const;
    qreal radius() const { return m_radius; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<qreal> m_width;
    qreal m_height;
    qreal m_radius;
    qreal m_value = -1;
    QVariantAnimation *m_animation;
};
