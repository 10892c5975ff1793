/*
 * Edits an installment plan: a switch, a count, an interest rate, a first date and one row of
 * amount and due date per installment. Changes to the count, rate, period or total throw the rows
 * away and rebuild them from an even split of the payable total, while typing in a row only
 * updates the sum line. The amounts live in the row fields themselves and are parsed whenever they
 * are needed; the dates live in the row records. Operations change the state first and then call
 * refresh(), which brings the fixed controls, the summary and the sum line into step. Callers use
 * validate() to check the result and buildSchedule() to read it.
 */
#include "shared/widgets/installment_schedule_editor.h"

#include "core/async/detached.h"
#include "core/utils/number_format.h"
#include "core/utils/safe_numeric.h"
#include "core/validation/text_input_formatters.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/app_switch.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

// Options are written with designated initialisers that leave the defaults in place.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const ThemeData &scheduleTheme() { return AppTheme::current(); }

QColor panelFill() {
    const AppColorScheme &cs = scheduleTheme().colorScheme;
    // Falls back to the plain surface colour when the theme has no container colour.
    return cs.surfaceContainerHighest.isValid() ? cs.surfaceContainerHighest : cs.surface;
}

// One line at its natural width (for texts beside stretching neighbours, which must not give
// way to them).
StyledText *fixedLine(const QString &text, const TextStyle &style) {
    auto *t = new StyledText(text, style);
    t->setMaxLines(1);
    return t;
}

// A thin horizontal rule in the theme's divider colour.
QWidget *scheduleDivider() {
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, TessaroThemeContext::appBorder());
    line->setPalette(pal);
    // A rule carries no content, so it is kept out of what assistive tools announce.
    KitAccessibility::setDecorative(line);
    return line;
}

// The row that turns the schedule on: a date-range icon, the title and the switch, as one
// control (a tap anywhere flips the switch).
class SwitchRow : public TapButton {
public:
    // A click on the row is passed on to the switch, whose callback leads to flipSwitch();
    // refresh() then sets the checked state of both from m_enabled. The row itself never decides
    // whether the schedule is on.
    SwitchRow(AppSwitch *control, const QString &title) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(16);
        auto *icon = new IconView(AppIcon::named(QStringLiteral("date_range")), 24, scheduleTheme().listTile.icon);
        // The icon and the label let mouse events through, so a tap on them lands on the row.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        auto *label = oneLineText(title, scheduleTheme().textTheme.bodyLarge.withColor(scheduleTheme().listTile.text));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        row->addWidget(control);
        // The row is the control: the switch inside only shows its state.
        control->setFocusPolicy(Qt::NoFocus);
        control->setAttribute(Qt::WA_TransparentForMouseEvents);
        KitAccessibility::setDecorative(control);
        setAccessibleName(title);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // click() works from code although the switch takes neither mouse nor focus, so the row is
        // the only way in for the user and one tap gives one flip.
        connect(this, &QAbstractButton::clicked, control, &QAbstractButton::click);
    }
    QSize sizeHint() const override {
        // The row is at least 56 pixels high and grows beyond that only if its content is taller.
        return QSize(layout()->sizeHint().width(), qMax(56, layout()->sizeHint().height()));
    }
    // A minimum width of 0 lets a narrow window squeeze the row, while the height stays fixed.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override {
        // At rest nothing is painted here; the icon, label and switch draw themselves as child
        // widgets.
        if (!(hasFocus() || isHovered() || isDown())) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, withOpacity(scheduleTheme().colorScheme.primary, isDown() ? 0.12 : 0.06));
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 8);
    }
};

