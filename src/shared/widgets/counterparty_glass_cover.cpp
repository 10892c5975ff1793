/*
 * Builds a collapsing page header and the two-part row that can sit inside it. The cover turns a
 * scroll offset into its own fixed height, then places the glass, the header, the toolbar and the
 * tab strip by hand from that height. Offsets come from a followed scroll area, which can be
 * chosen by watching the application's input events. The row chooses between a side-by-side and a
 * stacked arrangement whenever its width or its contents' size hints change, and a header whose
 * needs change makes the cover recompute its height.
 */
#include "shared/widgets/counterparty_glass_cover.h"

#include "shared/navigation/app_back_button.h"
#include "shared/responsive/breakpoints.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/liquid_glass.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QScrollBar>

namespace {

// Shared by the header background and the tab strip, which differ only in the end tint. Square
// corners and no shadow let the two glasses meet without a visible seam at the window's edges.
LiquidGlassLook edgeToEdge(const QColor &endTint) {
    LiquidGlassLook look;
    look.radius = 0;
    look.edgeToEdge = true;
    look.shadow = false;
    look.tint = QColor::fromRgba(CounterpartyGlassCover::kGlassTint);
    look.endTint = endTint;
    return look;
}

// A solid navy box under an edge-to-edge navy glass: the tab strip's ground.
class NavyStrip : public QWidget {
public:
    explicit NavyStrip(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_glass = new LiquidGlass(edgeToEdge(CounterpartyGlassCover::tabTop()));
        layout->addWidget(m_glass);
    }
    LiquidGlass *glass() const { return m_glass; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), QColor::fromRgba(CounterpartyGlassCover::kNavy));
    }

private:
    LiquidGlass *m_glass;
};

} // namespace

QColor CounterpartyGlassCover::headerTop() {
    // Blended on the first call and kept, so later calls return the same colour without the
    // arithmetic.
    static const QColor colour =
        alphaBlend(withOpacity(QColor::fromRgba(0xFF2E7DFF), 0.14), QColor::fromRgba(0xFF1E50C8));
    return colour;
}

QColor CounterpartyGlassCover::tabTop() {
    static const QColor colour = alphaBlend(QColor::fromRgba(0x22FFFFFF), withOpacity(QColor::fromRgba(kNavy), 0.92));
    return colour;
}

SoftUnderlineTabs::Look CounterpartyGlassCover::tabLook() {
    SoftUnderlineTabs::Look look;
    look.selected = Qt::white;
    look.unselected = withOpacity(Qt::white, 0.62);
    look.indicator = QColor::fromRgba(0xFF0047AB);
    look.rule = QColor();
    look.overlay = withOpacity(QColor::fromRgba(0xFF2E7DFF), 0.12);
    look.selectedSize = 14;
    look.selectedWeight = 700;
    look.unselectedSize = 13;
    look.unselectedWeight = 500;
    return look;
}

