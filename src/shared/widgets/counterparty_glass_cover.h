#pragma once

#include "shared/widgets/soft_underline_tabs.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class AppBackButton;
class QBoxLayout;
class QSpacerItem;
class LiquidGlass;
class QAbstractScrollArea;

// The collapsing navy header of a counterparty's detail page: a 56-high toolbar (the white
// back button at the start, the actions at the end) over a navy glass background holding
// the header, and a 52-high navy tab strip at the bottom. It is `expandedHeight` high at
// the top of the page and shrinks with the page's scroll down to the toolbar and the tab
// strip; the background and the header move up with the content as it collapses. Where the
// header needs more room than `expandedHeight` leaves under the toolbar (a narrow window), the
// cover grows to hold it.
class CounterpartyGlassCover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 56;
    static constexpr int kTabStripHeight = 52;
    static constexpr int kHeaderBottomPadding = 60;
    static constexpr int kHeaderMaxWidth = 1280;
    static constexpr int kTabBarMaxWidth = 680;
    static constexpr QRgb kNavy = 0xFF002B5B;
    static constexpr QRgb kGlassTint = 0xFF0A2A6B;

    CounterpartyGlassCover(QWidget *header, SoftUnderlineTabs *tabBar, qreal expandedHeight,
                           const QList<QWidget *> &actions, QWidget *parent = nullptr);

    // 0xFF2E7DFF at 14 % over 0xFF1E50C8, and 0x22FFFFFF over navy at 92 %.
    static QColor headerTop();
    static QColor tabTop();
    // The tab look on the navy strip: a 3-px primary underline, no rule, white labels
    // (bold 14 selected, medium 13 at 62 % otherwise), a bright blue hover at 12 %.
    static SoftUnderlineTabs::Look tabLook();

    qreal expandedHeight() const { return m_expandedHeight; }
    int collapsedHeight() const { return kToolbarHeight + kTabStripHeight; }
    // Collapses by `offset` pixels of the page's scroll (never below the collapsed height).
    void setScrollOffset(int offset);
    int scrollOffset() const { return m_offset; }
    // Follows the vertical scroll of `area`.
    void attachScrollArea(QAbstractScrollArea *area);
    // Follows whichever list inside `body` the user scrolls (by wheel, pointer or keys):
    // the page's lists come and go as their data arrives and as tabs change.
    void followScrollAreasIn(QWidget *body);
    QAbstractScrollArea *followedScrollArea() const { return m_followed; }

    QWidget *header() const { return m_header; }
    SoftUnderlineTabs *tabBar() const { return m_tabBar; }
    AppBackButton *backButton() const { return m_back; }
    QWidget *tabStrip() const { return m_tabStrip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    int headerWidth() const;
    int headerHeight() const;
    int fullHeight() const;

    qreal m_expandedHeight;
    int m_offset = 0;
    QPointer<QWidget> m_body;
    QPointer<QAbstractScrollArea> m_followed;
    QMetaObject::Connection m_followConnection;
    LiquidGlass *m_background;
    QWidget *m_header;
    SoftUnderlineTabs *m_tabBar;
    QWidget *m_toolbar;
    AppBackButton *m_back;
    QWidget *m_tabStrip;
};

// The row inside a detail header: the summary at the left and the counterparty's identity
// (avatar and name) at the right, whatever the reading direction, split by a faint white
// divider; the gap is 40 on the desktop. The identity keeps its own width (up to 60 % of
// what the gaps leave), so its name is read whole; the summary takes the rest. A row
// narrower than 600, or one where the summary would get less than its minimum width, stacks
// the identity above the summary (12 apart, no divider) with tighter sides (20 and 16).
class CounterpartyHeaderRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 600;
    static constexpr qreal kIdentityShare = 0.6;
    static constexpr int kStackedGap = 12;

    CounterpartyHeaderRow(QWidget *summary, QWidget *identity, qreal gap = 28, QWidget *parent = nullptr);

    qreal effectiveGap() const { return m_narrow ? m_narrowGap : m_wideGap; }
    // True while the identity stands above the summary.
    bool isStacked() const { return m_narrow; }
    QWidget *summary() const { return m_summary; }
    QWidget *identity() const { return m_identity; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    int identityWidthIn(int rowWidth, bool narrow) const;
    bool fitsSideBySide(int rowWidth) const;

    qreal m_wideGap;
    qreal m_narrowGap;
    bool m_narrow = false;
    QWidget *m_summary;
    QWidget *m_identity;
    QWidget *m_rowBox = nullptr;
    QBoxLayout *m_outer = nullptr;
    QBoxLayout *m_row = nullptr;
    QSpacerItem *m_gapBefore = nullptr;
    QSpacerItem *m_gapAfter = nullptr;
    QWidget *m_divider = nullptr;
};