// One of the two period choices: an 11-px label in a small rounded box, navy and tinted
// when selected, grey with a hairline border otherwise.
class PeriodChip : public TapButton {
public:
    // Being checkable, the chip flips its own state on a click. The tap leads to setMonthly() and
    // refresh(), which sets both chips again, so tapping the selected one leaves it selected.
    PeriodChip(const QString &label, std::function<void()> onTap) {
        setText(label);
        setCheckable(true);
        KitAccessibility::setSelectable(this); // one of the two periods, announced as selected or not
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
    void setSelected(bool selected) {
        setChecked(selected);
        update();
    }
    static TextStyle labelStyle(bool selected) {
        return kitTextStyle(11, selected ? 600 : 400,
                            selected ? fromArgb(AppPalette::navy) : fromArgb(AppPalette::secondaryText));
    }
    QSize sizeHint() const override {
        // Measured in the heavier weight used when selected, so the chip keeps its size when the
        // selection changes. The label gets 8 pixels on each side and 4 above and below.
        const QFontMetricsF fm(labelStyle(true).font());
        return QSize(qCeil(fm.horizontalAdvance(text())) + 16, qCeil(fm.height()) + 8);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        // Moved in by half a pixel so that the one-pixel border falls on whole pixels and is not
        // cut at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        const QColor navy = fromArgb(AppPalette::navy);
        if (selected)
            p.fillPath(path, withOpacity(navy, 0.12));
        else if (hasFocus() || isHovered())
            p.fillPath(path, withOpacity(navy, 0.05));
        p.setPen(QPen(selected ? navy : TessaroThemeContext::appBorder(), 1));
        p.drawPath(path);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 6);
        const TextStyle style = labelStyle(selected);
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The due date of one row: an edit-calendar icon and the date in the primary colour, in a
// small bordered box; a tap opens the date picker.
class RowDateButton : public TapButton {
public:
    explicit RowDateButton(std::function<void()> onTap) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
    void setDate(const JalaliDate &date) {
        // The button's text is the only thing kept here; the date itself stays in the row record,
        // so the two have to be set together.
        setText(formatJalali(date));
        setAccessibleName(text());
        update();
    }
    // A fixed hint that does not depend on the date. A longer date is shortened when painted, so
    // changing it never moves the row's layout.
    QSize sizeHint() const override { return QSize(120, 40); }
    QSize minimumSizeHint() const override { return QSize(60, 40); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColorScheme &cs = scheduleTheme().colorScheme;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, cs.surface);
        if (hasFocus() || isHovered() || isDown()) p.fillPath(path, withOpacity(cs.primary, isDown() ? 0.12 : 0.06));
        p.setPen(QPen(TessaroThemeContext::appBorder(), 1));
        p.drawPath(path);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 8);
        const TextStyle style = kitTextStyle(11, 400, cs.primary);
        const QFontMetricsF fm(style.font());
        const qreal iconSize = 16;
        const qreal gap = 4;
        // What is left for the text after 8 pixels on each side, the icon and the gap: at a width
        // of 120 that is 120 - 16 - 16 - 4 = 84. On a very narrow button it stops at 0.
        const qreal available = qMax<qreal>(0, width() - 16 - iconSize - gap);
        const QString shown = fm.elidedText(text(), Qt::ElideRight, available);
        // Icon, gap and shortened text are centred as one block. With a text 60 wide in a width of
        // 120 the block is 80 wide and starts at x = 20; right to left, the text takes 20 to 80
        // and the icon 84 to 100.
        const qreal content = iconSize + gap + fm.horizontalAdvance(shown);
        const qreal x = (width() - content) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The icon comes first in reading order.
        const QRectF iconBox(rtl ? x + content - iconSize : x, (height() - iconSize) / 2, iconSize, iconSize);
        const QRectF labelBox(rtl ? x : x + iconSize + gap, 0, content - iconSize - gap, height());
        paintIcon(p, iconBox, AppIcon::named(QStringLiteral("edit_calendar")), iconSize, cs.primary, layoutDirection());
        p.setFont(style.font());
        p.setPen(style.color);
        QTextOption option(Qt::AlignCenter);
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(layoutDirection());
        // The box is widened by a pixel on each side, which leaves room for rounding in the text
        // width.
        p.drawText(labelBox.adjusted(-1, 0, 1, 0), shown, option);
    }
};

// The circle with an installment's number.
class IndexCircle : public QWidget {
public:
    explicit IndexCircle(int number) : m_label(formatPersianInt(number)) {
        setFixedSize(26, 26);
        // The number is painted by hand, so role and name are set here; otherwise assistive tools
        // would find nothing to read.
        KitAccessibility::setRole(this, QAccessible::StaticText);
        setAccessibleName(m_label);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = scheduleTheme().colorScheme.primary;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, 0.12));
        p.drawEllipse(QRectF(rect()));
        const TextStyle style = kitTextStyle(11, 700, primary);
        p.setFont(style.font());
        p.setPen(primary);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