// Header and tab bar may each be null, and later steps check for that. The cover becomes the
// header's parent, while the layouts reparent the actions and the tab bar. The header must live as
// long as the cover, because m_header is a plain pointer read on every placement.
CounterpartyGlassCover::CounterpartyGlassCover(QWidget *header, SoftUnderlineTabs *tabBar, qreal expandedHeight,
                                               const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent), m_expandedHeight(expandedHeight), m_header(header), m_tabBar(tabBar) {
    m_background = new LiquidGlass(edgeToEdge(headerTop()), nullptr, this);
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
    KitAccessibility::setDecorative(m_background);
    if (m_header) m_header->setParent(this);

    m_toolbar = new QWidget(this);
    m_toolbar->setAttribute(Qt::WA_TranslucentBackground);
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->setSpacing(0);
    m_back = new AppBackButton({.color = QColor(Qt::white), .onPressed = {}});
    bar->addWidget(m_back, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    for (QWidget *action : actions) bar->addWidget(action, 0, Qt::AlignVCenter);

    auto *strip = new NavyStrip(this);
    m_tabStrip = strip;
    if (m_tabBar) {
        m_tabBar->setLook(tabLook());
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_tabBar);
        strip->glass()->setChild(content);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(qRound(m_expandedHeight));
    if (m_header) m_header->installEventFilter(this);
}

int CounterpartyGlassCover::headerWidth() const {
    return Breakpoints::isDesktopPlatform() ? qMin(width(), kHeaderMaxWidth) : width();
}

// A header that wraps is measured at the width it will really get, so the answer changes with the
// window; otherwise its size hint decides.
int CounterpartyGlassCover::headerHeight() const {
    if (!m_header) return 0;
    const int w = headerWidth();
    return m_header->hasHeightForWidth() ? m_header->heightForWidth(w) : m_header->sizeHint().height();
}

int CounterpartyGlassCover::fullHeight() const {
    // The given height, or more where the header needs more room below the toolbar (a narrow
    // window stacks it): never drawn under the toolbar's buttons or cut at its top.
    return qMax(qRound(m_expandedHeight), kToolbarHeight + headerHeight() + kHeaderBottomPadding);
}

// With a full height of 220, offset 50 gives 170 and offset 150 stops at the collapsed 108.
// Negative offsets count as zero, so the cover never stretches. The offset is stored unclamped at
// the top, so that a later change of the full height still works from the true scroll position.
void CounterpartyGlassCover::setScrollOffset(int offset) {
    m_offset = qMax(0, offset);
    setFixedHeight(qMax(collapsedHeight(), fullHeight() - m_offset));
    // Called directly too, because an unchanged height causes no resize event although the header
    // may need a new position.
    place();
}

void CounterpartyGlassCover::attachScrollArea(QAbstractScrollArea *area) {
    if (!area || area == m_followed) return;
    // One area is followed at a time: without this, the previous list would go on moving the
    // cover.
    disconnect(m_followConnection);
    m_followed = area;
    m_followConnection = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                 [this](int value) { setScrollOffset(value); });
    // Takes over the new area's current position at once, so the cover does not wait for its next
    // scroll to match it.
    setScrollOffset(area->verticalScrollBar()->value());
}

void CounterpartyGlassCover::followScrollAreasIn(QWidget *body) {
    m_body = body;
    // The filter goes on the application, not on the body's widgets, so lists created later are
    // covered without registration. A null body ends the following, since eventFilter does nothing
    // for input without one.
    if (body) qApp->installEventFilter(this);
}

bool CounterpartyGlassCover::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_header) {
        // The header's height follows its texts (totals and names arrive later).
        if (event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(
                this, [this] { setScrollOffset(m_offset); }, Qt::QueuedConnection);
        return false;
    }
    // With the application filter installed, events of every widget pass through here, so the
    // cheap type test comes before any walk up the parents.
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress: break;
    default: return false;
    }
    if (!m_body || !watched->isWidgetType()) return false;
    auto *target = static_cast<QWidget *>(watched);
    if (!m_body->isAncestorOf(target)) return false;
    // The nearest list that scrolls, from the widget the user reached upward.
    for (QWidget *w = target; w && w != m_body; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (area && area->verticalScrollBar()->maximum() > 0) {
            attachScrollArea(area);
            break;
        }
    }
    // False lets the event go on to its target: the cover only observes the input.
    return false;
}

QSize CounterpartyGlassCover::sizeHint() const { return QSize(QWidget::sizeHint().width(), height()); }

QSize CounterpartyGlassCover::minimumSizeHint() const { return QSize(0, collapsedHeight()); }

void CounterpartyGlassCover::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only a width change recomputes the height. The resize caused by setFixedHeight keeps the
    // width, so it skips this block and goes straight to place(), which ends the recursion.
    if (event->oldSize().width() != width()) {
        // A new width may wrap or stack the header: the cover takes the height it needs.
        const int h = qMax(collapsedHeight(), fullHeight() - m_offset);
        if (h != height()) {
            setFixedHeight(h);
            return; // placed again by the resize this causes
        }
    }
    place();
}

