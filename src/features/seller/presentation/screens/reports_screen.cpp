/*
 * Builds the seller's reports page: a date range with presets, a summary tab with figures, a chart
 * and export controls, and a details tab holding the explorer. Range and export changes go to the
 * shared notifier and come back through followState, which keeps the last state, listens to the
 * report of that range and rebuilds the header and summary. An export runs as a coroutine on
 * copies of the range and report, bracketed by beginExport and endExport on the notifier. The
 * flows that wait hold guarded pointers to the screen, because it may be closed before they
 * resume.
 */
#include "features/seller/presentation/screens/reports_screen.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/transactions_csv_export.h"
#include "core/export_import/backup_run.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/providers/report_exports.h"
#include "features/seller/presentation/providers/reports_provider.h"
#include "features/seller/presentation/providers/seller_ledger_reads.h"
#include "features/seller/presentation/reports_texts.h"
#include "features/seller/presentation/screens/report_explorer.h"
#include "features/seller/presentation/widgets/report_charts.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/soft_underline_tabs.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/text_action_button.h"
#include "shared/widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>

namespace {

// Written as 0xAARRGGBB, the layout QRgb uses, with the alpha byte at FF. QColor::fromRgba keeps
// that byte, so a colour added here without it would come out fully transparent.
constexpr QRgb kReportsBrand = 0xFF0047AB;
constexpr QRgb kReportsGreen = 0xFF22C55E;
constexpr QRgb kReportsRed = 0xFFE74C3C;

// Replaces the alpha of the colour instead of multiplying it, so 0.08 means 8 percent opacity
// whatever alpha the input had.
QColor reportsTinted(QRgb rgb, double alpha) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(alpha);
    return c;
}

StyledText *reportsHeading(const QString &text) {
    auto *t = new StyledText(text, kitTextStyle(15, 700, kitMainTextColor()));
    t->setMaxLines(0);
    return t;
}

// The chip of the range: calendar icon, the two Jalali dates and a pencil, in the brand colour.
class RangeChip : public TapButton {
public:
    // The text is set on the button as well as on the child label. paintEvent draws only the box
    // and the focus ring, so what the user reads comes from the label.
    RangeChip(const DateRange &range, std::function<void()> onTap) {
        setObjectName(QStringLiteral("reportsRangeChip"));
        const QString text = formatJalali(dateTimeToJalali(range.start)) + ReportsTexts::rangeArrow +
                             formatJalali(dateTimeToJalali(range.end));
        setText(text);
        setAccessibleName(ReportsTexts::pickRange + QStringLiteral(": ") + text);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(
            new IconView(AppIcon::named(QStringLiteral("calendar_month")), 18, QColor::fromRgba(kReportsBrand)));
        auto *label = new StyledText(text, kitTextStyle(13, 600, QColor::fromRgba(kReportsBrand)));
        row->addWidget(label);
        row->addWidget(new IconView(AppIcon::named(QStringLiteral("edit")), 16, QColor::fromRgba(kReportsBrand)));
        // Lets mouse events pass through the icons and the label to the button itself. It has to
        // come after the row is filled, since findChildren only sees the widgets that exist by
        // then.
        for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(this, &QAbstractButton::clicked, this, std::move(onTap));
    }
    // The size follows the row of icon, dates and pencil, so the chip grows with the text.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A one-pixel pen is centred on its path, half a pixel to either side. The 0.5 inset keeps
        // the border inside the widget and on whole pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        p.fillPath(path, reportsTinted(kReportsBrand, 0.08));
        p.setPen(QPen(reportsTinted(kReportsBrand, 0.30), 1));
        p.drawPath(path);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, box, 12);
    }
};

// One export tile of the summary. The task selects the branch in perform, and the subject is the
// text handed to the CSV exports; it stays empty for the period PDF and the invoices, whose
// branches don't use it.
struct Tile {
    QString title;
    QString subtitle;
    QString icon;
    QRgb color;
    ReportsScreen::ExportTask task;
    QString subject;
};

