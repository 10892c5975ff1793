#pragma once

#include <QColor>
#include <QWidget>

class StyledText;

// The signed amount of a wallet history row in Tolan: white text on a translucent green
// (money in) or red badge with a border and a soft shadow of the same colour.
class LedgerAmountBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kPositiveColor = 0xFF22C55E;
    static constexpr QRgb kNegativeColor = 0xFFE74C3C;

    // `amount` in Toman.
    LedgerAmountBadge(double amount, bool positive, QWidget *parent = nullptr);

    // formatCoins(amount / 1000) and "تولان".
    QString text() const;
    QColor color() const;
    StyledText *textView() const { return m_text; }

private:
    double m_amount;
    bool m_positive;
    StyledText *m_text;
};
