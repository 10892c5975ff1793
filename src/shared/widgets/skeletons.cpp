/*
 * Builds the placeholders shown while pages load out of blocks, lines and circles. A page takes
 * the single layout of its content widget from SkeletonPage::column and fills it from top to
 * bottom; the fixed pages describe their contents as Step values, which build turns into widgets
 * and gaps. SkeletonPage then gives the content its natural height at the present width, so a low
 * window cuts the content off instead of squeezing it. Cards and dividers read their colours from
 * the current theme at each paint.
 */
#include "shared/widgets/skeletons.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit_accessibility.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// A full-width block of height h and radius r.
SkeletonBox *box(qreal h, qreal r) { return new SkeletonBox(std::nullopt, h, r); }

// n full-width blocks side by side, `spacing` apart.
QLayout *boxRow(int n, int spacing, qreal h, qreal r) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // Equal stretch factors share the width evenly: three blocks 10 apart in 320 px get (320 − 20)
    // / 3 = 100 each.
    for (int i = 0; i < n; ++i) row->addWidget(box(h, r), 1);
    return row;
}

// n full-width blocks, each followed by a gap of 8.
void boxes(QVBoxLayout *column, int n, qreal h, qreal r) {
    for (int i = 0; i < n; ++i) {
        column->addWidget(box(h, r));
        // The last block gets its gap too, so a gap step that follows adds to these 8 px.
        column->addSpacing(8);
    }
}

void skeletonsLine(QVBoxLayout *column, qreal w, qreal h) {
    // The alignment keeps the line at its own width at the start edge, which is the right one in
    // right-to-left text; without it the layout would offer the whole column width.
    column->addWidget(new SkeletonLine(w, h), 0, Qt::AlignLeading);
}

// Two lines at the two ends of a row.
QLayout *endsRow(qreal w1, qreal h1, qreal w2, qreal h2) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SkeletonLine(w1, h1), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(new SkeletonLine(w2, h2), 0, Qt::AlignVCenter);
    return row;
}

// A card in the theme's card colour with a 1-px divider-colour border and radius 16.
class SkeletonCard : public QWidget {
public:
    // Leaves the corners outside the rounded path see-through.
    SkeletonCard() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Insetting by half a pixel puts the centre of the 1 px pen in the middle of the outermost
        // pixels, so the border stays inside the widget and covers whole pixels.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, AppTheme::current().card.color);
        p.setPen(QPen(AppTheme::current().divider.color, 1));
        p.drawPath(path);
    }
};

// The divider between list rows: 1 px, indented 72 at the start.
class IndentedDivider : public QWidget {
public:
    IndentedDivider() {
        setFixedHeight(1);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Equals the tile's start margin 16 + circle 44 + gap 12, so the line begins where the
        // text of a SkeletonListTile with a leading circle begins.
        const int indent = 72;
        // The indent is applied by hand because painting is not mirrored: at width 360 the line
        // covers x 72 to 360, or 0 to 288 in right-to-left text.
        const QRect line = layoutDirection() == Qt::RightToLeft ? QRect(0, 0, width() - indent, 1)
                                                                : QRect(indent, 0, width() - indent, 1);
        p.fillRect(line, AppTheme::current().divider.color);
    }
};

// The buyer home's two-column grid of four cards, each 1.3 times as wide as high.
class BuyerHomeCards : public QWidget {
public:
    BuyerHomeCards() {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The height follows from the width, so the widget announces this and the page's layout
        // can ask heightForWidth.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        for (int i = 0; i < 4; ++i) {
            auto *card = new SkeletonCard;
            // Makes this widget the owner. No layout holds the cards, so resizeEvent has to place
            // them.
            card->setParent(this);
            auto *column = new QVBoxLayout(card);
            column->setContentsMargins(14, 14, 14, 14);
            column->setSpacing(0);
            auto *top = new QHBoxLayout;
            top->addWidget(new SkeletonBox(32, 32, 8));
            top->addStretch(1);
            column->addLayout(top);
            column->addStretch(1);
            skeletonsLine(column, 70, 22);
            column->addSpacing(6);
            skeletonsLine(column, 90, 12);
            m_cards.append(card);
        }
    }
    bool hasHeightForWidth() const override { return true; }
    // Two rows and the 12 px between them: at width 360 a card is 174 wide and 174 / 1.3 ≈ 134
    // high, which gives 2 × 134 + 12 = 280.
    int heightForWidth(int width) const override { return 2 * cardHeight(width) + 12; }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int w = (width() - 12) / 2;
        const int h = cardHeight(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < m_cards.size(); ++i) {
            const int col = i % 2;
            // Column 0 sits at the start side. At width 360, w is 174: left-to-right gives x = 0
            // and 186, right-to-left gives 186 and then 360 − 348 − 12 = 0.
            const int x = rtl ? width() - (col + 1) * w - col * 12 : col * (w + 12);
            m_cards[i]->setGeometry(x, (i / 2) * (h + 12), w, h);
        }
    }

