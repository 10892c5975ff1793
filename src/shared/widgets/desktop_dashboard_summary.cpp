/*
 * Lays out a balance card, a grid of tiles and a wallet strip by hand instead of with a Qt layout.
 * One function, place(), both measures the block and positions its children, so the reported
 * height and the real geometry come from the same arithmetic. The constructor only creates the
 * children and declares that the height depends on the width.
 */
#include "shared/widgets/desktop_dashboard_summary.h"

#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/widgets/home_cards.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/strings.h"

#include <QEvent>
#include <QPointer>

#include <cmath>

DesktopDashboardSummary::DesktopDashboardSummary(double receivable, double payable, const QString &walletBalanceText,
                                                 const QList<QWidget *> &tiles, QWidget *parent)
    : PlacedChildrenWidget(parent) {
    m_hero = new TessaroHeroBalanceCard(receivable, payable, S::thisMonth, S::financialSummary, this);
    for (QWidget *tile : tiles) tile->setMinimumHeight(kTileHeight); // taller when a subtitle wraps
    m_grid = new ResponsiveGrid(tiles, 180, 2, this);
    // The tap callback holds a guarded pointer, so a tap outliving this widget does nothing.
    QPointer<DesktopDashboardSummary> self(this);
    m_wallet = new TessaroWalletStrip(
        walletBalanceText,
        [self] {
            if (!self) return;
            if (Router *router = Router::of(self)) router->push(QStringLiteral("/settings/wallet"));
        },
        this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Qt layouts ask for a height for a given width only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Returns the total height for the width; children move only when apply is true.
int DesktopDashboardSummary::place(int width, bool apply) const {
    int y = 0;
    if (width >= kSideBySideWidth) {
        // Hero 5 : grid 6, the hero at the start of the reading direction.
        const qreal free = width - kGap;
        // At width 1000, 984 is free: the hero gets 447 and the grid the remaining 537.
        // Subtracting, rather than rounding twice, makes the parts add up exactly.
        const int heroWidth = int(std::round(free * 5.0 / 11.0));
        const int gridWidth = width - kGap - heroWidth;
        const int gridHeight = m_grid->heightForWidth(gridWidth);
        if (apply) {
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            m_hero->setGeometry(rtl ? width - heroWidth : 0, 0, heroWidth, kHeroHeight);
            m_grid->setGeometry(rtl ? 0 : heroWidth + kGap, 0, gridWidth, gridHeight);
        }
        // The wallet strip starts below the taller of the two, so a grid with wrapped subtitles
        // pushes it down.
        y = qMax(kHeroHeight, gridHeight);
    } else {
        const int gridHeight = m_grid->heightForWidth(width);
        if (apply) {
            m_hero->setGeometry(0, 0, width, kHeroHeight);
            m_grid->setGeometry(0, kHeroHeight + kGap, width, gridHeight);
        }
        y = kHeroHeight + kGap + gridHeight;
    }
    y += kGap;
    const int walletHeight = m_wallet->sizeHint().height();
    if (apply) m_wallet->setGeometry(0, y, width, walletHeight);
    return y + walletHeight;
}