// An amount typed in a row: Persian digits become ASCII, every other character goes, and an
// empty or oversized number counts as 0.
qint64 amountFromText(const QString &text) {
    QString digits;
    // The digits are converted before they are filtered; the other way round, Persian digits would
    // fail the range test and be dropped. Group separators fall out here too.
    for (const QChar c : toAsciiNumeral(text)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    bool ok = false;
    // An empty string or a number beyond 64 bits makes the conversion fail, and the failure
    // becomes 0, which validate() treats as an amount not entered.
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

QList<InstallmentScheduleSeed> rowsFromEvenSplit(int count, const JalaliDate &first, qint64 total) {
    QList<InstallmentScheduleSeed> rows;
    // A count below 1 gives no rows and also keeps the division below from dividing by zero.
    if (count < 1) return rows;
    // Without a total every row stands with an empty amount, ready to be typed in.
    total = qMax<qint64>(total, 0);
    const qint64 base = total / count;
    for (int i = 0; i < count; ++i) {
        // The last row takes what the whole-number division leaves over, so the rows add up to the
        // total exactly: 1000 in 3 gives 333, 333 and 334. With a total smaller than the count the
        // early rows get 0: 2 in 3 gives 0, 0 and 2.
        const qint64 amount = i == count - 1 ? total - base * (count - 1) : base;
        rows.append({amount, installmentDueDate(first, i)});
    }
    return rows;
}

// One installment row: the amount field (its text is the row's amount) and the due date.
struct InstallmentScheduleEditor::ScheduleRow {
    // The record only points at its widgets. They belong to the widget tree, so deleting the
    // record leaves them alive, and clearRows() has to get rid of the view separately.
    FilledBox *view = nullptr;
    AppTextField *amountField = nullptr;
    RowDateButton *dateButton = nullptr;
    JalaliDate dueDate;

    // Parsed from the field on each call, so there is no second copy of the amount that could fall
    // behind what the user typed.
    qint64 amountToman() const { return amountFromText(amountField->text()); }
};

InstallmentScheduleEditor::InstallmentScheduleEditor(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
    m_enabled = m_options.enabled;
    // std::clamp needs minCount to be no greater than maxCount; options that break this give
    // undefined behaviour.
    m_count = std::clamp(m_options.initialCount, m_options.minCount, m_options.maxCount);
    m_firstDate = m_options.firstDate;
    // The widgets have to exist first, because addRow() puts rows into m_rowsLayout and refresh()
    // touches nearly every control.
    build();
    // Given rows win over the count, the first date and the total: their amounts and dates are
    // taken as they are and nothing is split. An empty list counts as none given.
    if (m_options.initialRows && !m_options.initialRows->isEmpty()) {
        const QList<InstallmentScheduleSeed> &initial = *m_options.initialRows;
        m_count = std::clamp(int(initial.size()), m_options.minCount, m_options.maxCount);
        m_firstDate = initial.first().dueDate;
        for (const InstallmentScheduleSeed &seed : initial) addRow(seed.amountToman, seed.dueDate);
    } else {
        setRowsFromEvenSplit(m_count, m_firstDate, m_options.totalToman);
    }
    refresh();
}

// Frees the row records only; the row widgets go with the editor as its children. The destructor
// stands here because ScheduleRow is a complete type only in this file.
InstallmentScheduleEditor::~InstallmentScheduleEditor() { qDeleteAll(m_rows); }

void InstallmentScheduleEditor::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    const QString title = m_options.title.value_or(PaymentTexts::makeInstallments);
    // The switch reports through flipSwitch(), and the row around it is what the user actually
    // taps.
    m_switch = new AppSwitch(
        m_enabled, [this](bool on) { flipSwitch(on); }, title);
    m_switchRow = new SwitchRow(m_switch, title);
    column->addWidget(m_switchRow);

    m_panel = new FilledBox(panelFill(), 12, QMargins(14, 14, 14, 14));
    // The whole panel is hidden or shown by refresh(), so the controls inside it keep their
    // contents while the schedule is off.
    m_panel->setBorder(TessaroThemeContext::appBorder());
    auto *panel = new QVBoxLayout;
    panel->setSpacing(4);
    m_panel->row()->addLayout(panel);

    // The count row.
    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(4);
    countRow->addWidget(oneLineText(PaymentTexts::installmentCount,
                                    scheduleTheme().textTheme.bodyMedium.withColor(fromArgb(AppPalette::text))),
                        1);
    // Both buttons go through setCount(), which clamps; refresh() also disables each one at its
    // limit.
    m_minus = new CompactIconButton(AppIcon::named(QStringLiteral("remove")), PaymentTexts::decreaseCount, 24,
                                    scheduleTheme().colorScheme.primary, [this] { setCount(m_count - 1); });
    // Starts empty, as do the sum line and the summary values; the refresh() at the end of the
    // constructor fills in what is to be shown.
    m_countText = fixedLine(QString(), kitTextStyle(14, 700, fromArgb(AppPalette::text)));
    m_countText->setAlignment(Qt::AlignCenter);
    // Keeps the buttons from shifting as the number changes between one and two digits.
    m_countText->setMinimumWidth(28);
    m_plus = new CompactIconButton(AppIcon::named(QStringLiteral("add")), PaymentTexts::increaseCount, 24,
                                   scheduleTheme().colorScheme.primary, [this] { setCount(m_count + 1); });
    countRow->addWidget(m_minus);
    countRow->addWidget(m_countText);
    countRow->addWidget(m_plus);
    panel->addLayout(countRow);

    panel->addWidget(buildInterestPanel());

    // The subtitle is the only place the first date is shown, and refresh() rewrites it from
    // m_firstDate.
    m_firstDateRow = new ListRow({.leading = AppIcon::named(QStringLiteral("calendar_today")),
                                  .title = PaymentTexts::firstInstallmentDate,
                                  .subtitle = formatJalali(m_firstDate),
                                  .subtitleColor = scheduleTheme().colorScheme.primary,
                                  .trailingIcon = std::nullopt,
                                  .trailing = nullptr,
                                  .onTap = [this] { runDetached(pickFirstDate(this)); },
                                  .padding = QMargins(0, 0, 0, 0)});
    panel->addWidget(m_firstDateRow);

    // The rows: a divider, the heading with the even-split button, the rows and the sum.
    m_rowsSection = new QWidget;
    auto *rows = new QVBoxLayout(m_rowsSection);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(scheduleDivider());
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 4, 0, 0);
    heading->addWidget(
        oneLineText(PaymentTexts::installmentDetails, kitTextStyle(12, 700, fromArgb(AppPalette::text))), 1);
    auto *distribute =
        new TextActionButton(PaymentTexts::distributeEvenly, AppIcon::named(QStringLiteral("auto_fix_high")), 36);
    distribute->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(distribute, &QAbstractButton::clicked, this, [this] { distributeEvenly(); });
    m_distribute = distribute;
    heading->addWidget(distribute);
    rows->addLayout(heading);
    rows->addSpacing(4);
    auto *rowList = new QWidget;
    // Rows get a layout of their own, so addRow() can simply append and clearRows() does not
    // disturb the heading or the sum line.
    m_rowsLayout = new QVBoxLayout(rowList);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    rows->addWidget(rowList);
    rows->addSpacing(8);
    // The starting colour is a placeholder: refresh() sets it again whenever the line is shown,
    // according to whether the sum matches.
    m_sumLine = oneLineText(QString(), kitTextStyle(11, 400, fromArgb(kSumDiffers)));
    rows->addWidget(m_sumLine);
    panel->addWidget(m_rowsSection);

    column->addWidget(m_panel);
}