// The order here is the order on screen and also sets the object names: reportBody numbers the
// tiles from 1, so the period PDF becomes reportTile_1 and the invoices reportTile_6. Moving an
// entry renames the ones after it.
QList<Tile> featuredTiles() {
    using E = ReportsScreen::ExportTask;
    return {{ReportsTexts::tilePeriod, ReportsTexts::tilePeriodHint, QStringLiteral("summarize"), 0xFF0047AB,
             E::periodPdf, QString()},
            {ReportsTexts::tileTransactions, ReportsTexts::tileTransactionsHint, QStringLiteral("receipt_long"),
             0xFF22C55E, E::transactionsCsv, ReportsTexts::tileTransactions},
            {ReportsTexts::tileLedger, ReportsTexts::tileLedgerHint, QStringLiteral("cloud_sync"), 0xFFF59E0B,
             E::serverLedgerCsv, ReportsTexts::tileLedger},
            {ReportsTexts::tileInstallments, ReportsTexts::tileInstallmentsHint, QStringLiteral("calendar_month"),
             0xFF7B1FA2, E::installmentsCsv, ReportsTexts::tileInstallments},
            {ReportsTexts::tileIncome, ReportsTexts::tileIncomeHint, QStringLiteral("trending_up"), 0xFF00838F,
             E::incomeExpenseCsv, ReportsTexts::tileIncome},
            {ReportsTexts::tileInvoices, ReportsTexts::tileInvoicesHint, QStringLiteral("description"), 0xFF5D4037,
             E::invoices, QString()}};
}

QWidget *featuredTile(const Tile &tile, int index, bool busy, std::function<void()> onTap) {
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *badge = new GlassIconTile(AppIcon::named(tile.icon), 44, QColor::fromRgba(tile.color),
                                    reportsTinted(tile.color, 0.12), 12);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new StyledText(tile.title, kitTextStyle(14, 700, kitMainTextColor())));
    auto *subtitle = new StyledText(tile.subtitle, kitTextStyle(12, 400, kitSecondaryTextColor()));
    subtitle->setMaxLines(2);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addWidget(new QivForwardChevronPlain(20, TessaroThemeContext::qivColors().textMuted));
    auto *card =
        new GlassCard(content, QMargins(14, 12, 14, 12), 20, std::nullopt, busy ? std::function<void()>() : onTap);
    // followState finds the tiles by the prefix reportTile_ when the busy flag changes, so the
    // prefix has to stay the same in both places.
    card->setObjectName(QStringLiteral("reportTile_%1").arg(index));
    card->setEnabled(!busy);
    return card;
}

// One label and amount line. Muted changes only the label's colour, while emphasised makes both
// texts bold; the amount keeps the colour it was given either way.
QWidget *metricRow(const QString &label, double value, QRgb color, bool muted, bool emphasised) {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 4, 0, 4);
    l->setSpacing(12);
    const int labelWeight = emphasised ? 700 : 500;
    auto *name =
        new StyledText(label, kitTextStyle(13, labelWeight, muted ? kitSecondaryTextColor() : kitMainTextColor()));
    // The label is aligned to its trailing edge and the amount to its leading edge, so the two
    // texts meet at the gap between them instead of sitting at the far ends of the row.
    name->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    auto *amount = amountText(formatAmount(value) + QLatin1Char(' ') + ReportsTexts::toman,
                              kitTextStyle(13, emphasised ? 700 : 600, QColor::fromRgba(color)));
    amount->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The stretch factors split the width 2 to 3 after the gap of 12: a row 312 wide gives about
    // 120 to the label and 180 to the amount, as far as their minimum sizes allow.
    l->addWidget(name, 2);
    l->addWidget(amount, 3);
    return row;
}

QWidget *reportsDivider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#E2E8F0;"));
    return line;
}

