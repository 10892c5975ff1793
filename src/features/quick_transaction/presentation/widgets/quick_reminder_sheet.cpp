/*
 * Builds a modal sheet that edits one reminder and hands the outcome back as a map through the
 * GlassModalRoute it sits in. The constructor lays out the widgets from the record and the
 * optional reminder and seeds m_selected with initialTime(). From then on m_selected is the chosen
 * time: presets and pickers change it together with m_presetHours and end in refresh(), which
 * copies both to the tiles, the summary and the chips. The message lives in its text field until
 * save() reads it. Save and delete close the route with a result, the header's close button
 * dismisses it without one.
 */
#include "features/quick_transaction/presentation/widgets/quick_reminder_sheet.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "core/validation/text_input_formatters.h"
#include "features/quick_transaction/presentation/widgets/quick_list_widgets.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "features/quick_transaction/presentation/widgets/quick_view_kit.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/time_picker_sheet.h"
#include "shared/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace QuickViewKit;

// A section title: an icon in the primary colour, the bold title, and "اختیاری" where given.
QWidget *sectionTitle(const QString &iconName, const QString &title, bool optional = false) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    row->addWidget(icon(iconName, 18, rgb(AppPalette::primary)));
    StyledText *t = text(title, 14, rgb(AppPalette::text), 700);
    // The heading role lets a screen reader jump from section to section; visually the title is
    // plain text.
    KitAccessibility::setRole(t, QAccessible::Heading);
    row->addWidget(t);
    if (optional) row->addWidget(text(QuickTexts::optional, 11, rgb(AppPalette::secondaryText)));
    row->addStretch(1);
    return box;
}

// Converts to local time first because the calendar day depends on the zone: 21:30 UTC is already
// 01:00 of the next day at UTC+03:30.
QString jalaliOf(const QDateTime &time) { return formatJalali(JalaliDate::fromDateTime(time.toLocalTime())); }

// Looks up the route that holds the given widget and closes it with the result. Without a route
// nothing happens and the result is dropped.
void closeWith(QWidget *inside, const QuickReminderResult &result) {
    if (GlassModalRoute *route = GlassModalRoute::of(inside)) route->close(result.toVariant());
}

} // namespace

// ---- QuickReminderResult ----

QVariantMap QuickReminderResult::toVariant() const {
    // These keys are a contract with fromVariant(), which must read the same three. Note that the
    // field remove travels under the key "delete".
    QVariantMap map{{QStringLiteral("message"), message}, {QStringLiteral("delete"), remove}};
    // The key is left out when there is no time, so its absence, not a null date, tells
    // fromVariant() to leave remindAt empty.
    if (remindAt) map.insert(QStringLiteral("remindAt"), *remindAt);
    return map;
}

// Reverses toVariant(). A value that is not exactly a QVariantMap, such as an invalid QVariant,
// gives nullopt. A map with missing keys still gives a result: no time, an empty message and
// remove false, so an empty map is not the same as no answer.
std::optional<QuickReminderResult> QuickReminderResult::fromVariant(const QVariant &value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    QuickReminderResult result;
    if (map.contains(QStringLiteral("remindAt"))) result.remindAt = map.value(QStringLiteral("remindAt")).toDateTime();
    result.message = map.value(QStringLiteral("message")).toString();
    result.remove = map.value(QStringLiteral("delete")).toBool();
    return result;
}

// ---- QuickReminderPickerTile ----

