/*
 * Shows a bottom sheet in which a Jalali date is picked on three wheels for day, month and year,
 * then confirmed or cancelled. A turn of a wheel goes through its valueChanged signal to a slot of
 * the sheet, which updates the shared m_selection and then reloads the three wheels from it. That
 * reload is silent, so it doesn't start another round. Confirming closes the enclosing modal route
 * with a QDate, which the coroutine at the end awaits and turns back into a JalaliDate.
 */
#include "shared/widgets/jalali_date_picker_sheet.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <cmath>

namespace {

// Looked up at each use rather than stored, so a repaint takes its colours from the theme current
// at that moment.
const ThemeData &jalaliDatePickerTheme() { return AppTheme::current(); }

// The bar at the top of the picker: 40 by 4, radius 2, in the outline colour.
class PickerHandle : public QWidget {
public:
    PickerHandle() {
        setFixedSize(40, 4);
        KitAccessibility::setDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 2, 2);
        p.fillPath(path, jalaliDatePickerTheme().colorScheme.outline);
    }
};

} // namespace

// ---- JalaliWheel ----

JalaliWheel::JalaliWheel(const QString &accessibleName, QWidget *parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Vertical);
    // Up moves to the row above (a lower index), as on a list.
    setInvertedControls(true);
    setSingleStep(1);
    setPageStep(5);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
    setFixedHeight(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Replaces the slider's default range of 0 to 99, so that the wheel stays on row 0 until
    // setRows gives it labels.
    setRange(0, 0);
}

// Signals are blocked because the sheet calls this from its valueChanged slots, and an emission
// here would enter those slots again. The labels are replaced before the range and value, since
// both can run sliderChange, which reads them. An empty list leaves the range at 0 to 0.
void JalaliWheel::setRows(const QStringList &labels, int row) {
    const QSignalBlocker block(this);
    m_labels = labels;
    setRange(0, qMax(0, int(labels.size()) - 1));
    setValue(row);
    // Set here as well because the new labels can differ while the row number stays the same, and
    // then sliderChange isn't told of a value change.
    setAccessibleDescription(selectedLabel());
    update();
}

// Gives an empty string when the row has no label, as on a wheel without rows.
QString JalaliWheel::selectedLabel() const { return m_labels.value(value()); }

// Runs even while setRows blocks signals, because it is a virtual call and not a slot. This keeps
// the text read by assistive tools in step with the selected row.
void JalaliWheel::sliderChange(SliderChange change) {
    QAbstractSlider::sliderChange(change);
    if (change == SliderValueChange) setAccessibleDescription(selectedLabel());
    update();
}

void JalaliWheel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = jalaliDatePickerTheme().colorScheme.primary;
    const qreal center = height() / 2.0;
    const QRectF band(0, center - kRowHeight / 2.0, width(), kRowHeight);
    QPainterPath bandPath;
    bandPath.addRoundedRect(band, 10, 10);
    p.fillPath(bandPath, withOpacity(primary, 0.06));
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(primary, 0.45), 1.5));
        p.drawPath(bandPath);
    }

    TextStyle style;
    style.fontSize = 16;
    style.weight = 400;
    p.setFont(style.font());
    const QColor text = jalaliDatePickerTheme().colorScheme.onSurface;
    const int visible = height() / kRowHeight / 2 + 2;
    for (int offset = -visible; offset <= visible; ++offset) {
        const int row = value() + offset;
        if (row < 0 || row >= m_labels.size()) continue;
        const qreal y = center + offset * kRowHeight + m_dragOffset - kRowHeight / 2.0;
        const qreal distance = std::abs(y + kRowHeight / 2.0 - center) / kRowHeight;
        // Rows fade by 0.3 for each row of distance from the centre, but not below 0.2: one row
        // away is 0.7, two rows 0.4, and three rows would be 0.1 and so gets 0.2. The distance
        // includes the drag offset, so the fade follows the pointer.
        p.setPen(withOpacity(text, qMax(0.2, 1.0 - 0.3 * distance)));
        p.drawText(QRectF(0, y, width(), kRowHeight), Qt::AlignCenter, m_labels.at(row));
    }
}

void JalaliWheel::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QAbstractSlider::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_dragging = false;
    m_pressY = event->position().y();
    m_dragOffset = 0;
    event->accept();
}

