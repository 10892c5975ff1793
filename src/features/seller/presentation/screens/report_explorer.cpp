/*
 * Draws the seller's reports as a grid of kind cards, a search field and one content area for the
 * chosen kind, and exports the report on show as a PDF. Ledger transactions, quick records and the
 * page state arrive through listeners; a change updates the copies held here and ends in
 * rebuild(), which replaces the content and, when stale, the grid. Both draw from one cached set
 * of reports that reports() builds on demand, so a change of its inputs has to drop that set
 * before rebuilding. Taps and typing go to the page notifier and come back as a new state through
 * followState().
 */
#include "features/seller/presentation/screens/report_explorer.h"

#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/app_container.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/report_exports.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/reports_texts.h"
#include "features/seller/presentation/widgets/report_charts.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/text_action_button.h"
#include "shared/widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>

namespace {

// Alpha comes first, so the leading FF makes it opaque. The status chips repeat this colour in
// their style sheet as rgba(0,71,171).
constexpr QRgb kReportExplorerBrand = 0xFF0047AB;
// The summary shows at most this many user cards; with more groups than this a link to the full
// list follows them.
constexpr int kSummaryUserCards = 5;

// The least width a kind card of the grid takes.
constexpr int kReportKindCardWidth = 140;

// The order here is the order of the cards in the grid. The list is built on the first call and
// lives until the program ends, so the returned reference stays valid.
const QList<ReportKind> &gridKinds() {
    static const QList<ReportKind> kinds{ReportKind::summary,      ReportKind::transactions, ReportKind::quick,
                                         ReportKind::installments, ReportKind::receipts,     ReportKind::customers};
    return kinds;
}

// The alpha byte inside `rgb` is replaced by `alpha`, which runs from 0 to 1.
QColor reportExplorerTinted(QRgb rgb, double alpha) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(alpha);
    return c;
}

// The label is made without a parent; the layout it is added to gives it one.
StyledText *styled(const QString &value, qreal size, int weight, const QColor &color, int lines = 0) {
    auto *t = new StyledText(value, kitTextStyle(size, weight, color));
    t->setMaxLines(lines);
    return t;
}

// One kind of the grid: its title, hint, and two count lines of its own report.
class KindCard : public TapButton {
public:
    // The report is read here for its counts and not kept, so the caller's reference need not
    // outlive the constructor.
    KindCard(ReportKind kind, bool chosen, const ReportSnapshot &report, std::function<void()> onTap)
        : m_chosen(chosen) {
        setObjectName(QStringLiteral("reportKind_") + reportKindName(kind));
        setCheckable(true);
        setChecked(chosen);
        // Its height follows its width: the title and the hint wrap in a narrow column.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // paintEvent() does not draw this text; what is seen comes from the labels below, where
        // the chosen card's title also gets a check mark.
        setText(reportKindTitle(kind));
        KitAccessibility::setSelectable(this);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(10, 10, 10, 10);
        col->setSpacing(4);
        const QColor brand = QColor::fromRgba(kReportExplorerBrand);
        const QColor muted = QColor::fromRgba(0xFF6B7280);
        const QString title = (chosen ? QStringLiteral("✓ ") : QString()) + reportKindTitle(kind);
        col->addWidget(styled(title, 13, chosen ? 700 : 600, brand));
        col->addWidget(styled(reportKindDescription(kind), 11, 400, muted));
        col->addStretch(1);
        // The customers card counts people where the others count records, so its second line is a
        // fixed text and not the number of users again.
        const bool customers = kind == ReportKind::customers;
        const QString count = customers ? formatAmount(report.parties()) + ReportsTexts::users
                                        : formatAmount(qint64(report.entries().size())) + ReportsTexts::records;
        const QString second =
            customers ? ReportsTexts::aggregate : formatAmount(report.parties()) + ReportsTexts::users;
        col->addWidget(styled(count, 13, 700, brand, 1));
        col->addWidget(styled(second, 11, 400, muted, 1));
        // The labels cover most of the button and would take the clicks meant for it. This has to
        // run after they are added, as it reaches just the children that exist by now.
        for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(this, &QAbstractButton::clicked, this, std::move(onTap));
    }
    QSize sizeHint() const override { return QSize(kReportKindCardWidth, heightForWidth(kReportKindCardWidth)); }
    // The height is the layout's own minimum, so a narrow column can shrink the card in width
    // without cutting its lines.
    QSize minimumSizeHint() const override { return QSize(60, layout()->minimumSize().height()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side puts the one-pixel border fully inside the widget; on the
        // bare edge half of the line would be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 16, 16);
        p.fillPath(path, m_chosen ? reportExplorerTinted(kReportExplorerBrand, 0.12) : QColor(Qt::white));
        p.setPen(QPen(m_chosen ? reportExplorerTinted(kReportExplorerBrand, 0.35) : QColor::fromRgba(0xFFE2E8F0), 1));
        p.drawPath(path);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, box, 16);
    }

private:
    // Fixed for the life of the card: another choice marks the grid stale and new cards are built.
    bool m_chosen;
};