// Lists the accepted amounts first, then the period's amounts in muted labels, then the settled
// net in bold. The figures are shown as the report carries them; nothing is summed here.
QWidget *periodSection(const MonthlyReport &report) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(new StyledText(ReportsTexts::periodSection, kitTextStyle(15, 700, kitMainTextColor())));
    col->addWidget(metricRow(ReportsTexts::acceptedDebit, report.acceptedDebit, kReportsRed, false, false));
    col->addWidget(metricRow(ReportsTexts::acceptedCredit, report.acceptedCredit, kReportsGreen, false, false));
    col->addWidget(reportsDivider());
    col->addWidget(metricRow(ReportsTexts::periodDebit, report.periodDebit, kReportsRed, true, false));
    col->addWidget(metricRow(ReportsTexts::periodCredit, report.periodCredit, kReportsGreen, true, false));
    // A profit of zero or below leaves out the row together with its divider. With the divider
    // outside this condition, two lines would stand directly under one another.
    if (report.goodsProfit > 0) {
        col->addWidget(reportsDivider());
        col->addWidget(metricRow(ReportsTexts::goodsProfit, report.goodsProfit, kReportsBrand, false, false));
    }
    col->addWidget(reportsDivider());
    col->addWidget(metricRow(ReportsTexts::netSettled, report.netSettled, kReportsBrand, false, true));
    col->addWidget(new StyledText(ReportsTexts::confirmed + QStringLiteral(": ") + formatAmount(report.confirmedCount),
                                  kitTextStyle(12, 500, kitSecondaryTextColor())));
    GlassMaterialCard::Options options;
    options.padding = QMargins(16, 14, 16, 14);
    auto *card = new GlassMaterialCard(body, options);
    card->setObjectName(QStringLiteral("reportsPeriodSection"));
    return card;
}

// The unit has its own line under the amount, so the large number has the full width of the card.
// The colour applies to the icon and the amount only.
QWidget *summaryCard(const QString &label, double amount, const QString &icon, QRgb color) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new IconView(AppIcon::named(icon), 18, QColor::fromRgba(color)));
    top->addWidget(new StyledText(label, kitTextStyle(12, 500, kitSecondaryTextColor())), 1);
    col->addLayout(top);
    col->addWidget(amountText(formatAmount(amount), kitTextStyle(16, 700, QColor::fromRgba(color))));
    col->addWidget(new StyledText(ReportsTexts::toman, kitTextStyle(11, 400, kitSecondaryTextColor())));
    return new GlassCard(body, QMargins(14, 12, 14, 12), 20);
}

// Centred by a stretch at both ends. It uses the same green and red constants as the credit and
// debit cards above the chart.
QWidget *legend() {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 4, 0, 0);
    l->setSpacing(6);
    l->addStretch(1);
    const auto dot = [](QRgb color) {
        auto *d = new QWidget;
        d->setFixedSize(12, 12);
        // QColor::name() gives the form #rrggbb, here #22c55e for the green, which a style sheet
        // accepts. A radius of 6 is half the side of 12, which turns the square into a circle.
        d->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(QColor::fromRgba(color).name()));
        KitAccessibility::setDecorative(d);
        return d;
    };
    l->addWidget(dot(kReportsGreen));
    l->addWidget(new StyledText(ReportsTexts::totalCredit, kitTextStyle(12, 500, kitMainTextColor())));
    l->addSpacing(20);
    l->addWidget(dot(kReportsRed));
    l->addWidget(new StyledText(ReportsTexts::totalDebit, kitTextStyle(12, 500, kitMainTextColor())));
    l->addStretch(1);
    return row;
}

// Equal stretches above and below keep the text in the middle of whatever height the slot gives
// it. The caller's name becomes the object name of the box.
QWidget *reportsCentredMessage(const QString &text, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    auto *message = new StyledText(text, kitTextStyle(14, 500, kitSecondaryTextColor()));
    message->setMaxLines(0);
    message->setAlignment(Qt::AlignCenter);
    l->addWidget(message);
    l->addStretch(1);
    return box;
}

// Takes its arguments by value because they have to live in the coroutine frame: a reference to a
// caller's local could be gone when the ledger read resumes.
QCoro::Task<QList<Transaction>> ledgerInRange(QPointer<ProviderContainer> container, DateRange range) {
    const QList<Transaction> ledger = co_await seller_reads::currentLedger(container);
    co_return transactionsInRange(ledger, range);
}