private:
    static int cardHeight(int width) { return qRound(((width - 12) / 2.0) / 1.3); }
    QList<QWidget *> m_cards;
};

} // namespace

// ---- SkeletonListTile ----

SkeletonListTile::SkeletonListTile(bool showLeading, QWidget *parent) : QWidget(parent), m_showLeading(showLeading) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    if (showLeading) {
        row->addWidget(new SkeletonCircle(44), 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    auto *start = new QVBoxLayout;
    start->setSpacing(0);
    skeletonsLine(start, 130, 14);
    start->addSpacing(6);
    skeletonsLine(start, 90, 11);
    // Only this column stretches, so the end column keeps its natural width and is pushed to the
    // far edge.
    row->addLayout(start, 1);
    row->addSpacing(12);
    auto *end = new QVBoxLayout;
    end->setSpacing(0);
    end->addWidget(new SkeletonLine(70, 14), 0, Qt::AlignTrailing);
    end->addSpacing(6);
    end->addWidget(new SkeletonLine(40, 11), 0, Qt::AlignTrailing);
    row->addLayout(end);
    // The fixed vertical policy keeps a tile at its natural height when the surrounding column has
    // room to spare.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// ---- SkeletonPage ----

SkeletonPage::SkeletonPage(QWidget *parent) : QWidget(parent), m_content(new QWidget(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A placeholder while the page loads: announced as busy.
    KitAccessibility::setBusy(this, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QVBoxLayout *SkeletonPage::column(const QMargins &padding) {
    // Call this once per page: Qt does not install a second layout on a widget that already has
    // one.
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    return layout;
}

QSize SkeletonPage::sizeHint() const { return m_content->sizeHint(); }

void SkeletonPage::resizeEvent(QResizeEvent *event) {
    QLayout *layout = m_content->layout();
    // The size hint is not enough when an item's height depends on its width, as with
    // BuyerHomeCards: on a page 392 wide with margins of 16 the cards get 360 and need 280.
    const int natural =
        layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width()) : m_content->sizeHint().height();
    m_content->setGeometry(0, 0, width(), natural);
    QWidget::resizeEvent(event);
}

// ---- lists ----

SkeletonListPage::SkeletonListPage(Options options, QWidget *parent) : SkeletonPage(parent) {
    QVBoxLayout *c = column(QMargins(0, 8, 0, 8));
    for (int i = 0; i < options.itemCount; ++i) {
        // Separators go between tiles only, so three tiles get two; a count of 0 leaves just the
        // stretch.
        if (i > 0) {
            if (options.showDividers)
                c->addWidget(new IndentedDivider);
            else
                c->addSpacing(8);
        }
        c->addWidget(new SkeletonListTile(options.showLeading));
    }
    c->addStretch(1);
}

SkeletonCardList::SkeletonCardList(int itemCount, qreal itemHeight, QWidget *parent) : SkeletonPage(parent) {
    QVBoxLayout *c = column(QMargins(16, 16, 16, 16));
    for (int i = 0; i < itemCount; ++i) {
        if (i > 0) c->addSpacing(8);
        c->addWidget(box(itemHeight, 12));
    }
    c->addStretch(1);
}

// ---- fixed pages ----

namespace {

// One step of a fixed page, top to bottom: a full-width box, two boxes side by side (12
// apart), three (10 apart), a line, two lines at the ends of a row, n boxes each followed
// by 8, or a gap.
struct Step {
    enum class Kind { Box, TwoBoxes, ThreeBoxes, Line, Ends, Boxes, Gap } kind;
    // The meaning depends on kind: height and radius for the box kinds, width and height for Line,
    // two such pairs for Ends, and the pixels in a for Gap.
    qreal a = 0, b = 0, c = 0, d = 0;
    // Read for Boxes only.
    int count = 1;
};
Step fullBox(qreal h, qreal r) { return {Step::Kind::Box, h, r}; }
Step twoBoxesOf(qreal h, qreal r) { return {Step::Kind::TwoBoxes, h, r}; }
Step threeBoxesOf(qreal h, qreal r) { return {Step::Kind::ThreeBoxes, h, r}; }
Step lineOf(qreal w, qreal h) { return {Step::Kind::Line, w, h}; }
Step endsOf(qreal w1, qreal h1, qreal w2, qreal h2) { return {Step::Kind::Ends, w1, h1, w2, h2}; }
// The two zeros fill c and d so that n lands in count.
Step boxesOf(int n, qreal h, qreal r) { return {Step::Kind::Boxes, h, r, 0, 0, n}; }
// The cast is required, since braces do not allow the narrowing conversion from an int variable to
// qreal.
Step gap(int n) { return {Step::Kind::Gap, qreal(n)}; }

void build(QVBoxLayout *c, std::initializer_list<Step> steps) {
    for (const Step &s : steps) {
        switch (s.kind) {
        case Step::Kind::Box: c->addWidget(box(s.a, s.b)); break;
        case Step::Kind::TwoBoxes: c->addLayout(boxRow(2, 12, s.a, s.b)); break;
        case Step::Kind::ThreeBoxes: c->addLayout(boxRow(3, 10, s.a, s.b)); break;
        case Step::Kind::Line: skeletonsLine(c, s.a, s.b); break;
        case Step::Kind::Ends: c->addLayout(endsRow(s.a, s.b, s.c, s.d)); break;
        case Step::Kind::Boxes: boxes(c, s.count, s.a, s.b); break;
        case Step::Kind::Gap: c->addSpacing(int(s.a)); break;
        }
    }
    // The stretch closes the column, so widgets of a page's own must be added before build is
    // called, as SkeletonContactDetail and SkeletonBuyerHome do.
    c->addStretch(1);
}

const QMargins kPagePadding(16, 16, 16, 16);

} // namespace

SkeletonDetailPage::SkeletonDetailPage(QWidget *parent) : SkeletonPage(parent) {
    // The space above the last box is 24: 8 from boxesOf and 16 from the gap.
    build(column(kPagePadding), {fullBox(130, 16), gap(16), twoBoxesOf(64, 12), gap(20), lineOf(110, 16), gap(12),
                                 boxesOf(3, 60, 12), gap(16), fullBox(48, 12)});
}

SkeletonCreditScore::SkeletonCreditScore(QWidget *parent) : SkeletonPage(parent) {
    build(column(kPagePadding),
          {fullBox(200, 20), gap(20), twoBoxesOf(80, 14), gap(20), lineOf(130, 16), gap(12), boxesOf(4, 56, 12)});
}

SkeletonReportsPage::SkeletonReportsPage(QWidget *parent) : SkeletonPage(parent) {
    build(column(kPagePadding),
          {twoBoxesOf(80, 14), gap(16), fullBox(180, 16), gap(20), lineOf(120, 16), gap(12), boxesOf(6, 52, 10)});
}

SkeletonWalletPage::SkeletonWalletPage(QWidget *parent) : SkeletonPage(parent) {
    build(column(kPagePadding),
          {fullBox(120, 20), gap(20), twoBoxesOf(64, 14), gap(20), lineOf(110, 16), gap(12), boxesOf(5, 60, 10)});
}

SkeletonContactDetail::SkeletonContactDetail(QWidget *parent) : SkeletonPage(parent) {
    QVBoxLayout *c = column(kPagePadding);
    auto *card = new SkeletonCard;
    // The card is assembled by hand because no Step kind describes it. Its lines and gaps add up
    // to 18 + 8 + 14 + 6 + 13 = 59, more than the circle's 56, so they set the height: 59 + 40 =
    // 99.
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(20, 20, 20, 20);
    cardRow->setSpacing(0);
    cardRow->addWidget(new SkeletonCircle(56), 0, Qt::AlignVCenter);
    cardRow->addSpacing(16);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    skeletonsLine(lines, 140, 18);
    lines->addSpacing(8);
    skeletonsLine(lines, 100, 14);
    lines->addSpacing(6);
    skeletonsLine(lines, 80, 13);
    cardRow->addLayout(lines, 1);
    c->addWidget(card);
    build(c, {gap(16), twoBoxesOf(72, 14), gap(20), lineOf(120, 16), gap(12), boxesOf(5, 68, 12)});
}

SkeletonBuyerHome::SkeletonBuyerHome(QWidget *parent) : SkeletonPage(parent) {
    QVBoxLayout *c = column(QMargins(16, 16, 16, 100));
    // This grid makes the whole column's height depend on its width, so SkeletonPage::resizeEvent
    // takes its totalHeightForWidth branch here.
    c->addWidget(new BuyerHomeCards);
    build(c,
          {gap(16), fullBox(90, 16), gap(16), threeBoxesOf(72, 14), gap(20), endsOf(130, 16, 50, 13), gap(8),
           boxesOf(2, 96, 12), gap(20), fullBox(64, 14), gap(20), endsOf(110, 16, 50, 13), gap(8), boxesOf(3, 80, 12)});
}