void JalaliWheel::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed) return QAbstractSlider::mouseMoveEvent(event);
    const qreal dy = event->position().y() - m_pressY;
    // A movement under 4 pixels still counts as a click. Once a drag has begun it stays one, so
    // returning to the starting point selects the row it started from and not the one under the
    // pointer.
    if (!m_dragging && std::abs(dy) < 4) return;
    // The offset may run half a row height past either end. On row 0, for example, a downward drag
    // stops after half a row, which gives some movement without leaving the list.
    m_dragging = true;
    // Stop at the first and last rows.
    m_dragOffset = qBound<qreal>(-(maximum() - value()) * kRowHeight - kRowHeight / 2.0, dy,
                                 (value() - minimum()) * kRowHeight + kRowHeight / 2.0);
    update();
    event->accept();
}

void JalaliWheel::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_pressed) return QAbstractSlider::mouseReleaseEvent(event);
    m_pressed = false;
    int target;
    if (m_dragging) {
        // Dragging down brings earlier rows to the centre, hence the minus. From row 7, a drag of
        // 2.3 row heights downwards rounds to 2 and selects row 5.
        target = value() - int(std::lround(m_dragOffset / kRowHeight));
    } else {
        // A click selects the row under the pointer.
        target = value() + int(std::lround((event->position().y() - height() / 2.0) / kRowHeight));
    }
    // The drag state is cleared before setValue, which emits valueChanged and so has the sheet
    // reload this wheel before the call returns.
    m_dragging = false;
    m_dragOffset = 0;
    // The target can lie outside the list: the half row allowed past an end rounds to a whole one,
    // and a click can land in the blank space beyond the last label.
    setValue(qBound(minimum(), target, maximum()));
    update();
    event->accept();
}

void JalaliWheel::wheelEvent(QWheelEvent *event) {
    // A usual mouse wheel notch is 120 units, while touchpads send smaller amounts, so the rest is
    // carried over. Three deltas of 50 add up to 150, which moves one row and keeps 30. Division
    // truncates towards zero, so negative deltas work the same way.
    m_wheelRemainder += event->angleDelta().y();
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    // Turning the wheel away from the user (a positive delta) shows earlier rows.
    if (steps != 0) setValue(qBound(minimum(), value() - steps, maximum()));
    event->accept();
}

// ---- PickerSheetButton ----

PickerSheetButton::PickerSheetButton(const QString &label, bool filled, QWidget *parent)
    : QAbstractButton(parent), m_filled(filled) {
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Has the button repainted when the pointer enters or leaves, which the hover tint in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PickerSheetButton::sizeHint() const {
    const ButtonStyle &style =
        m_filled ? jalaliDatePickerTheme().elevatedButton : jalaliDatePickerTheme().outlinedButton;
    const QFontMetricsF metrics(style.textStyle.font());
    // The 48 extra pixels leave 24 on each side of the centred label.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 48, int(style.minimumHeight));
}

// Lets the layout squeeze the width down to 64 while the height stays that of the style.
QSize PickerSheetButton::minimumSizeHint() const { return QSize(64, sizeHint().height()); }

void PickerSheetButton::paintEvent(QPaintEvent *) {
    const ButtonStyle &style =
        m_filled ? jalaliDatePickerTheme().elevatedButton : jalaliDatePickerTheme().outlinedButton;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the outlined form moves in by half the line width to
    // keep the border from being cut off at the widget's edge.
    const qreal inset = m_filled ? 0 : style.sideWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, style.radius, style.radius);
    const QColor foreground = isEnabled() ? style.foreground : style.disabledForeground;
    p.fillPath(path, isEnabled() ? style.background : style.disabledBackground);
    qreal overlay = 0;
    if (isDown())
        overlay = 0.12;
    else if (hasFocus() || underMouse())
        overlay = 0.08;
    if (overlay > 0) p.fillPath(path, withOpacity(foreground, overlay));
    if (!m_filled) p.strokePath(path, QPen(isEnabled() ? style.side : style.disabledForeground, style.sideWidth));
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), style.radius - 2, style.radius - 2);
        p.strokePath(ring, QPen(withOpacity(m_filled ? style.foreground : style.side, 0.6), 1.5));
    }
    p.setFont(style.textStyle.font());
    p.setPen(foreground);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// The buttons are created without a parent and get one when the row joins a column that is already
// a widget's layout, as in the sheet's constructor.
PickerSheetButtons PickerSheetButtons::addTo(QBoxLayout *column) {
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    PickerSheetButtons buttons{new PickerSheetButton(S::cancel, false), new PickerSheetButton(S::confirm, true)};
    row->addWidget(buttons.cancel, 1);
    row->addWidget(buttons.confirm, 1);
    column->addLayout(row);
    return buttons;
}

// ---- JalaliDatePickerSheet ----

