/*
 * Builds a table row from ready-made cell widgets and paints its own background, pressed tint,
 * bottom line and focus ring. The constructor puts each cell in a stretching slot, and the
 * callback given there decides whether the row reacts to input: without one, mouse presses and
 * keys go on to QWidget. Mouse and keyboard both end in tap(), while m_pressed carries a press
 * through painting to the release.
 */
#include "shared/widgets/desktop_record_row.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TextStyle DesktopRecordRow::cellStyle(bool isHeader) {
    TextStyle style = AppTheme::current().textTheme.bodyMedium;
    style.fontSize = 13;
    style.weight = isHeader ? 700 : 500;
    style.color = AppTheme::current().colorScheme.onSurface;
    return style;
}

QWidget *DesktopRecordRow::textCell(const QString &text, bool isHeader) {
    // Has no parent yet: the caller owns the cell until a row's layout adopts it.
    return new StyledText(text, cellStyle(isHeader));
}

// The cells must not be null; they become descendants of this row, and m_cells keeps only plain
// pointers to them.
DesktopRecordRow::DesktopRecordRow(const QList<QWidget *> &cells, std::function<void()> onTap, bool isHeader,
                                   QWidget *parent)
    : QWidget(parent), m_cells(cells), m_onTap(std::move(onTap)), m_isHeader(isHeader) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    for (int i = 0; i < cells.size(); ++i) {
        QWidget *cell = cells[i];
        if (auto *text = qobject_cast<StyledText *>(cell)) {
            // Texts are one line in a header, at most two in a data row (the row's height holds
            // two), then cut with an ellipsis; aligned at the start.
            text->setMaxLines(isHeader ? 1 : 2);
            text->setElide(true);
            text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        }
        auto *slot = new QWidget;
        auto *slotLayout = new QHBoxLayout(slot);
        // 16 px at the end of every slot (the left in right-to-left text).
        slotLayout->setContentsMargins(0, 0, 0, 0);
        slotLayout->setSpacing(0);
        slotLayout->addWidget(cell, 1);
        slotLayout->addSpacing(16);
        cell->setMinimumWidth(0);
        // Ignoring the width hints leaves the stretch factors alone to set column widths, so long
        // content cannot push a column out of line with other rows.
        cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
        slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // With three cells in a row 732 wide, the margins leave 700, split 300, 200 and 200; the
        // end gap then leaves 284, 184 and 184 for the cells.
        row->addWidget(slot, i == 0 ? 3 : 2);
    }
    setMinimumHeight(minimumRowHeight(isHeader));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
}

QColor DesktopRecordRow::fillColor() const {
    const AppColorScheme &cs = AppTheme::current().colorScheme;
    return m_isHeader ? withOpacity(cs.primary, 0.06) : cs.surface;
}

QColor DesktopRecordRow::borderColor() const { return withOpacity(AppTheme::current().colorScheme.outline, 0.45); }

QSize DesktopRecordRow::sizeHint() const {
    const QSize own = QWidget::sizeHint();
    // A 30 px cell plus the 24 px of margins asks for 54, which a data row raises to 76.
    return QSize(own.width(), qMax(own.height(), minimumRowHeight(m_isHeader)));
}

QSize DesktopRecordRow::minimumSizeHint() const {
    return QSize(0, qMax(QWidget::minimumSizeHint().height(), minimumRowHeight(m_isHeader)));
}

void DesktopRecordRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), fillColor());
    if (m_pressed) p.fillRect(rect(), QColor::fromRgba(0x0F000000));
    p.fillRect(QRect(0, height() - 1, width(), 1), borderColor());
    if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 0);
}

void DesktopRecordRow::tap() {
    if (!m_onTap) return;
    // The copy keeps the function alive while it runs, even if the callback destroys this row.
    auto callback = m_onTap;
    callback();
}

void DesktopRecordRow::keyPressEvent(QKeyEvent *event) {
    if (m_onTap && KitAccessibility::isActivationKey(event)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesktopRecordRow::mousePressEvent(QMouseEvent *event) {
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        // Accepting the press makes Qt send the release here too, even when the pointer has left
        // the row.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DesktopRecordRow::mouseReleaseEvent(QMouseEvent *event) {
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        update();
        // Releasing outside the row cancels the tap.
        if (rect().contains(event->position().toPoint())) tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