void CounterpartyGlassCover::place() {
    const int expanded = fullHeight();
    // The background and the header keep their expanded layout and move up with the scroll.
    const int shift = expanded - height();
    m_background->setGeometry(0, -shift, width(), expanded);
    if (m_header) {
        const int maxWidth = headerWidth();
        const int available = qMax(0, expanded - kHeaderBottomPadding);
        const int h = qMin(headerHeight(), available);
        // The header is anchored by its bottom, 60 above the cover's lower edge, which leaves 8
        // above the 52-high tab strip. Continuing the example, a 90-high header sits at 160 - 90 -
        // 50 = 20, partly behind the toolbar.
        m_header->setGeometry((width() - maxWidth) / 2, available - h - shift, maxWidth, h);
    }
    m_toolbar->setGeometry(0, 0, width(), kToolbarHeight);
    m_tabStrip->setGeometry(0, height() - kTabStripHeight, width(), kTabStripHeight);
    if (m_tabBar) {
        // Centred and at most 680 wide on the desktop.
        const int w = Breakpoints::isDesktopPlatform() ? qMin(width(), kTabBarMaxWidth) : width();
        // Relies on the tab bar staying in the row layout the constructor put it in, as its
        // parent's layout is used without a check.
        m_tabBar->setFixedWidth(w);
        m_tabBar->parentWidget()->layout()->setAlignment(m_tabBar, Qt::AlignHCenter | Qt::AlignBottom);
    }
    // The header slides beneath these two as the cover collapses, so they must be stacked above it
    // to stay visible and clickable.
    m_toolbar->raise();
    m_tabStrip->raise();
}

void CounterpartyGlassCover::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), QColor::fromRgba(kNavy)); }

// ---- CounterpartyHeaderRow ----

namespace {

QMargins headerRowMargins(bool narrow) { return narrow ? QMargins(20, 8, 16, 12) : QMargins(32, 8, 28, 12); }

} // namespace

