#pragma once

#include "core/domain/transaction_catalogue.h"
#include "core/utils/jalali_date.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CompactIconButton;
class AppSwitch;
class AppTextField;
class FilledBox;
class ListRow;
class QAbstractButton;
class QVBoxLayout;
class StyledText;

// The embedded editor that turns an amount into an installment schedule: a switch that
// turns the schedule on, the number of installments (2 to 36), an optional interest rate
// per year or per month with its summary, the first due date, and one row per installment
// with its amount and due date. The holding form passes the principal (Toman), calls
// validate() before it saves and buildSchedule() to save.
class InstallmentScheduleEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinCount = 2;
    static constexpr int kMaxCount = 36;
    static constexpr QRgb kSumMatches = 0xFF22C55E;
    static constexpr QRgb kSumDiffers = 0xFFF59E0B;

    struct Options {
        // Whether the schedule is switched on when the editor is first shown.
        bool enabled = false;
        // Installments to start with (clamped to minCount..maxCount).
        int initialCount = kMinCount;
        // The range the minus and plus buttons keep the count in.
        int minCount = kMinCount;
        int maxCount = kMaxCount;
        // The switch row's title ("اقساطی کردن" when not given).
        std::optional<QString> title;
        JalaliDate firstDate;
        // The principal P in Toman.
        qint64 totalToman = 0;
        // An existing schedule to edit; used only when the editor is first shown.
        std::optional<QList<InstallmentScheduleSeed>> initialRows;
        // Told whenever the user flips the switch.
        std::function<void(bool)> onEnabledChanged;
        // Told whenever the user changes the count.
        std::function<void(int)> onCountChanged;
    };

    explicit InstallmentScheduleEditor(Options options, QWidget *parent = nullptr);
    ~InstallmentScheduleEditor() override;

    // The holding form passes new values: a new principal of 1 or more spreads the total
    // payable again; otherwise a new first date (without initial rows) re-derives the dates.
    void updateOptions(Options options);
    const Options &options() const { return m_options; }

    // Nothing when the schedule is off or the rows fit; else the text the form shows.
    std::optional<QString> validate(qint64 totalToman) const;
    // One seed per row while the schedule is on (and has at least the least count).
    QList<InstallmentScheduleSeed> buildSchedule() const;
    // The sum of the row amounts.
    qint64 enteredTotalToman() const;

    // The state as the views show it.
    bool isScheduleEnabled() const { return m_enabled; }
    int count() const { return m_count; }
    JalaliDate firstDate() const { return m_firstDate; }
    bool isMonthly() const { return m_isMonthly; }
    int rowCount() const { return int(m_rows.size()); }
    qint64 rowAmount(int index) const;
    JalaliDate rowDueDate(int index) const;
    // The entered rate in percent (0 when it does not parse) and the rate per month.
    double interestRatePercent() const;
    double monthlyRate() const;
    // The level installment for `count` installments of `principal`.
    double calcEmi(int count, qint64 principal) const;
    qint64 totalPayableFor(qint64 principal) const;
    qint64 expectedScheduleTotal() const { return totalPayableFor(m_options.totalToman); }
    qint64 interestTotalToman() const;

    // The views, for the holding form's tests and the gallery.
    AppSwitch *enableSwitch() const { return m_switch; }
    QWidget *panel() const;
    CompactIconButton *decreaseButton() const { return m_minus; }
    CompactIconButton *increaseButton() const { return m_plus; }
    StyledText *countText() const { return m_countText; }
    AppTextField *rateField() const { return m_rateField; }
    QAbstractButton *yearlyChip() const { return m_yearly; }
    QAbstractButton *monthlyChip() const { return m_monthly; }
    QWidget *interestSummary() const { return m_summary; }
    // The summary's values in order: per installment, principal, interest, total payable.
    QList<StyledText *> summaryValues() const { return m_summaryValues; }
    ListRow *firstDateRow() const { return m_firstDateRow; }
    QAbstractButton *distributeButton() const { return m_distribute; }
    AppTextField *rowAmountField(int index) const;
    QAbstractButton *rowDateButton(int index) const;
    StyledText *sumLine() const { return m_sumLine; }

private:
    struct ScheduleRow;

    static QCoro::Task<void> pickFirstDate(QPointer<InstallmentScheduleEditor> self);
    static QCoro::Task<void> pickRowDate(QPointer<InstallmentScheduleEditor> self, int index);

    void build();
    QWidget *buildInterestPanel();
    void flipSwitch(bool on);
    void setCount(int count);
    void setMonthly(bool monthly);
    void distributeEvenly();
    void applyCurrentDistribution();
    void replaceRows(qint64 total);
    void setRowsFromEvenSplit(int count, const JalaliDate &first, qint64 total);
    void addRow(qint64 amount, const JalaliDate &dueDate);
    void clearRows();
    void shiftDatesFromFirst();
    void setFirstDate(const JalaliDate &date);
    void setRowDueDate(int index, const JalaliDate &date);
    void refresh();

    Options m_options;
    bool m_enabled = false;
    int m_count = kMinCount;
    JalaliDate m_firstDate;
    bool m_isMonthly = false;
    QList<ScheduleRow *> m_rows;

    AppSwitch *m_switch = nullptr;
    QAbstractButton *m_switchRow = nullptr;
    FilledBox *m_panel = nullptr;
    CompactIconButton *m_minus = nullptr;
    CompactIconButton *m_plus = nullptr;
    StyledText *m_countText = nullptr;
    AppTextField *m_rateField = nullptr;
    QAbstractButton *m_yearly = nullptr;
    QAbstractButton *m_monthly = nullptr;
    QWidget *m_summary = nullptr;
    QList<StyledText *> m_summaryValues;
    ListRow *m_firstDateRow = nullptr;
    QWidget *m_rowsSection = nullptr;
    QAbstractButton *m_distribute = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    StyledText *m_sumLine = nullptr;
};

// The rows of an even split: `total` ÷ `count` each (truncated), the last row taking what
// is left, due `i` Jalali months after `first`; with a total below 1 each row has amount 0
// (shown empty). No rows when count < 1.
QList<InstallmentScheduleSeed> rowsFromEvenSplit(int count, const JalaliDate &first, qint64 total);