QWidget *figure(const QString &label, const QString &value) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(styled(label, 11, 400, kitSecondaryTextColor(), 1));
    col->addWidget(amountText(value, kitTextStyle(14, 700, kitMainTextColor())));
    return box;
}

QWidget *rowCard(const ReportEntry &line) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(styled(line.party, 14, 700, kitMainTextColor(), 1));
    col->addWidget(styled(formatAmount(line.amount) + ReportsTexts::tomanDot +
                              (line.isCredit ? ReportsTexts::credit : ReportsTexts::debit),
                          12, 500, kitMainTextColor(), 1));
    // The time is turned to local before the calendar conversion, so an entry made near midnight
    // shows the day the user saw.
    col->addWidget(styled(formatJalali(dateTimeToJalali(line.date.toLocalTime())) + ReportsTexts::dot + line.status, 12,
                          400, kitMainTextColor(), 1));
    // A detail of nothing but spaces adds no line, which keeps the card at three.
    if (!line.detail.trimmed().isEmpty()) col->addWidget(styled(line.detail, 12, 400, kitSecondaryTextColor()));
    auto *card = new GlassCard(body, QMargins(14, 10, 14, 10), 18);
    card->setObjectName(QStringLiteral("reportRow"));
    return card;
}

// `lines` holds the entries of one party and must not be empty, since the name and the date come
// from its first entry. That date is shown as the last activity, so the newest entry has to come
// first.
QWidget *userCard(const QList<ReportEntry> &lines) {
    double credit = 0;
    double debit = 0;
    // The conditional picks the variable to add to: a credit of 100, a debit of 30 and a credit of
    // 50 leave credit at 150 and debit at 30.
    for (const ReportEntry &l : lines) (l.isCredit ? credit : debit) += l.amount;
    const ReportEntry &first = lines.front();
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(styled(first.party, 14, 700, kitMainTextColor(), 1));
    col->addWidget(styled(formatAmount(qint64(lines.size())) + ReportsTexts::records + QLatin1Char('\n') +
                              ReportsTexts::creditPrefix + formatAmount(credit) + ReportsTexts::debitPrefix +
                              formatAmount(debit) + QLatin1Char(' ') + ReportsTexts::toman + QLatin1Char('\n') +
                              ReportsTexts::lastActivity + formatJalali(dateTimeToJalali(first.date.toLocalTime())),
                          12, 400, kitSecondaryTextColor(), 3));
    auto *card = new GlassCard(body, QMargins(14, 10, 14, 10), 18);
    card->setObjectName(QStringLiteral("reportUserCard"));
    return card;
}

TextActionButton *linkButton(const QString &label, const QString &name, std::function<void()> onTap) {
    auto *b = new TextActionButton(label, std::nullopt, 40);
    b->setObjectName(name);
    // The button is its own context object, so the callback goes away with it.
    QObject::connect(b, &QAbstractButton::clicked, b, std::move(onTap));
    return b;
}

QWidget *spinner() {
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 24, 0, 24);
    l->addWidget(new ProgressRing(QColor::fromRgba(kReportExplorerBrand), 28), 0, Qt::AlignCenter);
    return box;
}