QWidget *InstallmentScheduleEditor::buildInterestPanel() {
    const QColor primary = scheduleTheme().colorScheme.primary;
    auto *box = new FilledBox(withOpacity(primary, 0.04), 10, QMargins(12, 10, 12, 10));
    box->setBorder(withOpacity(primary, 0.15));
    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    box->row()->addLayout(content);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new IconView(AppIcon::named(QStringLiteral("percent")), 18, primary));
    row->addWidget(fixedLine(PaymentTexts::interestRate, kitTextStyle(14, 400, primary)));
    row->addStretch(1);
    // The chips only ask for a period. m_isMonthly holds the choice, and refresh() shows it on
    // both chips.
    auto *yearly = new PeriodChip(PaymentTexts::yearly, [this] { setMonthly(false); });
    auto *monthly = new PeriodChip(PaymentTexts::monthly, [this] { setMonthly(true); });
    m_yearly = yearly;
    m_monthly = monthly;
    row->addWidget(yearly);
    // The layout already puts its spacing of 6 between neighbours, so the spacer adds only the
    // difference: 4 - 6 = -2 gives a gap of 4 between the chips, and 8 - 6 = 2 gives 8 before the
    // field.
    row->addSpacing(4 - row->spacing());
    row->addWidget(monthly);
    row->addSpacing(8 - row->spacing());
    auto *suffix = fixedLine(PaymentTexts::percent, kitTextStyle(12, 400, fromArgb(AppPalette::secondaryText)));
    // Each edit of the rate rebuilds the rows from the new payable total. The formatter lets
    // digits and dots through, so a text such as "1.2.3" can stand here; interestRatePercent()
    // reads that as 0.
    m_rateField = new AppTextField({.hintText = PaymentTexts::rateHint,
                                    .keyboardType = Qt::ImhFormattedNumbersOnly,
                                    .suffixIcon = suffix,
                                    .onChanged = [this](const QString &) { applyCurrentDistribution(); },
                                    .inputFormatters = {std::make_shared<PersianDigitAllowFormatter>(
                                        QRegularExpression(QStringLiteral("[0-9.]")))},
                                    .digitDisplay = DigitDisplay::persianDecimal,
                                    .textAlign = Qt::AlignHCenter,
                                    .textDirection = Qt::LeftToRight,
                                    .isDense = true});
    m_rateField->lineEdit()->setAccessibleName(PaymentTexts::interestRate);
    m_rateField->setFixedWidth(76);
    row->addWidget(m_rateField);
    content->addLayout(row);

    // Shown by refresh() only when there are both a rate and a total, as the lines mean nothing
    // otherwise.
    m_summary = new QWidget;
    auto *summary = new QVBoxLayout(m_summary);
    summary->setContentsMargins(0, 8, 0, 0);
    summary->setSpacing(4);
    summary->addWidget(scheduleDivider());
    struct Line {
        QString label;
        QColor color;
        bool bold;
    };
    // The order is fixed: refresh() fills m_summaryValues by position, 0 to 3, so moving a line
    // here means moving its index there.
    const QList<Line> lines = {{PaymentTexts::perInstallment, primary, false},
                               {PaymentTexts::principal, fromArgb(AppPalette::secondaryText), false},
                               {PaymentTexts::totalInterest, fromArgb(kSumDiffers), false},
                               {PaymentTexts::totalPayable, scheduleTheme().colorScheme.error, true}};
    for (const Line &entry : lines) {
        auto *r = new QHBoxLayout;
        const TextStyle style = kitTextStyle(11, entry.bold ? 700 : 400, entry.color);
        r->addWidget(oneLineText(entry.label, style), 1);
        auto *value = amountText(QString(), style);
        // Keeps each amount laid out left to right, whatever the direction of the surrounding
        // panel.
        value->setLayoutDirection(Qt::LeftToRight);
        r->addWidget(value);
        m_summaryValues.append(value);
        summary->addLayout(r);
    }
    content->addWidget(m_summary);
    return box;
}

