#pragma once

#include "features/wallet/data/wallet_records.h"

#include <QColor>
#include <QWidget>

class StyledText;

// One wallet history row: a tinted arrow, the tag ("شارژ" or "کسر") with the caption, the
// time, the cause when the caption does not tell it, and the amount. The wallet screen
// shows it as a glass card with an amount badge; the history screen as a bordered box with
// the signed amount over the unit and the balance after the row.
class WalletTxRow : public QWidget {
    Q_OBJECT
public:
    enum class Look { card, tile };

    static constexpr QRgb kChargeColor = 0xFF22C55E;
    static constexpr QRgb kDeductColor = 0xFFE74C3C;

    WalletTxRow(const WalletTx &tx, Look look, QWidget *parent = nullptr);

    const WalletTx &tx() const { return m_tx; }
    // The caption shown: the description, else a fallback by the row's kind.
    static QString captionOf(const WalletTx &tx);
    static QColor colorOf(const WalletTx &tx);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WalletTx m_tx;
    Look m_look;
};
