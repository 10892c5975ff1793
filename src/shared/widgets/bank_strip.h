#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

// The payment forms' bank chooser: a sideways strip of every bank of IranianBanks, each a
// tile 64 wide with its logo at 28 above its name without "بانک ", 8 apart. The chosen tile
// has a 2-point primary border, the others a hairline; a tap reports the tile's code and
// the owner marks the choice with setSelectedCode.
class BankStrip : public QWidget {
    Q_OBJECT
public:
    explicit BankStrip(std::function<void(const QString &)> onChosen, QWidget *parent = nullptr);

    void setSelectedCode(const std::optional<QString> &code);
    const QList<QAbstractButton *> &tiles() const { return m_tiles; }
    // The code a tile stands for.
    static QString codeOf(const QAbstractButton *tile);

private:
    QList<QAbstractButton *> m_tiles;
};
