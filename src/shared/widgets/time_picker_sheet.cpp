/*
 * Builds the sheet's content and wraps it in a coroutine that waits for the user's choice.
 * showTimePicker() creates the content and hands it to a glass bottom sheet; the buttons then look
 * up the route around them and end it, confirm with the time read from the wheels and cancel by
 * dismissing it. That ending resumes the coroutine, which passes the time on or returns nothing.
 */
#include "shared/widgets/time_picker_sheet.h"

#include "core/utils/number_format.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>

namespace {

// "00" to "NN" in Persian digits, zero-filled to two places.
QStringList twoDigitLabels(int count) {
    // Each label's index is the number it shows: row 7 reads as 07 in Persian digits.
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels.append(toPersianNumeral(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))));
    return labels;
}

} // namespace

TimePickerSheet::TimePickerSheet(const QTime &initial, QWidget *parent, const QString &helpText) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // An invalid time starts the wheels at 00:00, since its hour() and minute() would be -1 and
    // match no row.
    const QTime start = initial.isValid() ? initial : QTime(0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 32);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetMinimumSize);

    TextStyle titleStyle;
    titleStyle.fontSize = 16;
    titleStyle.weight = 700;
    column->addWidget(
        new StyledText(helpText.isEmpty() ? S::pickTime : helpText, ThemedAppText::adaptToTheme(titleStyle)), 0,
        Qt::AlignHCenter);

    // A clock shows hour:minute from left to right: in the right-to-left row the minute
    // comes first, at the right, and the keyboard reaches it first.
    auto *wheelsBox = new QWidget;
    auto *wheels = new QHBoxLayout(wheelsBox);
    wheels->setContentsMargins(0, 0, 0, 0);
    wheels->setSpacing(8);
    m_hour = new JalaliWheel(S::hourWheel);
    m_minute = new JalaliWheel(S::minuteWheel);
    // Rows start at zero and step by one, so a row's index is the hour or minute itself.
    // selectedTime() relies on this and converts nothing: rows 14 and 5 make 14:05. A coarser
    // minute step would need a conversion there.
    m_hour->setRows(twoDigitLabels(24), start.hour());
    m_minute->setRows(twoDigitLabels(60), start.minute());
    TextStyle colonStyle;
    colonStyle.fontSize = 20;
    colonStyle.weight = 700;
    wheels->addWidget(m_minute, 1);
    wheels->addWidget(new StyledText(QStringLiteral(":"), ThemedAppText::adaptToTheme(colonStyle)));
    wheels->addWidget(m_hour, 1);
    column->addWidget(wheelsBox);

    const PickerSheetButtons buttons = PickerSheetButtons::addTo(column);
    m_cancel = buttons.cancel;
    m_confirm = buttons.confirm;

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (GlassModalRoute *route = GlassModalRoute::of(this)) route->dismiss();
    });
    // The result travels as a QVariant holding a QTime, the type showTimePicker() awaits. Outside
    // a glass route the lookup gives null and the tap does nothing.
    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close(QVariant::fromValue(selectedTime()));
    });
}

QTime TimePickerSheet::selectedTime() const { return QTime(m_hour->selectedRow(), m_minute->selectedRow()); }

void TimePickerSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(sheetShape(QRectF(rect()), 24), AppTheme::current().colorScheme.surface);
}

// The time and the title are taken by value because the coroutine can outlive the caller's own
// variables while it is suspended.
QCoro::Task<std::optional<QTime>> showTimePicker(QWidget *context, QTime initial, QString helpText) {
    auto *sheet = new TimePickerSheet(initial, nullptr, helpText);
    const std::optional<QTime> picked = co_await showGlassModalBottomSheet<QTime>(context, sheet);
    if (!picked || !picked->isValid()) co_return std::nullopt;
    co_return picked;
}