// Runs one export and tells whether something was written. Errors and a cancel leave it as
// exceptions, which exportFlow sorts into messages; false is the quiet result of an export that
// wrote nothing. It touches no widget, so it can go on after the screen is closed.
QCoro::Task<bool> perform(QPointer<ProviderContainer> container, ReportsScreen::ExportTask task, DateRange range,
                          std::optional<MonthlyReport> report, QString subject, std::shared_ptr<BackupRun> run) {
    using E = ReportsScreen::ExportTask;
    if (!container) throw StateError(QStringLiteral("ledger_unavailable"));
    // A task started without a subject gets the general transactions one, so the CSV branches
    // below don't have to handle an empty text.
    if (subject.isEmpty()) subject = kTransactionsCsvSubject;
    switch (task) {
    // Works from the report the screen had already loaded, with no ledger read. When there was
    // none, because it was still loading or had failed, the export ends with an error instead of
    // an empty document. The income and expense CSV follows the same rule.
    case E::periodPdf: {
        if (!report) throw StateError(QStringLiteral("pdf_empty"));
        const bool written = co_await report_exports::periodPdf(range, *report);
        co_return written;
    }
    case E::incomeExpenseCsv: {
        if (!report) throw StateError(QStringLiteral("export_empty"));
        const bool written = co_await report_exports::incomeExpenseCsv(range, *report, subject);
        co_return written;
    }
    // Goes through the client of the active account rather than the local ledger. The container is
    // dereferenced before the first wait of this branch, so the null check at the top still covers
    // it.
    case E::serverLedgerCsv: {
        const bool written =
            co_await report_exports::serverLedgerCsv(AccountWork::ofActive().client(*container), range, subject, run);
        co_return written;
    }
    case E::transactionsCsv:
    case E::installmentsCsv: {
        // Read before the ledger is awaited, while the container is known to exist. The shared
        // pointer then keeps the resolver usable even if the container is gone when the coroutine
        // resumes.
        std::shared_ptr<InvoicePartyResolver> resolver = container->read(invoicePartyResolverProvider);
        QList<Transaction> inRange = co_await ledgerInRange(container, range);
        // The two tasks share the ledger read and the range filter and differ only in the kind of
        // rows they ask for.
        const auto rows =
            task == E::installmentsCsv ? report_exports::CsvRows::installments : report_exports::CsvRows::transactions;
        const bool written =
            co_await report_exports::transactionsCsv(resolver, std::move(inRange), range, rows, subject, run);
        co_return written;
    }
    case E::invoices: {
        QList<Transaction> inRange = co_await ledgerInRange(container, range);
        // The container is checked again because it may have been destroyed during the ledger
        // read, and the next two lines need it. A range without transactions ends here with false,
        // so no invoice export is started and no message follows.
        if (inRange.isEmpty() || !container) co_return false;
        std::shared_ptr<InvoicePartyResolver> resolver = container->read(invoicePartyResolverProvider);
        const QString seller = co_await currentDisplayNameProvider.future(*container);
        const bool written = co_await report_exports::periodInvoices(resolver, std::move(inRange), seller, run);
        co_return written;
    }
    }
    // Reached only by a task that has no case above, since the cases return or throw themselves.
    co_return false;
}

} // namespace

// Falls back to the application's container when none is given. That one may be null too, in which
// case no notifier is attached and the screen shows a default state. The slots, the tabs and the
// progress row have to exist before the followState call at the end, which writes to them.
ReportsScreen::ReportsScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("ReportsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(ReportsTexts::title);
    bar.automaticallyImplyLeading = false;
    // The handlers capture this guarded pointer instead of the raw one. It turns null when the
    // screen is destroyed, so a callback that arrives late does nothing.
    QPointer<ReportsScreen> self(this);
    auto *pick = new CompactIconButton(AppIcon::named(QStringLiteral("calendar_month")), ReportsTexts::pickRange, 24,
                                       kitMainTextColor(), [self] {
                                           if (self) runDetached(self->pickDateRange(), QStringLiteral("report range"));
                                       });
    pick->setObjectName(QStringLiteral("reportsPickRange"));
    bar.actions = {pick};
    column->addWidget(new GlassAppBar(bar));
    auto *headerHost = new QWidget;
    m_headerSlot = new QVBoxLayout(headerHost);
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(headerHost);
    m_tabs = new SoftUnderlineTabs({.labels = {ReportsTexts::summaryTab, ReportsTexts::detailTab},
                                    .selectedIndex = 0,
                                    .onChanged =
                                        [self](int index) {
                                            if (self) self->setCurrentTab(index);
                                        },
                                    .keys = {QStringLiteral("reportsSummaryTab"), QStringLiteral("reportsDetailTab")}});
    column->addWidget(m_tabs);
    m_pages = new QStackedWidget;
    auto *summaryHost = new QWidget;
    auto *summaryColumn = new QVBoxLayout(summaryHost);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(0);
    // Creates m_progressRow, so it has to run before the next line adds it. The row sits outside
    // m_summarySlot and therefore stays in place when the summary is rebuilt.
    buildProgressRow();
    summaryColumn->addWidget(m_progressRow);
    m_summarySlot = new QVBoxLayout;
    m_summarySlot->setContentsMargins(0, 0, 0, 0);
    summaryColumn->addLayout(m_summarySlot, 1);
    // The summary has to be the first page added: setCurrentTab uses the tab index as the page
    // index, with 0 for the summary and 1 for the explorer.
    m_pages->addWidget(summaryHost);
    column->addWidget(m_pages, 1);
    outer->addWidget(new PageAutoSync(page));

    if (m_container) {
        m_container->listen(
            reportsPageProvider, this,
            [self](const ReportsPageState &state) {
                if (self) self->followState(state);
            },
            false);
        m_page = reportsPageProvider.notifier(*m_container);
    }
    // Applies the starting state by hand. No range is being listened to yet, so this call counts
    // as a range change whatever the state holds, and that builds the first header and summary.
    followState(m_page ? m_page->state() : ReportsPageState{});
}

