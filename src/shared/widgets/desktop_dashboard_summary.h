#pragma once

#include "shared/responsive/placed_children_widget.h"
#include <QList>
#include <QString>

#include <QWidget>

class ResponsiveGrid;
class TessaroHeroBalanceCard;
class TessaroWalletStrip;

// The top block of the desktop home dashboards: the hero balance card beside the grid of
// the four quick tiles (hero 5 : grid 6 from 850 wide, one above the other below that),
// then the wallet strip, whose tap opens "/settings/wallet".
class DesktopDashboardSummary : public PlacedChildrenWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 850;
    static constexpr int kHeroHeight = 236;
    static constexpr int kTileHeight = 112;
    static constexpr int kGap = 16;

    DesktopDashboardSummary(double receivable, double payable, const QString &walletBalanceText,
                            const QList<QWidget *> &tiles, QWidget *parent = nullptr);

    bool isSideBySide() const { return width() >= kSideBySideWidth; }
    TessaroHeroBalanceCard *hero() const { return m_hero; }
    ResponsiveGrid *grid() const { return m_grid; }
    TessaroWalletStrip *walletStrip() const { return m_wallet; }

protected:
    int place(int width, bool apply) const override;
    int preferredWidth() const override { return kSideBySideWidth; }

private:
    TessaroHeroBalanceCard *m_hero;
    ResponsiveGrid *m_grid;
    TessaroWalletStrip *m_wallet;
};
