#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class GlassSurface;
class StyledText;

// A navy card for an installment that needs attention (today's installments on the seller
// dashboard, the buyer home's installments): the direction arrow, title and subtitle, the
// amount on a pill of the side's colour, the side and status chips, the side's hint and an
// optional footer (a "اعلام پرداخت" button).
class PriorityInstallmentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kInflowColor = 0xFF22C55E;
    static constexpr QRgb kOutflowColor = 0xFFE74C3C;

    struct Options {
        QString title;
        QWidget *titleView = nullptr; // shown instead of the title when given
        QString subtitle;
        double amount = 0; // Toman
        QString sideText;
        QColor sideTint;
        QString hintText;
        QString statusText;
        bool isInflow = false;
        std::function<void()> onTap;
        QWidget *footer = nullptr;
    };

    explicit PriorityInstallmentCard(Options options, QWidget *parent = nullptr);

    QColor color() const;
    GlassSurface *tile() const { return m_tile; }
    StyledText *amountView() const { return m_amount; }
    // The side chip (filled) and the status chip (outlined).
    QWidget *sideChip() const { return m_sideChip; }
    QWidget *statusChip() const { return m_statusChip; }

private:
    Options m_options;
    GlassSurface *m_tile;
    StyledText *m_amount;
    QWidget *m_sideChip;
    QWidget *m_statusChip;
};
