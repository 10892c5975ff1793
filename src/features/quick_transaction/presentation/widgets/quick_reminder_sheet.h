#pragma once

#include "features/quick_transaction/domain/quick_transaction_models.h"
#include "shared/widgets/tap_button.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class AppChip;
class AppTextField;
class GlassFilledButton;
class StyledText;
class QuickReminderPickerTile;

// What the reminder sheet answers: a time and a message (trimmed, may be empty), or a
// request to delete the reminder.
struct QuickReminderResult {
    std::optional<QDateTime> remindAt;
    QString message;
    bool remove = false;

    QVariantMap toVariant() const;
    static std::optional<QuickReminderResult> fromVariant(const QVariant &value);
};

// The bottom sheet of a record's SMS reminder to the user himself: quick presets, a date
// and a time, an optional message, and the save (or delete) of the reminder. It sends
// nothing itself: it closes its route with a QuickReminderResult (as a QVariantMap), or
// without a result when closed. Keyed "quick-reminder-sheet".
class QuickReminderSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPresetHours[3] = {3, 24, 168};
    static constexpr int kMaxMessage = 64;

    QuickReminderSheet(const QuickTransaction &record, const std::optional<QuickReminder> &reminder,
                       QWidget *parent = nullptr);

    // The first time offered: an active reminder's own, five minutes from now after a
    // failed one, else tomorrow at 09:00.
    static QDateTime initialTime(const std::optional<QuickReminder> &reminder, const QDateTime &now);
    static QString saveLabel(const std::optional<QuickReminder> &reminder);
    // Title, detail and the attempts ending of the status panel.
    static QString statusTitle(const QuickReminder &reminder);
    static QString statusDetail(const QuickReminder &reminder);

    QDateTime selected() const { return m_selected; }
    std::optional<int> presetHours() const { return m_presetHours; }
    void setPreset(int hours);
    // The date or the time picked by hand (seconds dropped; the preset is cleared).
    void setPickedDate(const QDate &date);
    void setPickedTime(const QTime &time);
    AppTextField *messageField() const { return m_message; }
    GlassFilledButton *saveButton() const { return m_save; }
    GlassFilledButton *deleteButton() const { return m_delete; }
    // Closes with the chosen time, unless it is not more than 30 s ahead.
    void save();

private:
    static QCoro::Task<void> pickDate(QPointer<QuickReminderSheet> self);
    static QCoro::Task<void> pickTime(QPointer<QuickReminderSheet> self);
    void refresh();

    QDateTime m_selected;
    std::optional<int> m_presetHours;
    QList<AppChip *> m_presets;
    QuickReminderPickerTile *m_dateTile = nullptr;
    QuickReminderPickerTile *m_timeTile = nullptr;
    StyledText *m_summary = nullptr;
    AppTextField *m_message = nullptr;
    GlassFilledButton *m_save = nullptr;
    GlassFilledButton *m_delete = nullptr;
};

// A picker tile of the sheet: its label small above its value, with an expand icon;
// announced as label + "، " + value.
class QuickReminderPickerTile : public TapButton {
    Q_OBJECT
public:
    QuickReminderPickerTile(const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QSize sizeHint() const override { return QSize(120, 60); }
    QSize minimumSizeHint() const override { return QSize(80, 60); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_value;
};