QuickReminderPickerTile::QuickReminderPickerTile(const QString &label, QWidget *parent)
    : TapButton(parent), m_label(label) {
    // The tile takes whatever width the row gives it, while its height stays at the 60 of
    // sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The label and value are painted, not held in child labels, so the accessible name has to be
// rebuilt here and a repaint requested. Setting only m_value would leave both the screen and the
// screen reader with the old value.
void QuickReminderPickerTile::setValue(const QString &value) {
    m_value = value;
    setAccessibleName(m_label + QStringLiteral("، ") + value);
    KitAccessibility::notifyNameChanged(this);
    update();
}

void QuickReminderPickerTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one pixel pen is centred on the outline, so the half pixel inset keeps the whole stroke
    // inside the widget instead of cutting off its outer half.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(rgb(AppPalette::border), 1));
    p.setBrush(isHovered() ? rgb(AppPalette::fieldFill) : QColor(Qt::white));
    p.drawRoundedRect(box, 14, 14);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = box.adjusted(14, 8, -14, -8);
    // The icon takes 22 pixels at the trailing end, which is the left edge in a right-to-left
    // layout.
    const QRectF iconBox = rtl ? QRectF(inner.left(), inner.top(), 22, inner.height())
                               : QRectF(inner.right() - 22, inner.top(), 22, inner.height());
    paintIcon(p, iconBox, AppIcon::named(QStringLiteral("expand_more")), 22, rgb(AppPalette::secondaryText),
              layoutDirection());
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // Reserves 26 pixels on the icon's side, its 22 plus a gap of 4. In a tile 120 wide the box is
    // 119, the inner area 91, and 65 are left for the texts.
    const QRectF texts = inner.adjusted(rtl ? 26 : 0, 0, rtl ? 0 : -26, 0);
    p.setFont(kitTextStyle(11, 400, Qt::black).font());
    p.setPen(rgb(AppPalette::secondaryText));
    // The label gets the upper half of the text area and the value below gets the lower half. At
    // the fixed height of 60 the area is 43 high, so each half has 21.5.
    p.drawText(QRectF(texts.left(), texts.top(), texts.width(), texts.height() / 2), align, m_label);
    p.setFont(kitTextStyle(15, 700, Qt::black).font());
    p.setPen(rgb(AppPalette::text));
    p.drawText(QRectF(texts.left(), texts.center().y(), texts.width(), texts.height() / 2), align, m_value);
    // Painted last so that the ring lies over the border and the fill.
    if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 14);
}

// ---- QuickReminderSheet ----

QDateTime QuickReminderSheet::initialTime(const std::optional<QuickReminder> &reminder, const QDateTime &now) {
    // The stored time is offered even if it has already passed; save() is what refuses it then.
    if (reminder && reminder->isActive()) return reminder->remindAt.toLocalTime();
    if (reminder && reminder->isFailed()) return now.addSecs(300);
    // A missing reminder and one that is neither active nor failed both end here. The day is
    // counted in local time: at 23:50 on the 5th the offer is 09:00 on the 6th, and at 00:10 on
    // the 6th it is 09:00 on the 7th.
    const QDateTime local = now.toLocalTime();
    return QDateTime(local.date().addDays(1), QTime(9, 0));
}

QString QuickReminderSheet::saveLabel(const std::optional<QuickReminder> &reminder) {
    // Tested first because the checks below dereference the reminder. Whatever is neither failed
    // nor sent gets the ordinary save label.
    if (!reminder) return QuickTexts::reminderCreate;
    if (reminder->isFailed()) return QuickTexts::reminderRetry;
    if (reminder->isSent()) return QuickTexts::reminderNew;
    return QuickTexts::reminderSave;
}

// The order of the tests decides the title: "processing" is compared as a raw status and wins over
// the helper checks, and a pending reminder counts as a retry once it has at least one attempt. A
// status that matches nothing gets the scheduled title.
QString QuickReminderSheet::statusTitle(const QuickReminder &reminder) {
    QString title;
    if (reminder.status == QStringLiteral("processing"))
        title = QStringLiteral("در حال ارسال");
    else if (reminder.isSent())
        title = QStringLiteral("ارسال موفق");
    else if (reminder.isFailed())
        title = QStringLiteral("ارسال ناموفق");
    else if (reminder.isPending() && reminder.attempts > 0)
        title = QStringLiteral("در انتظار تلاش مجدد");
    else
        title = QStringLiteral("زمان‌بندی شده");
    // The attempts go behind a " • " separator, which the constructor splits on to build the
    // panel's accessible name. Change the separator in both places, and keep it out of the titles
    // themselves.
    if (reminder.attempts >= 1)
        title += QStringLiteral(" • ") + toPersianNumeral(QString::number(reminder.attempts)) + QStringLiteral(" تلاش");
    return title;
}