// The handle is replaced with every new range, so the one still open at the end is closed here.
ReportsScreen::~ReportsScreen() { m_reportListener.close(); }

ReportsPageState ReportsScreen::state() const { return m_state; }

// Only passes the wish on. The shown range changes when the new state reaches followState, the one
// place that assigns m_state.
void ReportsScreen::preset(int days) {
    if (m_page) m_page->preset(days);
}

void ReportsScreen::presetYear() {
    if (m_page) m_page->presetYear();
}

// Returns true only when the notifier took the range. A refused one leaves the range alone and
// shows a message; without a notifier the result is false and nothing is shown.
bool ReportsScreen::applyPickedRange(const QDate &first, const QDate &last) {
    if (!m_page) return false;
    if (m_page->pickRange(first, last)) return true;
    showSnackBar(this, ReportsTexts::endBeforeStart, QColor::fromRgba(0xFF323232), std::chrono::milliseconds(4000));
    return false;
}

// Hands over to a static coroutine with a guarded pointer. A member coroutine would keep the raw
// this in its frame and could touch a destroyed screen after a wait.
QCoro::Task<void> ReportsScreen::pickDateRange() { return pickFlow(QPointer(this)); }

// Asks for the first day, then for the last one. Leaving either sheet without a date ends the flow
// with the range unchanged, and the two dates are compared only once both are known.
QCoro::Task<void> ReportsScreen::pickFlow(QPointer<ReportsScreen> self) {
    if (!self) co_return;
    // A copy, so the second sheet opens on the end of the range that was shown at the start, even
    // if the state changes while the first sheet is open.
    const DateRange range = self->m_state.range;
    const std::optional<JalaliDate> first = co_await showJalaliDatePicker(self, dateTimeToJalali(range.start));
    // The screen may have closed while the sheet was open, so self is tested again after each wait
    // and before its next use.
    if (!self || !first) co_return;
    const std::optional<JalaliDate> last = co_await showJalaliDatePicker(self, dateTimeToJalali(range.end));
    if (!self || !last) co_return;
    self->applyPickedRange(first->toDate(), last->toDate());
}

QCoro::Task<void> ReportsScreen::runExport(ExportTask task, QString subject) {
    return exportFlow(QPointer(this), task, std::move(subject));
}

// Runs one export from the busy flag to the closing message. The notifier is held by a shared
// pointer, so it can be told of the end even when the screen has gone in the meantime.
QCoro::Task<void> ReportsScreen::exportFlow(QPointer<ReportsScreen> self, ExportTask task, QString subject) {
    if (!self || !self->m_page) co_return;
    std::shared_ptr<ReportsPageNotifier> page = self->m_page;
    // The gate against a second export: a refusal ends the flow silently. endExport belongs only
    // to a begin that succeeded, so it must not run on this path.
    if (!page->beginExport()) co_return;
    // The range and the report are copied before the first wait. Picking another range while the
    // export runs therefore doesn't change what it writes.
    const DateRange range = page->state().range;
    const std::optional<MonthlyReport> report = self->m_report.value();
    QPointer<ProviderContainer> container(self->m_container);
    const std::shared_ptr<BackupRun> run = page->exportRun();
    // Stays false when perform finds nothing to write, such as invoices for a range without
    // transactions. No message is shown then.
    bool written = false;
    bool cancelled = false;
    std::exception_ptr failure;
    try {
        written = co_await perform(container, task, range, report, subject, run);
    } catch (const BackupCancelled &) {
        cancelled = true;
    } catch (...) {
        // Kept for later instead of handled here, so that endExport below runs for success, cancel
        // and failure alike.
        failure = std::current_exception();
    }
    // Has to come before the check of self. The busy flag lives in the notifier, and returning
    // first when the screen is closed would leave it set and block later exports.
    page->endExport();
    if (!self) co_return;
    if (cancelled) {
        // Stopped by its cancel; one stopped because the account changed says nothing.
        if (run && run->cancelled()) showSnackBar(self, ReportsTexts::exportCancelled);
    } else if (failure) {
        showSnackBar(self, mutationErrorMessage(failure));
    } else if (written) {
        showSnackBar(self, ReportsTexts::exportReady);
    }
}