JalaliDatePickerSheet::JalaliDatePickerSheet(const JalaliDate &initial, const JalaliDateRange &range, QWidget *parent)
    : QWidget(parent), m_selection(initial, range) {
    // paintEvent fills only the sheet's shape, so what lies behind shows in the corners outside
    // it.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 32);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetMinimumSize);

    column->addWidget(new PickerHandle, 0, Qt::AlignHCenter);

    TextStyle titleStyle;
    titleStyle.fontSize = 16;
    titleStyle.weight = 700;
    m_title = new StyledText(S::pickJalaliDate, ThemedAppText::adaptToTheme(titleStyle));
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    // In the order of the row: day, month, year; right to left puts the day at the right.
    auto *wheels = new QHBoxLayout;
    wheels->setSpacing(8);
    m_day = new JalaliWheel(S::dayWheel);
    m_month = new JalaliWheel(S::monthWheel);
    m_year = new JalaliWheel(S::yearWheel);
    for (JalaliWheel *wheel : {m_day, m_month, m_year}) wheels->addWidget(wheel, 1);
    // Adding the row to the column makes the wheels children of the sheet. This must come before
    // setTabOrder, which needs its widgets in the same window.
    column->addLayout(wheels);

    const PickerSheetButtons buttons = PickerSheetButtons::addTo(column);
    m_cancel = buttons.cancel;
    m_confirm = buttons.confirm;

    // Tab follows the reading order, right to left.
    setTabOrder(m_day, m_month);
    setTabOrder(m_month, m_year);
    setTabOrder(m_year, m_cancel);
    setTabOrder(m_cancel, m_confirm);

    syncWheels();
    connect(m_year, &QAbstractSlider::valueChanged, this, &JalaliDatePickerSheet::yearTurned);
    connect(m_month, &QAbstractSlider::valueChanged, this, &JalaliDatePickerSheet::monthTurned);
    connect(m_day, &QAbstractSlider::valueChanged, this, &JalaliDatePickerSheet::dayTurned);
    connect(m_cancel, &QAbstractButton::clicked, this, &JalaliDatePickerSheet::cancel);
    connect(m_confirm, &QAbstractButton::clicked, this, &JalaliDatePickerSheet::confirm);
}

// Reloads the wheels together because one choice can change what another offers: Shahrivar has 31
// days and Mehr only 30, so turning the month can call for a different list of days.
void JalaliDatePickerSheet::syncWheels() {
    m_year->setRows(m_selection.yearLabels(), m_selection.yearRow());
    m_month->setRows(m_selection.monthLabels(), m_selection.monthRow());
    m_day->setRows(m_selection.dayLabels(), m_selection.dayRow());
}

void JalaliDatePickerSheet::yearTurned(int row) {
    m_selection.selectYearRow(row);
    syncWheels();
}

void JalaliDatePickerSheet::monthTurned(int row) {
    m_selection.selectMonthRow(row);
    syncWheels();
}

void JalaliDatePickerSheet::dayTurned(int row) {
    m_selection.selectDayRow(row);
    syncWheels();
}

// The signal goes out first, then the route closes with the same date as a QDate, the type
// showJalaliDatePicker waits for. Outside a modal route, the signal alone reports the choice.
void JalaliDatePickerSheet::confirm() {
    const JalaliDate date = selectedDate();
    Q_EMIT confirmed(date);
    if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close(QVariant::fromValue(date.toDate()));
}

void JalaliDatePickerSheet::cancel() {
    Q_EMIT cancelled();
    if (GlassModalRoute *route = GlassModalRoute::of(this)) route->dismiss();
}

void JalaliDatePickerSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(sheetShape(QRectF(rect()), 24), jalaliDatePickerTheme().colorScheme.surface);
}

// The dates are taken by value because the coroutine suspends while the sheet is open, and
// references to the caller's arguments could dangle by then.
QCoro::Task<std::optional<JalaliDate>> showJalaliDatePicker(QWidget *context, JalaliDate initial,
                                                            std::optional<JalaliDate> firstDate,
                                                            std::optional<JalaliDate> lastDate) {
    auto *sheet = new JalaliDatePickerSheet(initial, JalaliDateRange::of(firstDate, lastDate));
    const std::optional<QDate> picked = co_await showGlassModalBottomSheet<QDate>(context, sheet);
    // A sheet that closes without a date, or with an invalid one, gives the caller nullopt, so a
    // returned date always comes from a valid QDate.
    if (!picked || !picked->isValid()) co_return std::nullopt;
    co_return JalaliDate::fromDate(*picked);
}