QWidget *InstallmentScheduleEditor::panel() const { return m_panel; }

// ---- state ----

qint64 InstallmentScheduleEditor::rowAmount(int index) const {
    // An index outside the rows gives 0 here, and a default date or a null pointer in the
    // accessors below, so callers need not check the range but must expect those values.
    return index >= 0 && index < m_rows.size() ? m_rows.at(index)->amountToman() : 0;
}

JalaliDate InstallmentScheduleEditor::rowDueDate(int index) const {
    return index >= 0 && index < m_rows.size() ? m_rows.at(index)->dueDate : JalaliDate();
}

AppTextField *InstallmentScheduleEditor::rowAmountField(int index) const {
    return index >= 0 && index < m_rows.size() ? m_rows.at(index)->amountField : nullptr;
}

QAbstractButton *InstallmentScheduleEditor::rowDateButton(int index) const {
    return index >= 0 && index < m_rows.size() ? m_rows.at(index)->dateButton : nullptr;
}

double InstallmentScheduleEditor::interestRatePercent() const {
    bool ok = false;
    // Digits are converted to ASCII before parsing. An empty or malformed text gives 0, which the
    // rest of the code takes as "no interest".
    const double value = toAsciiNumeral(m_rateField->text()).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

double InstallmentScheduleEditor::monthlyRate() const {
    const double percent = interestRatePercent();
    if (percent <= 0) return 0;
    // The rate as a fraction per month. A yearly rate is simply divided by 12 and not compounded:
    // 24 a year gives 0.02, the same as 2 a month.
    return m_isMonthly ? percent / 100 : percent / 100 / 12;
}

// The equal monthly payment of an annuity loan, P·r·g / (g - 1) with g = (1 + r)^count. For 2,100
// at 10 percent a month in 2 installments, g is 1.21 and the payment is 2100 · 0.1 · 1.21 / 0.21 =
// 1,210.
double InstallmentScheduleEditor::calcEmi(int count, qint64 principal) const {
    if (principal <= 0 || count < 1) return 0;
    const double p = double(principal);
    const double r = monthlyRate();
    // Without interest g would be 1 and the formula would divide by zero, so the principal is
    // split plainly.
    if (r == 0) return p / count;
    const double growth = std::pow(1 + r, count);
    return p * r * growth / (growth - 1);
}

qint64 InstallmentScheduleEditor::totalPayableFor(qint64 principal) const {
    if (principal < 1 || m_count < 1) return 0;
    // Without interest the principal is returned as it is, which spares it the trip through a
    // double and any rounding.
    if (monthlyRate() == 0) return principal;
    // The unrounded payment is multiplied first and rounded once at the end, so rounding errors do
    // not add up over the installments. In the example of 2,100 the result is 1,210 · 2 = 2,420.
    return roundToInt64(calcEmi(m_count, principal) * m_count);
}

qint64 InstallmentScheduleEditor::interestTotalToman() const {
    const qint64 p = m_options.totalToman;
    if (p <= 0 || monthlyRate() == 0) return 0;
    // The part of the payable total above the principal: 2,420 - 2,100 = 320. Rounding is not
    // allowed to push it below 0.
    return qMax<qint64>(0, totalPayableFor(p) - p);
}

qint64 InstallmentScheduleEditor::enteredTotalToman() const {
    qint64 sum = 0;
    // Reads every field anew, and empty ones count as 0, so the sum follows the typing.
    for (const ScheduleRow *row : m_rows) sum += row->amountToman();
    return sum;
}

// Returns the message to show, or nullopt when the schedule can be used. A schedule that is
// switched off passes without a check.
std::optional<QString> InstallmentScheduleEditor::validate(qint64 totalToman) const {
    if (!m_enabled) return std::nullopt;
    for (const ScheduleRow *row : m_rows) {
        // Missing amounts are reported before the sum is compared, since an empty row would make
        // the sum wrong anyway and the message about it would hide the cause.
        if (row->amountToman() < 1) return PaymentTexts::enterEachAmount;
    }
    const qint64 entered = enteredTotalToman();
    const qint64 payable = totalPayableFor(totalToman);
    // The comparison can be exact because the even split adds up to the payable total to the last
    // unit. For 2,100 at 10 percent a month in 2 installments, the rows have to sum to 2,420.
    // Without a positive total there is nothing to compare with.
    if (totalToman > 0 && entered != payable) {
        if (monthlyRate() > 0) return PaymentTexts::sumDiffersFromPayable(entered, payable);
        return PaymentTexts::sumDiffersFromTotal(entered, totalToman);
    }
    return std::nullopt;
}

QList<InstallmentScheduleSeed> InstallmentScheduleEditor::buildSchedule() const {
    QList<InstallmentScheduleSeed> seeds;
    // An empty list means that there is no schedule. Amounts are copied without a check, so
    // validate() should be asked first.
    if (!m_enabled || m_count < m_options.minCount) return seeds;
    for (const ScheduleRow *row : m_rows) seeds.append({row->amountToman(), row->dueDate});
    return seeds;
}

// ---- operations ----

void InstallmentScheduleEditor::updateOptions(Options options) {
    // The new options go in at once and the old ones are kept for comparison, because the steps
    // below read m_options.
    const Options old = std::exchange(m_options, std::move(options));
    if (m_options.totalToman != old.totalToman) {
        // A new total replaces the rows, including amounts typed by hand and dates picked for
        // single rows.
        applyCurrentDistribution();
    } else if (m_options.firstDate != old.firstDate && (!m_options.initialRows || m_options.initialRows->isEmpty())) {
        // Only the dates move here and the amounts stay. This is skipped when the options bring
        // rows of their own, because the first date was then taken from those rows.
        m_firstDate = m_options.firstDate;
        shiftDatesFromFirst();
    }
    refresh();
}

void InstallmentScheduleEditor::flipSwitch(bool on) {
    m_enabled = on;
    if (m_options.onEnabledChanged) m_options.onEnabledChanged(on);
    // Rows are made only when there are none, so switching off and on again brings back the
    // amounts as they were typed.
    if (on && m_rows.isEmpty()) setRowsFromEvenSplit(m_count, m_firstDate, m_options.totalToman);
    refresh();
}

void InstallmentScheduleEditor::setCount(int count) {
    const int clamped = std::clamp(count, m_options.minCount, m_options.maxCount);
    // A press that changes nothing after clamping leaves the rows alone; without this return they
    // would be rebuilt and typed amounts lost.
    if (clamped == m_count) return;
    m_count = clamped;
    // The payable total depends on the count through the interest formula, so m_count has to be
    // set before this call.
    replaceRows(totalPayableFor(m_options.totalToman));
    refresh();
    // Called last, so a listener that reads the editor finds rows and sums that already fit the
    // new count.
    if (m_options.onCountChanged) m_options.onCountChanged(m_count);
}

void InstallmentScheduleEditor::setMonthly(bool monthly) {
    // The rate's number stays the same and only its meaning changes: 24 is 0.02 a month as a
    // yearly rate and 0.24 as a monthly one. The rows are therefore split again.
    m_isMonthly = monthly;
    applyCurrentDistribution();
}

void InstallmentScheduleEditor::distributeEvenly() {
    // Emptied by the program, the rate field reports no edit: the rows split the principal.
    m_rateField->setText(QString());
    // Passes the principal directly, which equals the payable total now that the rate is empty.
    replaceRows(m_options.totalToman);
    refresh();
}

void InstallmentScheduleEditor::applyCurrentDistribution() {
    // The common path for a change of rate, period or total. The count and the first date are
    // kept, and the dates are laid out again from that first date.
    replaceRows(totalPayableFor(m_options.totalToman));
    refresh();
}

void InstallmentScheduleEditor::replaceRows(qint64 total) { setRowsFromEvenSplit(m_count, m_firstDate, total); }

void InstallmentScheduleEditor::setRowsFromEvenSplit(int count, const JalaliDate &first, qint64 total) {
    // The old rows have to go first, because addRow() numbers a row by how many are already in the
    // list.
    clearRows();
    for (const InstallmentScheduleSeed &seed : rowsFromEvenSplit(count, first, total))
        addRow(seed.amountToman, seed.dueDate);
}

void InstallmentScheduleEditor::clearRows() {
    for (ScheduleRow *row : std::as_const(m_rows)) {
        // Deletion waits for the event loop, so the view is hidden now; otherwise old and new rows
        // would show together until then.
        row->view->hide();
        row->view->deleteLater();
        // The record can go at once: the callbacks of the old widgets hold the editor and an
        // index, not the record.
        delete row;
    }
    m_rows.clear();
}

// Appends one row and leaves the sum line and the section's visibility alone, so the caller has to
// run refresh() after its last row.
void InstallmentScheduleEditor::addRow(qint64 amount, const JalaliDate &dueDate) {
    // Taken before the append, so it is the row's own position. The circle and the accessible name
    // show it counted from 1.
    const int index = int(m_rows.size());
    auto *row = new ScheduleRow;
    row->dueDate = dueDate;
    row->view = new FilledBox(scheduleTheme().colorScheme.surface, 10, QMargins(12, 8, 12, 8));
    row->view->setBorder(TessaroThemeContext::appBorder());
    QBoxLayout *l = row->view->row();
    l->addWidget(new IndexCircle(index + 1));
    l->addSpacing(10);
    auto *suffix = fixedLine(S::toman, kitTextStyle(12, 400, fromArgb(AppPalette::secondaryText)));
    // An amount below 1 leaves the field empty instead of showing a 0 that would have to be
    // deleted first. Edits only call refresh(): rebuilding the rows here would destroy the field
    // being typed in.
    row->amountField = new AppTextField({.text = amount < 1 ? QString() : QString::number(amount),
                                         .keyboardType = Qt::ImhDigitsOnly,
                                         .suffixIcon = suffix,
                                         .onChanged = [this](const QString &) { refresh(); },
                                         .inputFormatters = {std::make_shared<PersianDigitInputFormatter>()},
                                         .digitDisplay = DigitDisplay::persianGrouped,
                                         .textAlign = Qt::AlignHCenter,
                                         .textDirection = Qt::LeftToRight,
                                         .isDense = true});
    row->amountField->lineEdit()->setFont(kitTextStyle(12, 400, QColor()).font());
    row->amountField->lineEdit()->setAccessibleName(PaymentTexts::installmentDetails + QStringLiteral(" ") +
                                                    formatPersianInt(index + 1));
    // The stretch factors share the free width 5 to 4 between the amount and the date.
    l->addWidget(row->amountField, 5);
    l->addSpacing(8);
    QPointer<InstallmentScheduleEditor> self(this);
    // The button remembers the index, not the record. This holds because rows are never reordered
    // or removed one by one, only cleared as a whole.
    row->dateButton = new RowDateButton([self, index] {
        if (self) runDetached(pickRowDate(self, index));
    });
    row->dateButton->setDate(dueDate);
    l->addWidget(row->dateButton, 4);
    m_rows.append(row);
    m_rowsLayout->addWidget(row->view);
}

void InstallmentScheduleEditor::shiftDatesFromFirst() {
    for (int i = 0; i < m_rows.size(); ++i) {
        // Each date is counted from the first one and not from the row before it. Dates picked for
        // single rows are overwritten.
        m_rows[i]->dueDate = installmentDueDate(m_firstDate, i);
        m_rows[i]->dateButton->setDate(m_rows[i]->dueDate);
    }
}

void InstallmentScheduleEditor::setFirstDate(const JalaliDate &date) {
    m_firstDate = date;
    shiftDatesFromFirst();
    refresh();
}

void InstallmentScheduleEditor::setRowDueDate(int index, const JalaliDate &date) {
    // The picker may return after the rows were rebuilt with a smaller count; an index that no
    // longer exists is ignored.
    if (index < 0 || index >= m_rows.size()) return;
    m_rows[index]->dueDate = date;
    // The record and the button change together. No refresh() is needed, as a date has no part in
    // the sums, and the other rows keep their dates.
    m_rows[index]->dateButton->setDate(date);
}

QCoro::Task<void> InstallmentScheduleEditor::pickFirstDate(QPointer<InstallmentScheduleEditor> self) {
    const std::optional<JalaliDate> picked = co_await showJalaliDatePicker(self, self->m_firstDate);
    // The editor may be gone by the time the picker closes, so the pointer is tested again. A
    // cancelled picker returns nothing and changes nothing.
    if (self && picked) self->setFirstDate(*picked);
}

QCoro::Task<void> InstallmentScheduleEditor::pickRowDate(QPointer<InstallmentScheduleEditor> self, int index) {
    // Opens on the row's current date; the result goes through setRowDueDate(), which checks the
    // index again.
    const std::optional<JalaliDate> picked = co_await showJalaliDatePicker(self, self->rowDueDate(index));
    if (self && picked) self->setRowDueDate(index, *picked);
}

// Writes the whole visible state from the members and options and changes none of them, so it may
// be called as often as needed. The row fields are only read, which keeps the cursor of someone
// typing where it is.
void InstallmentScheduleEditor::refresh() {
    m_switch->setOn(m_enabled);
    m_switchRow->setChecked(m_enabled);
    m_panel->setVisible(m_enabled);
    m_countText->setText(formatPersianInt(m_count));
    m_minus->setEnabled(m_count > m_options.minCount);
    m_plus->setEnabled(m_count < m_options.maxCount);
    // The casts hold because buildInterestPanel() stores PeriodChips in both members.
    static_cast<PeriodChip *>(m_yearly)->setSelected(!m_isMonthly);
    static_cast<PeriodChip *>(m_monthly)->setSelected(m_isMonthly);

    const qint64 p = m_options.totalToman;
    const double rate = interestRatePercent();
    m_summary->setVisible(rate > 0 && p > 0);
    if (rate > 0 && p > 0) {
        const double emi = p >= 1 ? calcEmi(m_count, p) : 0;
        // The payment is cut to whole units for display. The rows come from splitting the rounded
        // total instead, so a row may differ slightly from this line.
        m_summaryValues[0]->setText(PaymentTexts::amountInToman(truncateToInt64(emi)));
        m_summaryValues[1]->setText(PaymentTexts::amountInToman(p));
        m_summaryValues[2]->setText(PaymentTexts::amountInToman(interestTotalToman()));
        m_summaryValues[3]->setText(PaymentTexts::amountInToman(expectedScheduleTotal()));
    }
    m_firstDateRow->setSubtitle(formatJalali(m_firstDate));

    m_rowsSection->setVisible(!m_rows.isEmpty());
    // Without a total there is nothing to split evenly.
    m_distribute->setEnabled(p >= 1);
    // Amounts may be typed without a total, but there is then no target to measure their sum
    // against.
    m_sumLine->setVisible(p > 0);
    if (p > 0) {
        const qint64 entered = enteredTotalToman();
        const qint64 expected = expectedScheduleTotal();
        m_sumLine->setText(PaymentTexts::scheduleSum(entered, rate > 0 ? expected : p));
        // The colour tells at a glance whether the entered sum equals the expected one, so it has
        // to be set on every pass along with the text.
        m_sumLine->setTextStyle(kitTextStyle(11, 400, fromArgb(entered == expected ? kSumMatches : kSumDiffers)));
    }
}