int ReportsScreen::currentTab() const { return m_pages->currentIndex(); }

// Also serves callers other than the tab bar, which is why it sets the selected tab as well as the
// page. The explorer is created once and then kept, so switching back and forth preserves what it
// shows.
void ReportsScreen::setCurrentTab(int index) {
    // The explorer (and its read of the quick records) starts when its tab is first shown.
    if (index == 1 && !m_explorer) {
        m_explorer = new ReportExplorer(m_container);
        m_pages->addWidget(m_explorer);
    }
    m_pages->setCurrentIndex(index);
    m_tabs->setSelectedIndex(index);
}

// Built once and hidden at the end; from then on followState alone decides when it is seen and how
// far the bar stands.
void ReportsScreen::buildProgressRow() {
    m_progressRow = new QWidget;
    m_progressRow->setObjectName(QStringLiteral("reportsExportProgress"));
    const int pad = int(BuildContextBreakpoints::pagePadding(this));
    auto *row = new QHBoxLayout(m_progressRow);
    row->setContentsMargins(pad, 4, pad, 4);
    row->setSpacing(8);
    row->addWidget(new StyledText(ReportsTexts::exportWorking, kitTextStyle(12, 500, kitSecondaryTextColor())));
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("reportsExportProgressBar"));
    // Matches progress.percent, which followState writes to the bar without converting it.
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(4);
    m_progressBar->setAccessibleName(ReportsTexts::exportWorking);
    row->addWidget(m_progressBar, 1, Qt::AlignVCenter);
    auto *cancel = new TextActionButton(ReportsTexts::cancelWork, std::nullopt, 44);
    cancel->setObjectName(QStringLiteral("reportsExportCancel"));
    QPointer<ReportsScreen> self(this);
    // Only asks the notifier to cancel. The row stays up until a new state says it is no longer
    // needed, and the message about the cancel comes from exportFlow.
    connect(cancel, &QAbstractButton::clicked, this, [self] {
        if (self && self->m_page) self->m_page->cancelExport();
    });
    row->addWidget(cancel);
    m_progressRow->hide();
}

// Takes in a new notifier state. A new range rebuilds the header and the summary, a change of the
// busy flag alone only switches the controls, and progress updates touch nothing but the row and
// its bar, so they stay cheap.
void ReportsScreen::followState(const ReportsPageState &state) {
    m_progressRow->setVisible(state.busy && state.progress.shown);
    m_progressBar->setValue(state.progress.percent);
    // Both comparisons need the former state and must stay above the assignment to m_state. The
    // missing listened range makes the first call count as a change even if the ranges are equal.
    const bool rangeChanged = !(state.range == m_state.range) || !m_listenedRange;
    const bool busyChanged = state.busy != m_state.busy;
    // Stored before the rebuilds below, because rebuildHeader reads the range and reportBody the
    // busy flag from m_state.
    m_state = state;
    if (rangeChanged) {
        rebuildHeader();
        if (m_container && (!m_listenedRange || !(*m_listenedRange == state.range))) {
            // The former range is dropped before the new one is followed, so a late report for the
            // old dates can't replace the current one.
            m_reportListener.close();
            m_listenedRange = state.range;
            QPointer<ReportsScreen> self(this);
            m_reportListener = m_container->listen(
                reportsProvider(state.range), this,
                [self](const AsyncValue<MonthlyReport> &value) {
                    if (self) self->followReport(value);
                },
                false);
            // Takes the value the provider holds at this moment, so the rebuild below already
            // works on the new range instead of the report of the old one.
            m_report = m_container->read(reportsProvider(state.range));
        }
        rebuildSummary();
        return;
    }
    if (busyChanged && m_summary) {
        // The tiles and the buttons follow the flag in place, so the list keeps its scroll.
        // Picked first and followed by guarded pointers: a control that restyles itself on the
        // change may replace widgets of its own that the first search also found.
        QList<QPointer<QWidget>> controls;
        // Tiles are recognised by name and buttons by type. The search covers the summary only, so
        // the range chip and the presets in the header stay usable during an export.
        for (QWidget *control : m_summary->findChildren<QWidget *>())
            if (control->objectName().startsWith(QLatin1String("reportTile_")) || qobject_cast<AppButton *>(control))
                controls.append(control);
        for (const QPointer<QWidget> &control : controls)
            if (control) control->setEnabled(!state.busy);
    }
}