// Starts in the side-by-side form that m_narrow = false stands for. fit() acts on a change of that
// flag, so the margins, gaps and alignments set here must agree with its side-by-side branch.
CounterpartyHeaderRow::CounterpartyHeaderRow(QWidget *summary, QWidget *identity, qreal gap, QWidget *parent)
    : QWidget(parent), m_wideGap(Breakpoints::isDesktopPlatform() ? 40 : gap), m_narrowGap(gap), m_summary(summary),
      m_identity(identity) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(headerRowMargins(false));
    // Left to right whatever the reading direction: the summary at the left, the identity
    // at the right.
    m_rowBox = new QWidget;
    m_rowBox->setLayoutDirection(Qt::LeftToRight);
    m_row = new QHBoxLayout(m_rowBox);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    if (summary) {
        summary->setLayoutDirection(Qt::RightToLeft);
        m_row->addWidget(summary, 1, Qt::AlignBottom | Qt::AlignLeft);
    }
    m_gapBefore = new QSpacerItem(qRound(m_wideGap), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->addItem(m_gapBefore);
    auto *dividerBox = new QWidget;
    m_divider = dividerBox;
    auto *dividerLayout = new QVBoxLayout(dividerBox);
    dividerLayout->setContentsMargins(0, 4, 0, 4);
    auto *divider = new FilledBox(withOpacity(Qt::white, 0.22), 0);
    KitAccessibility::setDecorative(divider);
    divider->setFixedWidth(1);
    divider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    dividerLayout->addWidget(divider);
    m_row->addWidget(dividerBox);
    // 8 less than the gap before the divider: 40 on the desktop becomes 32.
    m_gapAfter = new QSpacerItem(qRound(m_wideGap - 8), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->addItem(m_gapAfter);
    if (identity) {
        identity->setLayoutDirection(Qt::RightToLeft);
        m_row->addWidget(identity, 0, Qt::AlignTop | Qt::AlignRight);
    }
    m_outer->addWidget(m_rowBox);
    // The identity's width follows its texts (a name resolved later) and the row's width.
    m_rowBox->installEventFilter(this);
    installEventFilter(this);
    fit();
}

bool CounterpartyHeaderRow::eventFilter(QObject *watched, QEvent *event) {
    // A resize of the row changes the room to share, and a layout request on the inner box means
    // that a child's size needs may have changed.
    if ((watched == this && event->type() == QEvent::Resize) ||
        (watched == m_rowBox && event->type() == QEvent::LayoutRequest))
        fit();
    return QWidget::eventFilter(watched, event);
}

int CounterpartyHeaderRow::identityWidthIn(int rowWidth, bool narrow) const {
    // The identity never gives its room to the summary: it takes the width its texts ask
    // for, at most its share of the row, and the summary takes the rest.
    const QMargins margins = headerRowMargins(narrow);
    const qreal gap = narrow ? m_narrowGap : m_wideGap;
    // What the margins, both gaps and the 1-pixel divider leave. A 1000-wide row with a gap of 40
    // keeps 1000 - 32 - 28 - 40 - 1 - 32 = 867, so the identity may take at most 520. If it asks
    // for 300 it gets 300, and 567 remain for the summary.
    const int free = rowWidth - margins.left() - margins.right() - qRound(gap) - 1 - qRound(gap - 8);
    // A very narrow row can make the free width negative; the share then stays at zero.
    const int share = qMax(0, int(free * kIdentityShare));
    const int identity = m_identity ? qMin(m_identity->sizeHint().width(), share) : 0;
    return identity;
}

bool CounterpartyHeaderRow::fitsSideBySide(int rowWidth) const {
    if (rowWidth < kNarrowWidth) return false;
    if (!m_summary || !m_identity) return true;
    const QMargins margins = headerRowMargins(false);
    // Measured with the side-by-side margins and gap even while stacked, so the answer does not
    // depend on the present arrangement and the row does not flip back and forth. In the 1000-wide
    // example, a summary that needs 600 does not fit in 567 and the row stacks.
    const int free = rowWidth - margins.left() - margins.right() - qRound(m_wideGap) - 1 - qRound(m_wideGap - 8);
    return free - identityWidthIn(rowWidth, false) >= m_summary->minimumSizeHint().width();
}

void CounterpartyHeaderRow::fit() {
    // Side by side where the summary keeps the width it needs beside the identity; else the
    // identity above the summary, each across the whole row.
    const bool stacked = !fitsSideBySide(width());
    if (stacked != m_narrow) {
        m_narrow = stacked;
        m_outer->setContentsMargins(headerRowMargins(stacked));
        if (stacked) {
            // The items were added as summary, gap, divider, gap, identity; running the same list
            // from the bottom up puts the identity on top without moving an item.
            m_row->setDirection(QBoxLayout::BottomToTop);
            m_gapBefore->changeSize(0, kStackedGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
            m_gapAfter->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
            m_divider->hide();
            // An aligned item keeps to its size hint; clearing the alignment lets it fill the
            // row's whole width.
            if (m_summary) m_row->setAlignment(m_summary, Qt::Alignment());
            if (m_identity) m_row->setAlignment(m_identity, Qt::Alignment());
        } else {
            // Read after m_narrow has been updated, since effectiveGap() chooses by that flag.
            const qreal gap = effectiveGap();
            m_row->setDirection(QBoxLayout::LeftToRight);
            m_gapBefore->changeSize(qRound(gap), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            m_gapAfter->changeSize(qRound(gap - 8), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            m_divider->show();
            if (m_summary) m_row->setAlignment(m_summary, Qt::AlignBottom | Qt::AlignLeft);
            if (m_identity) m_row->setAlignment(m_identity, Qt::AlignTop | Qt::AlignRight);
        }
        // A spacer's changeSize does not tell its layout, so the cached sizes must be dropped by
        // hand.
        m_row->invalidate();
    }
    if (!m_identity) return;
    if (m_narrow) {
        // Lifts the fixed width left from the side-by-side form; otherwise the identity could not
        // span the row.
        m_identity->setMinimumWidth(0);
        m_identity->setMaximumWidth(QWIDGETSIZE_MAX);
        return;
    }
    // Minimum and maximum are set to the same value, so the summary cannot squeeze the identity.
    // Setting unchanged limits again asks for no new layout, so the fitting that a layout request
    // starts comes to rest.
    const int identityWidth = identityWidthIn(width(), false);
    m_identity->setMinimumWidth(identityWidth);
    m_identity->setMaximumWidth(identityWidth);
}
