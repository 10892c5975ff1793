#pragma once

#include <QCoro/QCoroTask>

#include <QTime>
#include <QWidget>

#include <optional>

class JalaliWheel;
class PickerSheetButton;

// The content of the time picker's bottom sheet: a title, an hour wheel (00 to 23) at the
// left and a minute wheel (00 to 59) at the right as a clock shows them, and the cancel and
// confirm buttons. It closes its sheet with the chosen time, or without a result on cancel.
class TimePickerSheet : public QWidget {
    Q_OBJECT
public:
    // `helpText`, when given, stands as the title instead of the default one.
    explicit TimePickerSheet(const QTime &initial, QWidget *parent = nullptr, const QString &helpText = {});

    QTime selectedTime() const;
    JalaliWheel *hourWheel() const { return m_hour; }
    JalaliWheel *minuteWheel() const { return m_minute; }
    PickerSheetButton *cancelButton() const { return m_cancel; }
    PickerSheetButton *confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    JalaliWheel *m_hour;
    JalaliWheel *m_minute;
    PickerSheetButton *m_cancel;
    PickerSheetButton *m_confirm;
};

// Lets the user pick an hour and minute on a bottom sheet in the window of `context`,
// starting at `initial` (seconds are ignored). Completes with the confirmed time, or
// nothing when the sheet is cancelled or dismissed.
QCoro::Task<std::optional<QTime>> showTimePicker(QWidget *context, QTime initial, QString helpText = {});