// Called for a loading state, an error and a finished report alike; rebuildSummary tells them
// apart.
void ReportsScreen::followReport(const AsyncValue<MonthlyReport> &value) {
    m_report = value;
    rebuildSummary();
}

void ReportsScreen::rebuildHeader() {
    // Deleted later rather than at once, because a tap on one of the header's own chips can lead
    // here while that chip is still handling its click.
    if (m_header) m_header->deleteLater();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("reportsHeader"));
    const int pad = int(BuildContextBreakpoints::pagePadding(this));
    auto *col = new QVBoxLayout(header);
    col->setContentsMargins(pad, 8, pad, 8);
    col->setSpacing(8);
    QPointer<ReportsScreen> self(this);
    col->addWidget(new RangeChip(m_state.range,
                                 [self] {
                                     if (self) runDetached(self->pickDateRange(), QStringLiteral("report range"));
                                 }),
                   0, Qt::AlignLeading);
    auto *chips = new QWidget;
    auto *wrap = new WrapLayout(chips, 8, 8);
    // The number is the count of days passed to preset, and 0 marks the entry for the year so far:
    // 30 ends in preset(30), while 0 goes to presetYear.
    const QList<std::pair<QString, int>> presets{{ReportsTexts::today, 1},
                                                 {ReportsTexts::last30, 30},
                                                 {ReportsTexts::last90, 90},
                                                 {ReportsTexts::yearToDate, 0}};
    int index = 0;
    for (const auto &[label, days] : presets) {
        const int d = days;
        // The chips act as plain buttons: they are built unselected, the flag they report is
        // ignored, and the chosen range is shown by the range chip above them.
        auto *chip = new AppChoiceChip({.label = label, .selected = false, .onSelected = [self, d](bool) {
                                            if (!self) return;
                                            if (d == 0)
                                                self->presetYear();
                                            else
                                                self->preset(d);
                                        }});
        chip->setObjectName(QStringLiteral("reportsPreset_%1").arg(index++));
        wrap->addWidget(chip);
    }
    col->addWidget(chips);
    m_headerSlot->addWidget(header);
    m_header = header;
}

// Replaces the whole summary with the report, an error message or a skeleton. The new body is a
// new scroll area, so the list starts at the top again.
void ReportsScreen::rebuildSummary() {
    if (m_summary) {
        // deleteLater only takes effect back in the event loop. Hiding the old body takes it out
        // of the layout at once, so it doesn't share the slot with the new one until then.
        m_summary->hide();
        m_summary->deleteLater();
    }
    QWidget *next = nullptr;
    // The value is tested before the error, so a report that is present is shown even if an error
    // comes along with it.
    if (const std::optional<MonthlyReport> report = m_report.value()) {
        next = reportBody(*report);
    } else if (m_report.hasError()) {
        next = reportsCentredMessage(userFacingErrorMessage(m_report.error()), QStringLiteral("reportsError"));
    } else {
        next = new SkeletonReportsPage;
    }
    m_summarySlot->addWidget(next);
    m_summary = next;
}