// Follows the same order of tests as statusTitle(), so that title and detail describe the same
// state; a new status has to be added to both. For a failed reminder and for a retry the stored
// error message replaces the fixed sentence when it is not empty.
QString QuickReminderSheet::statusDetail(const QuickReminder &reminder) {
    if (reminder.status == QStringLiteral("processing"))
        return QStringLiteral("پیامک به سرویس ارسال شده و نتیجهٔ آن در حال بررسی است.");
    if (reminder.isSent()) {
        // A sent reminder may lack its sending time. This return also guards the dereferences of
        // sentAt below.
        if (!reminder.sentAt) return QStringLiteral("پیامک یادآور با موفقیت ارسال شد.");
        return QStringLiteral("ارسال در ") + jalaliOf(*reminder.sentAt) + QStringLiteral("، ساعت ") +
               quickPersianTime(*reminder.sentAt);
    }
    if (reminder.isFailed())
        return reminder.errorMessage.isEmpty() ? QStringLiteral("ارسال پیامک ناموفق بود؛ دوباره تلاش کنید.")
                                               : reminder.errorMessage;
    if (reminder.isPending() && reminder.attempts > 0)
        return reminder.errorMessage.isEmpty()
                   ? QStringLiteral("ارسال قبلی ناموفق بود و دوباره تلاش می‌شود.")
                   : reminder.errorMessage;
    return QStringLiteral("یادآور در زمان انتخاب‌شده بررسی و ارسال می‌شود.");
}

