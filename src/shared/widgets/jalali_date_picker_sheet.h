#pragma once

#include "core/utils/jalali_date_picker.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QStringList>
#include <QWidget>

#include <optional>

class QBoxLayout;
class StyledText;

// One wheel of the date picker: rows 40 high with a centred label and a tinted selection
// band in the middle; the row under the band is the slider's value. It turns by dragging,
// by the mouse wheel (one row a notch), by a click on a row, and by the arrow, page, Home
// and End keys.
class JalaliWheel : public QAbstractSlider {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;

    explicit JalaliWheel(const QString &accessibleName, QWidget *parent = nullptr);

    // Replaces the rows and puts `row` under the band without reporting a change.
    void setRows(const QStringList &labels, int row);
    const QStringList &labels() const { return m_labels; }
    int selectedRow() const { return value(); }
    QString selectedLabel() const;

    QSize sizeHint() const override { return QSize(96, 200); }
    QSize minimumSizeHint() const override { return QSize(48, 200); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    QStringList m_labels;
    qreal m_pressY = 0;
    qreal m_dragOffset = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    int m_wheelRemainder = 0;
};

// A plain sheet button: filled (navy, white label) or outlined (primary border and label).
class PickerSheetButton : public QAbstractButton {
    Q_OBJECT
public:
    PickerSheetButton(const QString &label, bool filled, QWidget *parent = nullptr);
    bool isFilled() const { return m_filled; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_filled;
};

// The cancel (outlined) and confirm (filled) buttons of the pickers' sheets, side by side
// at the end of `column`.
struct PickerSheetButtons {
    PickerSheetButton *cancel;
    PickerSheetButton *confirm;
    static PickerSheetButtons addTo(QBoxLayout *column);
};

// The content of the date picker's bottom sheet: a handle, the title, the day, month and
// year wheels (right to left, so the day stands at the right) and the cancel and confirm
// buttons. It closes its sheet with the chosen date, or without a result on cancel.
class JalaliDatePickerSheet : public QWidget {
    Q_OBJECT
public:
    JalaliDatePickerSheet(const JalaliDate &initial, const JalaliDateRange &range, QWidget *parent = nullptr);

    const JalaliPickerSelection &selection() const { return m_selection; }
    JalaliDate selectedDate() const { return m_selection.date(); }

    JalaliWheel *dayWheel() const { return m_day; }
    JalaliWheel *monthWheel() const { return m_month; }
    JalaliWheel *yearWheel() const { return m_year; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    StyledText *titleText() const { return m_title; }

Q_SIGNALS:
    void confirmed(const JalaliDate &date);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void yearTurned(int row);
    void monthTurned(int row);
    void dayTurned(int row);
    // Puts every wheel's rows and position in step with the selection.
    void syncWheels();
    void confirm();
    void cancel();

    JalaliPickerSelection m_selection;
    StyledText *m_title;
    JalaliWheel *m_day;
    JalaliWheel *m_month;
    JalaliWheel *m_year;
    PickerSheetButton *m_cancel;
    PickerSheetButton *m_confirm;
};

// Lets the user pick a Jalali date on a bottom sheet in the window of `context`. The
// bounds default to the standard range (see JalaliDateRange); `initial` is clamped into
// them. Completes with the confirmed date, or nothing when the sheet is cancelled or
// dismissed.
QCoro::Task<std::optional<JalaliDate>> showJalaliDatePicker(QWidget *context, JalaliDate initial,
                                                            std::optional<JalaliDate> firstDate = std::nullopt,
                                                            std::optional<JalaliDate> lastDate = std::nullopt);