// Lays out the export tiles, the figures and the export buttons in one scrolling column. Only the
// middle part depends on the data: an empty range still offers the exports.
QWidget *ReportsScreen::reportBody(const MonthlyReport &report) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("reportsSummary"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    const int pad = int(BuildContextBreakpoints::pagePadding(this));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(pad, 16, pad, 16);
    col->setSpacing(12);
    const bool busy = m_state.busy;
    QPointer<ReportsScreen> self(this);

    col->addWidget(reportsHeading(ReportsTexts::featured));
    QList<QWidget *> tiles;
    const QList<Tile> all = featuredTiles();
    for (int i = 0; i < all.size(); ++i) {
        // A copy, because the handler below keeps the tile's task and subject long after the list
        // has gone out of scope.
        const Tile tile = all[i];
        tiles.append(featuredTile(tile, i + 1, busy, [self, tile] {
            if (self) runDetached(self->runExport(tile.task, tile.subject), QStringLiteral("report export"));
        }));
    }
    // The same tile widgets go into a grid where there is desktop space and into a single column
    // otherwise. The choice is made at build time and holds until the next rebuild.
    if (DesktopWorkspaceContext::hasDesktopSpace(this)) {
        col->addWidget(new ResponsiveGrid(tiles, 320, 4));
    } else {
        auto *stack = new QWidget;
        auto *l = new QVBoxLayout(stack);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        for (QWidget *tile : tiles) l->addWidget(tile);
        col->addWidget(stack);
    }

    // One month with a credit or debit above zero is enough: totals of 0 and 0, then 0 and 50,
    // count as data. Months with zeros only don't, and neither does an empty list, for which
    // any_of is false.
    const bool hasData = std::any_of(report.months.begin(), report.months.end(),
                                     [](const MonthlyTotal &m) { return m.credit > 0 || m.debit > 0; });
    if (hasData) {
        col->addWidget(periodSection(report));
        auto *cards = new QWidget;
        auto *row = new QHBoxLayout(cards);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(
            summaryCard(ReportsTexts::totalCredit, report.totalCredit, QStringLiteral("arrow_downward"), kReportsGreen),
            1);
        row->addWidget(
            summaryCard(ReportsTexts::totalDebit, report.totalDebit, QStringLiteral("arrow_upward"), kReportsRed), 1);
        col->addWidget(cards);
        col->addWidget(reportsHeading(ReportsTexts::monthlyChart));
        col->addWidget(new ReportBarChart(report.months));
        col->addWidget(legend());
    } else {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("reportsNoData"));
        auto *l = new QVBoxLayout(empty);
        l->setContentsMargins(0, 24, 0, 24);
        l->addWidget(new IconView(AppIcon::named(QStringLiteral("bar_chart")), 48, QColor(0x9E, 0x9E, 0x9E)), 0,
                     Qt::AlignHCenter);
        auto *text = new StyledText(ReportsTexts::noData, kitTextStyle(14, 500, kitSecondaryTextColor()));
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        col->addWidget(empty);
    }

    col->addWidget(reportsHeading(ReportsTexts::exportsHeading));
    // Makes an outlined export button that starts its task without a subject of its own. The
    // AppButton type is what followState looks for, so these buttons need no common name prefix.
    const auto button = [self, busy](const QString &label, const QString &icon, ExportTask task, const QString &name) {
        auto *b = new AppButton({.label = label,
                                 .tooltip = std::nullopt,
                                 .onPressed =
                                     [self, task] {
                                         if (self) runDetached(self->runExport(task), QStringLiteral("report export"));
                                     },
                                 .variant = AppButtonVariant::outline,
                                 .icon = AppIcon::named(icon)});
        b->setObjectName(name);
        b->setEnabled(!busy);
        return b;
    };
    auto *pair = new QWidget;
    auto *pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(12);
    pairRow->addWidget(button(ReportsTexts::csvButton, QStringLiteral("table_chart"), ExportTask::transactionsCsv,
                              QStringLiteral("reportsCsvButton")),
                       1);
    pairRow->addWidget(button(ReportsTexts::pdfButton, QStringLiteral("picture_as_pdf"), ExportTask::periodPdf,
                              QStringLiteral("reportsPdfButton")),
                       1);
    col->addWidget(pair);
    col->addWidget(button(ReportsTexts::serverCsvButton, QStringLiteral("cloud_download"), ExportTask::serverLedgerCsv,
                          QStringLiteral("reportsServerCsvButton")));
    // Takes up the spare height at the bottom, so a short page keeps its sections together at the
    // top instead of spreading them out.
    col->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}