// Fades a new content in while it slides from 4 % of the width.
void slideIn(QWidget *widget) {
    auto *opacity = new QGraphicsOpacityEffect(widget);
    opacity->setOpacity(0);
    // The widget takes ownership of the effect here.
    widget->setGraphicsEffect(opacity);
    auto *fade = new QPropertyAnimation(opacity, "opacity", widget);
    fade->setDuration(280);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Removing the effect deletes it and lets the widget paint directly again, without the
    // off-screen step an effect costs. With the widget as context, a content replaced in mid-fade
    // does not run this.
    QObject::connect(fade, &QAbstractAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// The widgets come first, then the listeners, then the current values, and one rebuild() at the
// end draws from them. Without a container there are no listeners and m_page stays null, which the
// handlers check.
ReportExplorer::ReportExplorer(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("ReportExplorer"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new ResponsivePageBody(QMargins(16, 8, 16, 32));
    page->setObjectName(QStringLiteral("reportExplorerScroll"));
    QVBoxLayout *col = page->column();
    col->setSpacing(12);
    col->addWidget(styled(ReportsTexts::explorerTitle, 16, 700, kitMainTextColor(), 1));
    col->addWidget(styled(ReportsTexts::explorerNote, 12, 400, kitSecondaryTextColor()));
    auto *gridHost = new QWidget;
    // The grid and the content each get a fixed host to be swapped in, so a rebuild leaves the
    // search field between them alone, with its focus and cursor.
    m_gridSlot = new QVBoxLayout(gridHost);
    m_gridSlot->setContentsMargins(0, 0, 0, 0);
    col->addWidget(gridHost);
    QPointer<ReportExplorer> self(this);
    AppTextField::Options search;
    search.hintText = ReportsTexts::searchHint;
    search.prefixIcon = new IconView(AppIcon::named(QStringLiteral("search")), 20, kitSecondaryTextColor());
    search.isDense = true;
    // The text is not searched here: it goes to the notifier, and the new state that follows
    // rebuilds the content.
    search.onChanged = [self](const QString &value) {
        if (self && self->m_page) self->m_page->setQuery(value);
    };
    m_search = new AppTextField(search);
    m_search->setObjectName(QStringLiteral("reportSearchField"));
    m_search->lineEdit()->setAccessibleName(ReportsTexts::searchHint);
    m_search->lineEdit()->setAccessibleDescription(ReportsTexts::searchHint);
    col->addWidget(m_search);
    auto *contentHost = new QWidget;
    m_contentSlot = new QVBoxLayout(contentHost);
    m_contentSlot->setContentsMargins(0, 0, 0, 0);
    col->addWidget(contentHost);
    outer->addWidget(page);

    if (m_container) {
        m_container->listen(
            reportsPageProvider, this,
            [self](const ReportsPageState &state) {
                if (self) self->followState(state);
            },
            false);
        // The state as it stands is copied before the first rebuild(), and followState() later
        // compares new states with this copy.
        m_page = reportsPageProvider.notifier(*m_container);
        m_state = m_page->state();
        m_container->listen(
            allTransactionsStreamProvider, this,
            [self](const AsyncValue<QList<Transaction>> &value) {
                if (!self) return;
                self->m_ledger = value;
                // reports() hands out its cached set as long as there is one, so the set made from
                // the old ledger has to go before rebuild() asks for it.
                self->dropReports();
                self->rebuild();
            },
            false);
        m_container->listen(
            reportQuickRecordsProvider, this,
            [self](const AsyncValue<QList<QuickTransaction>> &value) {
                if (!self) return;
                self->m_quick = value;
                self->dropReports();
                self->rebuild();
            },
            false);
        // Data that is loaded already is picked up here, so the first rebuild() can show it at
        // once and not a spinner.
        m_ledger = m_container->read(allTransactionsStreamProvider);
        m_quick = m_container->read(reportQuickRecordsProvider);
    }
    rebuild();
}

ReportExplorer::~ReportExplorer() { m_contactListener.close(); }

// The comparisons need the old m_state, so they come before it is overwritten.
void ReportExplorer::followState(const ReportsPageState &state) {
    const bool kindChanged = state.kind != m_state.kind;
    // Of the state, just the range goes into the cached set. A new kind, query or number of
    // visible rows is served from the set already there.
    if (!(state.range == m_state.range)) dropReports();
    if (kindChanged) m_gridStale = true;
    m_state = state;
    // While the user types, the field already holds this text; setting it again would move the
    // cursor and could report another change.
    if (m_search->text() != state.query) m_search->setText(state.query);
    rebuild();
    // This runs after rebuild(), so m_content is the new widget. Typing and showing more rows also
    // replace the content, but without the fade.
    if (kindChanged && m_content) slideIn(m_content);
}

// Contacts are followed just while some ledger entry lacks a usable name. When that ends, the
// listener is closed and the names are cleared, so contact changes cause no needless rebuilds.
void ReportExplorer::followContacts(bool needed) {
    if (!needed || !m_container) {
        m_contactListener.close();
        m_contacts.clear();
        return;
    }
    // The contact listener itself leads back here through rebuild() and reports(); this return
    // keeps the open listener and the contacts it has just stored.
    if (m_contactListener.isActive()) return;
    QPointer<ReportExplorer> self(this);
    m_contactListener = m_container->listen(
        contactListProvider, this,
        [self](const AsyncValue<ContactListState> &value) {
            if (!self) return;
            self->m_contacts = value.hasValue() ? value.value()->contacts : QList<domain::Contact>();
            self->dropReports();
            self->rebuild();
        },
        false);
    // The caller builds its reports right after this, so the contacts known now are taken without
    // waiting for a change.
    const AsyncValue<ContactListState> now = m_container->read(contactListProvider);
    m_contacts = now.hasValue() ? now.value()->contacts : QList<domain::Contact>();
}

// Builds the set on first use and keeps it until it is dropped. The returned reference points into
// m_reports, so it must not be held across a drop.
const ReportSnapshotSet &ReportExplorer::reports() {
    if (!m_reports) {
        const QList<Transaction> ledger = m_ledger.valueOr({});
        // An empty ledger counts as all usable, so no contacts are asked for while there is
        // nothing to name.
        const bool allUsable = std::all_of(ledger.begin(), ledger.end(), [](const Transaction &t) {
            return isUsableCounterpartyName(t.counterpartyName);
        });
        // This fills or clears m_contacts, so it has to come before the names are merged into the
        // ledger below.
        followContacts(!allUsable);
        m_reports.emplace(m_state.range.start, m_state.range.end, withContactNames(ledger, m_contacts),
                          reportQuickRecords(m_quick.hasValue() ? m_quick.valueOr({}) : QList<QuickTransaction>()));
    }
    return *m_reports;
}

void ReportExplorer::rebuild() {
    if (m_gridStale || !m_grid) {
        if (m_grid) {
            // The rebuild may come from a tap on a card of this very grid, so deletion waits for
            // the event loop; deleting it here would destroy the button still sending its signal.
            // Hiding it keeps the old and new grids from showing together meanwhile.
            m_grid->hide();
            m_grid->deleteLater();
        }
        m_grid = buildGrid();
        m_gridSlot->addWidget(m_grid);
        m_gridStale = false;
    }
    // The same holds for the content, whose own links can lead to this rebuild.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = buildContent();
    m_contentSlot->addWidget(m_content);
}

// `quick` tells which source failed, and the retry invalidates that one alone. The listeners set
// in the constructor then redraw the page when its value changes.
QWidget *ReportExplorer::failure(std::exception_ptr error, bool quick) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("reportExplorerFailure"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 16, 0, 16);
    auto *message = styled(userFacingErrorMessage(error), 14, 500, kitSecondaryTextColor());
    message->setAlignment(Qt::AlignCenter);
    col->addWidget(message);
    QPointer<ReportExplorer> self(this);
    auto *retry = new TextActionButton(ReportsTexts::retry, AppIcon::named(QStringLiteral("refresh")), 40);
    retry->setObjectName(QStringLiteral("reportExplorerRetry"));
    connect(retry, &QAbstractButton::clicked, this, [self, quick] {
        if (!self || !self->m_container) return;
        if (quick)
            self->m_container->invalidate(reportQuickRecordsProvider);
        else
            self->m_container->invalidate(allTransactionsStreamProvider);
    });
    col->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}

QWidget *ReportExplorer::buildGrid() {
    m_cards.clear();
    // A failure is shown just when there is no value at all: after a failed reload that kept the
    // earlier ledger, the grid goes on showing it.
    if (m_ledger.hasError() && !m_ledger.hasValue()) return failure(m_ledger.error(), false);
    if (!m_ledger.hasValue()) return spinner();
    // The local name hides the method, hence the explicit `this`.
    const ReportSnapshotSet &reports = this->reports();
    QList<QWidget *> cards;
    QPointer<ReportExplorer> self(this);
    for (const ReportKind kind : gridKinds()) {
        // The customers card is counted from the summary report, as it shows the same entries by
        // person.
        const ReportKind built = kind == ReportKind::customers ? ReportKind::summary : kind;
        m_cards.append(reports.report(built));
        cards.append(new KindCard(kind, kind == m_state.kind, m_cards.last(), [self, kind] {
            if (self && self->m_page) self->m_page->chooseKind(kind);
        }));
    }
    // Three to a row where there is room, two in a narrow window; rows as tall as their
    // tallest card at the width it gets.
    auto *grid = new ResponsiveGrid(cards, kReportKindCardWidth, 3);
    grid->setObjectName(QStringLiteral("reportKindGrid"));
    return grid;
}

QWidget *ReportExplorer::buildContent() {
    // Cleared first, so that behind a spinner or a failure there is no earlier report left for
    // exportPdf() to write.
    m_shown.reset();
    // Quick records depend on their own source alone, so they can be shown while the ledger is
    // still loading or has failed.
    if (m_state.kind == ReportKind::quick) {
        if (m_quick.hasError() && !m_quick.hasValue()) return failure(m_quick.error(), true);
        if (!m_quick.hasValue()) return spinner();
    } else {
        if (m_ledger.hasError() && !m_ledger.hasValue()) return failure(m_ledger.error(), false);
        if (!m_ledger.hasValue()) return spinner();
    }
    // The search runs on each rebuild over the cached set; the cards of the grid keep their counts
    // without the query.
    m_shown = reports().search(m_state.kind, m_state.query);
    return reportContent(*m_shown);
}

QWidget *ReportExplorer::reportContent(const ReportSnapshot &report) {
    const ReportKind kind = m_state.kind;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("reportContent"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QPointer<ReportExplorer> self(this);

    auto *head = new QWidget;
    auto *hcol = new QVBoxLayout(head);
    hcol->setContentsMargins(0, 0, 0, 0);
    hcol->setSpacing(6);
    hcol->addWidget(styled(reportKindTitle(kind), 15, 700, kitMainTextColor(), 1));
    hcol->addWidget(styled(reportKindDescription(kind), 12, 400, kitSecondaryTextColor()));
    hcol->addWidget(
        styled((kind == ReportKind::quick ? ReportsTexts::quickUserSource : ReportsTexts::linkedUserSource) +
                   ReportsTexts::inToman,
               12, 500, kitSecondaryTextColor()));
    auto *figures = new QWidget;
    auto *wrap = new WrapLayout(figures, 20, 14);
    const double credit = report.credit();
    const double debit = report.debit();
    wrap->addWidget(figure(ReportsTexts::figureRecords, formatAmount(qint64(report.entries().size()))));
    wrap->addWidget(figure(ReportsTexts::figureUsers, formatAmount(report.parties())));
    wrap->addWidget(figure(ReportsTexts::figureCredit, formatAmount(credit)));
    wrap->addWidget(figure(ReportsTexts::figureDebit, formatAmount(debit)));
    // Credits of 150 and debits of 30 give 120; the result is negative when debits are greater.
    wrap->addWidget(figure(ReportsTexts::figureNet, formatAmount(credit - debit)));
    hcol->addWidget(figures);
    auto *pdf = new AppButton({.label = m_state.exporting ? ReportsTexts::preparing : ReportsTexts::explorerPdf,
                               .tooltip = std::nullopt,
                               .onPressed =
                                   [self] {
                                       // A click handler cannot await, so the export runs detached
                                       // from it.
                                       if (self) runDetached(self->exportPdf(), QStringLiteral("report pdf"));
                                   },
                               .variant = AppButtonVariant::primary,
                               .loading = m_state.exporting,
                               .icon = AppIcon::named(QStringLiteral("picture_as_pdf"))});
    pdf->setObjectName(QStringLiteral("reportPdfButton"));
    // Off while an export runs and when the search leaves no entries to write.
    pdf->setEnabled(!m_state.exporting && !report.entries().isEmpty());
    hcol->addWidget(pdf);
    col->addWidget(new GlassCard(head, QMargins(16, 14, 16, 14), 26));

    // The head card is already in place, so an empty result still shows its zero figures above
    // this notice.
    if (report.entries().isEmpty()) {
        auto *none = styled(ReportsTexts::noRecords, 13, 500, kitSecondaryTextColor());
        none->setObjectName(QStringLiteral("reportNoRecords"));
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(none);
        return box;
    }

    const bool customers = kind == ReportKind::customers;
    if (customers || kind == ReportKind::summary) {
        const QList<QList<ReportEntry>> groups = groupByParty(report.entries());
        if (!groups.isEmpty()) {
            col->addWidget(styled(customers ? ReportsTexts::byUsers : ReportsTexts::byUsersOfReport, 14, 700,
                                  kitMainTextColor(), 1));
            col->addWidget(styled(userSourceHint(kind), 12, 400, kitSecondaryTextColor()));
            // With 12 groups the summary shows 5 cards and a link naming all 12. The customers
            // kind goes by m_state.visible: at 10 it shows 10 cards and a link for more.
            const int shown = std::min<int>(customers ? m_state.visible : kSummaryUserCards, int(groups.size()));
            for (int i = 0; i < shown; ++i) col->addWidget(userCard(groups[i]));
            if (!customers && groups.size() > kSummaryUserCards)
                col->addWidget(
                    linkButton(ReportsTexts::seeAll + formatAmount(qint64(groups.size())) + ReportsTexts::users,
                               QStringLiteral("reportSeeAllUsers"),
                               [self] {
                                   if (self && self->m_page) self->m_page->showAllUsers();
                               }),
                    0, Qt::AlignLeading);
            if (customers && m_state.visible < groups.size())
                col->addWidget(linkButton(ReportsTexts::showMore, QStringLiteral("reportShowMore"), [self] {
                    if (self && self->m_page) self->m_page->showMore();
                }));
        }
    }
    col->addWidget(styled(ReportsTexts::trendHeading, 14, 700, kitMainTextColor(), 1));
    col->addWidget(reportTrendStrip(report.months()));
    auto *chips = new QWidget;
    auto *chipWrap = new WrapLayout(chips, 8, 4);
    for (const auto &[status, count] : report.statuses()) {
        auto *chip = new StyledText(status + QStringLiteral(": ") + formatAmount(count),
                                    kitTextStyle(12, 500, QColor::fromRgba(kReportExplorerBrand)));
        chip->setContentsMargins(10, 4, 10, 4);
        chip->setStyleSheet(QStringLiteral("background:rgba(0,71,171,0.08);border-radius:10px;"));
        chipWrap->addWidget(chip);
    }
    col->addWidget(chips);
    // The customers kind has shown its people above, so single entries are listed for the other
    // kinds. Both lists are cut by the same m_state.visible.
    if (!customers) {
        const int shown = std::min<int>(m_state.visible, int(report.entries().size()));
        for (int i = 0; i < shown; ++i) col->addWidget(rowCard(report.entries()[i]));
        if (m_state.visible < report.entries().size())
            col->addWidget(linkButton(ReportsTexts::showMore, QStringLiteral("reportShowMore"), [self] {
                if (self && self->m_page) self->m_page->showMore();
            }));
    }
    return box;
}

QCoro::Task<void> ReportExplorer::exportPdf() { return exportFlow(QPointer(this)); }

// A static coroutine with a guarded pointer, since the widget may be destroyed while the PDF is
// being made.
QCoro::Task<void> ReportExplorer::exportFlow(QPointer<ReportExplorer> self) {
    if (!self || !self->m_page || !self->m_shown) co_return;
    // This shared copy keeps the notifier alive past the widget, so endPdf() can still be called
    // after the page is closed.
    std::shared_ptr<ReportsPageNotifier> page = self->m_page;
    if (!page->beginPdf()) co_return;
    // The report and its range are copied before the wait, as a rebuild in the meantime replaces
    // m_shown.
    const ReportSnapshot report = *self->m_shown;
    const DateRange range = page->state().range;
    // The error is held and not handled in the catch, so that endPdf() runs after success and
    // failure alike and the button leaves its loading state.
    std::exception_ptr failure;
    try {
        co_await report_exports::reportDetailPdf(report, range);
    } catch (...) {
        failure = std::current_exception();
    }
    page->endPdf();
    // The pointer is checked again after the wait: with the page gone there is nowhere to show the
    // message.
    if (self && failure) showSnackBar(self, mutationErrorMessage(failure));
}
