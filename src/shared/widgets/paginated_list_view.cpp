/*
 * Shows one page of rows at a time in a vertical scroll area, with a bar of two arrows and a page
 * text below. The state is the page number and the item count; goToPage() and setItemCount()
 * change it, rebuild the rows, refresh the bar and emit pageChanged last, so listeners find the
 * widgets up to date. The rows come from the derived class through buildRow(), which must already
 * have its new items when setItemCount() is called.
 */
#include "shared/widgets/paginated_list_view.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The default separator: a line of height 1 in the theme's divider colour.
class ListDivider : public QWidget {
public:
    ListDivider() {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), AppTheme::current().divider.color); }
};

} // namespace

// ---- PagerArrowButton ----

PagerArrowButton::PagerArrowButton(Direction direction, QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which the hover overlay in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const bool previous = direction == Direction::previous;
    if (previous)
        m_icon = new QivPagePrevIcon(true, this);
    else
        m_icon = new QivPageNextIcon(true, this);
    // Mouse events pass through the icon to the button, which would otherwise be covered in its
    // middle. The icon's 24 plus 8 on both sides fills the 40 of the size hint.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setGeometry(8, 8, 24, 24);
    const QString tip = previous ? S::previousPage : S::nextPage;
    setToolTip(tip);
    setAccessibleName(tip);
    updateIconColor();
}

void PagerArrowButton::updateIconColor() {
    const QColor onSurface = AppTheme::current().colorScheme.onSurface;
    m_icon->setColor(isEnabled() ? onSurface : withOpacity(onSurface, 0.38));
}

// updatePager() enables and disables the arrows, and this event is what carries that change to the
// icon's colour.
void PagerArrowButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange) updateIconColor();
    QAbstractButton::changeEvent(event);
}

void PagerArrowButton::paintEvent(QPaintEvent *) {
    if (!isEnabled()) return;
    // The first matching state wins: pressed, then focused, then hovered. The overlays do not add
    // up, so a focused button under the pointer stays at 0.12.
    qreal overlay = 0;
    if (isDown())
        overlay = 0.12;
    else if (hasFocus())
        overlay = 0.12;
    else if (underMouse())
        overlay = 0.08;
    if (overlay == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(AppTheme::current().colorScheme.onSurface, overlay));
    p.drawEllipse(QRectF(rect()));
}

// ---- PaginatedListViewBase ----

PaginatedListViewBase::PaginatedListViewBase(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
    // totalPages() divides by the page size, so zero must not get through.
    if (m_options.pageSize < 1) m_options.pageSize = 1;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *rows = new QWidget;
    rows->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(rows);
    QMargins padding = m_options.padding;
    padding.setBottom(padding.bottom() + m_options.extraBottomPadding);
    m_rowsLayout->setContentsMargins(padding);
    m_rowsLayout->setSpacing(0);
    // This stretch stays last in the layout and pushes a short page's rows to the top.
    // rebuildRows() inserts in front of it.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(rows);
    column->addWidget(m_scroll, 1);

    m_pager = new QWidget;
    m_pager->setObjectName(QStringLiteral("pagerBar"));
    auto *bar = new QHBoxLayout(m_pager);
    bar->setContentsMargins(8, 8, 8, 8);
    bar->setSpacing(0);
    m_previous = new PagerArrowButton(PagerArrowButton::Direction::previous);
    m_next = new PagerArrowButton(PagerArrowButton::Direction::next);
    TextStyle style;
    style.fontSize = 12;
    style.weight = 400;
    style.height = 1.6;
    m_pagerText = new StyledText(QString(), style);
    bar->addStretch(1);
    bar->addWidget(m_previous);
    bar->addWidget(m_pagerText);
    bar->addWidget(m_next);
    bar->addStretch(1);
    // Gives the bar its parent before updatePager() calls setVisible(); a widget without a parent
    // would open as a window of its own.
    column->addWidget(m_pager);
    connect(m_previous, &QAbstractButton::clicked, this, &PaginatedListViewBase::previousPage);
    connect(m_next, &QAbstractButton::clicked, this, &PaginatedListViewBase::nextPage);
    // Sets up the bar for an empty list. Rows wait for setItemCount() from the derived class,
    // because its buildRow() cannot be reached while this base constructor runs.
    updatePager();
}

// Division rounded up: 23 items at 10 a page give 32 / 10 = 3 pages, and 20 items give 29 / 10 =
// 2.
int PaginatedListViewBase::totalPages() const {
    if (m_itemCount <= 0) return 1;
    return (m_itemCount + pageSize() - 1) / pageSize();
}

int PaginatedListViewBase::firstIndexOnPage() const { return qMin((m_page - 1) * pageSize(), m_itemCount); }

// One past the last item shown. Page 3 of 23 items at 10 a page covers indices 20 to 22, since 30
// is cut to 23.
int PaginatedListViewBase::endIndexOnPage() const { return qMin(m_page * pageSize(), m_itemCount); }

void PaginatedListViewBase::goToPage(int page) {
    // Clamping turns a step back from page 1, or forward from the last page, into the page already
    // shown, which the next line ignores.
    page = qBound(1, page, totalPages());
    if (page == m_page) return;
    m_page = page;
    rebuildRows();
    updatePager();
    if (m_options.scrollToTop) m_scroll->verticalScrollBar()->setValue(0);
    Q_EMIT pageChanged(m_page);
}

void PaginatedListViewBase::setItemCount(int count) {
    m_itemCount = qMax(0, count);
    // With 10 a page, going from 23 items to 12 while on page 3 leaves 2 pages, so page 2 is
    // shown. The rows are rebuilt even for an equal count, as the items themselves may differ.
    const bool moved = m_page > totalPages();
    if (moved) m_page = totalPages();
    rebuildRows();
    updatePager();
    if (moved) Q_EMIT pageChanged(m_page);
}

// Deletes the old widgets at once, so pointers taken earlier from rowWidgets() do not survive a
// rebuild. m_rows points into the same set and is cleared without deleting again.
void PaginatedListViewBase::rebuildRows() {
    for (QWidget *w : std::as_const(m_rowsAndSeparators)) {
        m_rowsLayout->removeWidget(w);
        delete w;
    }
    m_rowsAndSeparators.clear();
    m_rows.clear();
    const int first = firstIndexOnPage();
    const int end = endIndexOnPage();
    int at = 0;
    for (int index = first; index < end; ++index) {
        if (index > first) {
            // A missing factory and a factory that returns null both end in the default divider.
            QWidget *separator = m_options.separator ? m_options.separator() : nullptr;
            if (!separator) separator = new ListDivider;
            m_rowsLayout->insertWidget(at++, separator);
            m_rowsAndSeparators.append(separator);
        }
        QWidget *row = buildRow(index);
        m_rowsLayout->insertWidget(at++, row);
        m_rowsAndSeparators.append(row);
        m_rows.append(row);
    }
}

void PaginatedListViewBase::updatePager() {
    // Exactly one full page hides the bar: 10 items at 10 a page do, 11 do not.
    m_pager->setVisible(isPagerShown());
    m_pagerText->setText(S::pageOf(m_page, totalPages(), m_itemCount));
    m_previous->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < totalPages());
}
