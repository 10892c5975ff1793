#pragma once

#include "core/domain/semantic_status.h"
#include "shared/theme/material_icons.h"

#include <QWidget>

class StyledText;

// A coloured status pill in one of the four tones: the tone's fill, a 1-px border in the
// tone's border colour, radius 8, the label in 11 bold in the tone's text colour.
class SemanticStatusBadge : public QWidget {
    Q_OBJECT
public:
    SemanticStatusBadge(const QString &label, SemanticStatusTone tone, QWidget *parent = nullptr);

    SemanticStatusTone tone() const { return m_tone; }
    SemanticStatusStyle style() const { return SemanticStatusStyles::of(m_tone); }
    StyledText *labelText() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SemanticStatusTone m_tone;
    StyledText *m_label;
};

// A small brand-blue pill with an icon, a count and a label ("۱٬۲۳۴ فروشنده").
class StatsBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kColor = 0xFF0047AB;

    StatsBadge(const QString &label, qint64 count, const AppIcon &icon, QWidget *parent = nullptr);

    StyledText *labelText() const { return m_label; }
    IconView *iconView() const { return m_icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconView *m_icon;
    StyledText *m_label;
};