// Both the record and the reminder are read only while building: the handlers capture this sheet
// or plain values, so neither argument has to outlive the constructor. It also means that titles,
// state panel and button labels do not follow later changes to the reminder.
QuickReminderSheet::QuickReminderSheet(const QuickTransaction &record, const std::optional<QuickReminder> &reminder,
                                       QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("quick-reminder-sheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    // m_presetHours stays empty here, so the sheet opens with no chip selected, even when the
    // offered time happens to equal a preset.
    m_selected = initialTime(reminder, Clock::instance().now());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);

    column->addWidget(quickSheetHeader(QStringLiteral("notifications_active"),
                                       reminder ? QuickTexts::reminderTitleEdit : QuickTexts::reminderTitleNew,
                                       QuickTexts::reminderSubtitle, QStringLiteral("quick-reminder-close"), [this] {
                                           // The route is looked up on the click, since the sheet
                                           // need not be inside one while it is being constructed.
                                           if (GlassModalRoute *route = GlassModalRoute::of(this)) route->dismiss();
                                       }));

    // The record.
    const bool credit = record.isCredit();
    const QColor color = rgb(credit ? QuickViewKit::credit : QuickViewKit::debit);
    auto *recordRow = new FilledBox(rgb(AppPalette::pageBackground), 14, QMargins(12, 10, 12, 10));
    recordRow->row()->setSpacing(10);
    recordRow->row()->addWidget(
        FilledBox::iconBox(AppIcon::named(credit ? QStringLiteral("south_west") : QStringLiteral("north_east")), 20,
                           color, withOpacity(color, 0.14), 38, 19));
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    who->addWidget(text(record.manualPersonName.isEmpty() ? QuickTexts::unnamedRecord : record.manualPersonName, 14,
                        rgb(AppPalette::text), 700));
    who->addWidget(text(credit ? QuickTexts::credit : QuickTexts::debit, 12, color, 600));
    recordRow->row()->addLayout(who, 1);
    // Ten rials make one toman, so 1,250,000 rials are shown as 125,000.
    recordRow->row()->addWidget(text(formatAmount(record.amountRials / 10) + QuickTexts::toman, 15, color, 800));
    column->addWidget(recordRow);

    // The reminder's state.
    if (reminder) {
        // The panel describes a stored reminder, so a new one has none. The badge helpers supply
        // its colour and icon, with "schedule" passed along as the icon name for the helper to
        // use.
        const QColor stateColor = QuickReminderBadge::colorFor(*reminder);
        const QString iconName = QuickReminderBadge::iconFor(*reminder, QStringLiteral("schedule"));
        auto *panel = new FilledBox(withOpacity(stateColor, 0.10), 12, QMargins(12, 10, 12, 10));
        panel->setObjectName(QStringLiteral("quick-reminder-status"));
        panel->row()->setSpacing(10);
        panel->row()->addWidget(icon(iconName, 20, stateColor), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(text(statusTitle(*reminder), 13, stateColor, 700));
        lines->addWidget(text(statusDetail(*reminder), 12, rgb(AppPalette::text), 400, 0));
        panel->row()->addLayout(lines, 1);
        // Reorders the text for listening: title, then detail, then attempts. A title "A • 2
        // tries" with the detail "D" is announced as "A، D • 2 tries". The attempts test mirrors
        // the one in statusTitle(), so that no separator is left dangling when there is nothing
        // after it.
        panel->setAccessibleName(statusTitle(*reminder).section(QStringLiteral(" • "), 0, 0) + QStringLiteral("، ") +
                                 statusDetail(*reminder) +
                                 (reminder->attempts >= 1
                                      ? QStringLiteral(" • ") + statusTitle(*reminder).section(QStringLiteral(" • "), 1)
                                      : QString()));
        KitAccessibility::setRole(panel, QAccessible::StaticText);
        column->addWidget(panel);
    }

    // Presets.
    column->addWidget(sectionTitle(QStringLiteral("bolt"), QuickTexts::quickPick));
    auto *presetsBox = new QWidget;
    // The chips wrap onto a second line when the sheet is narrow.
    auto *presets = new WrapLayout(presetsBox, 8, 8);
    presets->setContentsMargins(0, 0, 0, 0);
    // Paired with kPresetHours by index: 3, 24 and 168 hours match these three labels in this
    // order. Adding or moving a preset means changing both lists and the loop bound.
    const QList<QPair<QString, QString>> presetLooks{{QuickTexts::inThreeHours, QStringLiteral("schedule")},
                                                     {QuickTexts::tomorrowSameTime, QStringLiteral("wb_sunny")},
                                                     {QuickTexts::inAWeek, QStringLiteral("date_range")}};
    for (int i = 0; i < 3; ++i) {
        // Copied into a local so that each chip's handler captures its own number. The handler
        // ignores the bool it receives: tapping a selected chip does not clear it but sets the
        // preset again, counted from the new current time.
        const int hours = kPresetHours[i];
        auto *chip = new AppFilterChip(
            {.label = presetLooks[i].first, .selected = false, .onSelected = [this, hours](bool) { setPreset(hours); }},
            AppIcon::named(presetLooks[i].second), true);
        KitAccessibility::setSelectable(chip);
        chip->setObjectName(QStringLiteral("quick-reminder-preset-%1").arg(hours));
        presets->addWidget(chip);
        // Kept in the order of kPresetHours, because refresh() matches chips to hours by position.
        m_presets.append(chip);
    }
    column->addWidget(presetsBox);

    // Date and time.
    column->addWidget(sectionTitle(QStringLiteral("event_available"), QuickTexts::sendDateTime));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    m_dateTile = new QuickReminderPickerTile(QuickTexts::date);
    m_dateTile->setObjectName(QStringLiteral("quick-reminder-date"));
    // The picker runs as a detached coroutine, so the click handler returns without waiting for an
    // answer. The sheet is handed over as a QPointer because it may be destroyed while the picker
    // is open.
    connect(m_dateTile, &QAbstractButton::clicked, this, [this] { runDetached(pickDate(this)); });
    m_timeTile = new QuickReminderPickerTile(QuickTexts::time);
    m_timeTile->setObjectName(QStringLiteral("quick-reminder-time"));
    connect(m_timeTile, &QAbstractButton::clicked, this, [this] { runDetached(pickTime(this)); });
    tiles->addWidget(m_dateTile, 1);
    tiles->addWidget(m_timeTile, 1);
    column->addLayout(tiles);
    auto *summary = new QHBoxLayout;
    summary->setSpacing(6);
    summary->addWidget(icon(QStringLiteral("send"), 16, rgb(AppPalette::primary)));
    // Created empty; refresh() at the end of the constructor gives it its first text.
    m_summary = text(QString(), 13, rgb(AppPalette::primary), 600);
    m_summary->setObjectName(QStringLiteral("quick-reminder-summary"));
    summary->addWidget(m_summary, 1);
    column->addLayout(summary);

    // Message.
    column->addWidget(sectionTitle(QStringLiteral("notes"), QuickTexts::smsText, true));
    AppTextField::Options messageOptions;
    messageOptions.hintText = QuickTexts::reminderHint;
    messageOptions.text = reminder ? reminder->message : QString();
    // The input limit and the counter below share kMaxMessage, so the counter shows the limit that
    // is really applied.
    messageOptions.inputFormatters = {std::make_shared<RuneLengthFormatter>(kMaxMessage)};
    m_message = new AppTextField(messageOptions);
    m_message->lineEdit()->setAccessibleName(QuickTexts::smsText);
    m_message->lineEdit()->setAccessibleDescription(QuickTexts::reminderHint);
    // Captures the field pointer by value because the connection keeps a copy of this lambda after
    // the local variable is gone.
    const auto count = [field = m_message](const QString &value) {
        field->setCounterText(lengthCounterText(value, kMaxMessage));
    };
    // Called once by hand: the initial text was set before the connection existed, so textChanged
    // would not report it. The field is also the connection's context, which ends the connection
    // together with the field.
    count(m_message->text());
    connect(m_message->lineEdit(), &QLineEdit::textChanged, m_message, count);
    column->addWidget(m_message);

    auto *cost = new FilledBox(withOpacity(rgb(QuickViewKit::amber), 0.10), 12, QMargins(12, 8, 12, 8));
    cost->row()->setSpacing(8);
    cost->row()->addWidget(icon(QStringLiteral("account_balance_wallet"), 18, rgb(QuickViewKit::amber)));
    cost->row()->addWidget(text(QuickTexts::reminderCost, 12, rgb(AppPalette::text), 400, 0), 1);
    column->addWidget(cost);

    m_save = new GlassFilledButton({.onTap = [this] { save(); },
                                    .label = saveLabel(reminder),
                                    .tooltip = std::nullopt,
                                    .icon = AppIcon::named(QStringLiteral("notifications_active")),
                                    .loading = false,
                                    .expand = true,
                                    .height = 52,
                                    .tone = GlassButtonTone::navy,
                                    .color = std::nullopt});
    m_save->setObjectName(QStringLiteral("quick-reminder-save"));
    column->addWidget(m_save);
    // Deleting is offered just for an active reminder. In the other cases m_delete stays null, so
    // users of deleteButton() have to check it.
    if (reminder && reminder->isActive()) {
        m_delete = new GlassFilledButton({.onTap =
                                              [this] {
                                                  // The values follow the field order of
                                                  // QuickReminderResult: no time, an empty message and
                                                  // remove set to true.
                                                  closeWith(this, {std::nullopt, QString(), true});
                                              },
                                          .label = QuickTexts::reminderDelete,
                                          .tooltip = std::nullopt,
                                          .icon = AppIcon::named(QStringLiteral("notifications_off")),
                                          .loading = false,
                                          .expand = true,
                                          .height = 48,
                                          .tone = GlassButtonTone::danger,
                                          .color = rgb(QuickViewKit::debit)});
        m_delete->setObjectName(QStringLiteral("quick-reminder-delete"));
        column->addWidget(m_delete);
    }
    // Must come after the tiles, the summary and the chips exist, since refresh() uses them
    // without null checks.
    refresh();
}

// The one place where the chosen time reaches the screen. Anything that changes m_selected or
// m_presetHours has to call it, or the tiles, summary and chips would disagree with what save()
// returns.
void QuickReminderSheet::refresh() {
    const QString date = jalaliOf(m_selected);
    const QString time = quickPersianTime(m_selected);
    m_dateTile->setValue(date);
    m_timeTile->setValue(time);
    m_summary->setText(QStringLiteral("ارسال در ") + date + QStringLiteral("، ساعت ") + time);
    // An empty optional equals no number, so after a pick by hand this clears every chip.
    for (int i = 0; i < m_presets.size(); ++i) m_presets[i]->setSelected(m_presetHours == kPresetHours[i]);
}

// Counts from the moment of the call and keeps the seconds; the time does not move on while the
// sheet stays open. The step is in elapsed seconds, 86,400 for 24 hours, so across a clock change
// the local hour can differ. A number outside kPresetHours still sets the time but selects no
// chip.
void QuickReminderSheet::setPreset(int hours) {
    m_selected = Clock::instance().now().addSecs(qint64(hours) * 3600);
    m_presetHours = hours;
    refresh();
}

// Replaces the day and keeps the local hour and minute: with 14:37:52 on the 5th selected, picking
// the 9th gives 14:37:00 on the 9th.
void QuickReminderSheet::setPickedDate(const QDate &date) {
    const QTime time = m_selected.toLocalTime().time();
    m_selected = QDateTime(date, QTime(time.hour(), time.minute()));
    m_presetHours.reset();
    refresh();
}

// Replaces the hour and minute and keeps the local day. The result may lie in the past, for
// example 08:00 picked at 10:00 for today; it is shown as it is and refused in save().
void QuickReminderSheet::setPickedTime(const QTime &time) {
    m_selected = QDateTime(m_selected.toLocalTime().date(), QTime(time.hour(), time.minute()));
    m_presetHours.reset();
    refresh();
}

// Static and working through a QPointer, so that nothing relies on the sheet still existing when
// the picker answers. The pointer must be valid at the start, because the current time is read
// from it before the wait.
QCoro::Task<void> QuickReminderSheet::pickDate(QPointer<QuickReminderSheet> self) {
    const std::optional<JalaliDate> picked =
        co_await showJalaliDatePicker(self, JalaliDate::fromDateTime(self->m_selected.toLocalTime()));
    // Either the sheet was destroyed during the wait or the picker gave no date; the selection
    // stays as it was. The pointer must be tested before it is used again.
    if (!self || !picked) co_return;
    // Just the date is taken from the answer; setPickedDate() adds the time already chosen.
    self->setPickedDate(picked->toLocalDateTime().date());
}

// Works like pickDate(), with the same need to test the pointer again after the wait. The picker
// starts at the selected time without its seconds.
QCoro::Task<void> QuickReminderSheet::pickTime(QPointer<QuickReminderSheet> self) {
    const QTime start = self->m_selected.toLocalTime().time();
    const std::optional<QTime> picked =
        co_await showTimePicker(self, QTime(start.hour(), start.minute()), QuickTexts::reminderTimeHelp);
    if (!self || !picked) co_return;
    self->setPickedTime(*picked);
}

void QuickReminderSheet::save() {
    // The clock is read again here because the sheet may have been open for a while since the time
    // was chosen. Exactly 30 seconds ahead is still refused: at 10:00:00 the time 10:00:30 fails
    // and 10:00:31 passes. On refusal the sheet stays open with its input intact.
    if (m_selected <= Clock::instance().now().addSecs(30)) {
        showSnackBar(this, QuickTexts::reminderInPast);
        return;
    }
    // Trimming turns a message of nothing but spaces into an empty one.
    closeWith(this, {m_selected, m_message->text().trimmed(), false});
}
