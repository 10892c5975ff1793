/*
 * Presents a filterable report of quick records, with a net balance, key figures, breakdowns or
 * charts, and a way into the AI analysis. The notifier holds the state: user actions call its
 * setters, its changed signal runs render(), and render() draws the loading, error or loaded
 * phase. Entering the loaded phase builds a page of empty slots, and later changes within that
 * phase refill the slots in place, so the scroll area and search field stay alive. The two flows
 * that wait for a sheet or picker are static coroutines guarded by a QPointer, because the screen
 * may be destroyed while they wait.
 */
#include "features/quick_transaction/presentation/screens/quick_transaction_report_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/quick_transaction/presentation/providers/quick_ai_analysis_flow.h"
#include "features/quick_transaction/presentation/widgets/quick_report_charts.h"
#include "features/quick_transaction/presentation/widgets/quick_report_texts.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "features/quick_transaction/presentation/widgets/quick_view_kit.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_option_picker.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/text_action_button.h"
#include "shared/widgets/wrap_layout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollArea>

using namespace QuickViewKit;

namespace {

constexpr QRgb kQuickReportNavy = 0xFF002B5B;

// The key of the focused widget inside `container`, so that its rebuilt replacement can take
// the focus back.
QString focusedKeyIn(const QWidget *container) {
    QWidget *focused = QApplication::focusWidget();
    // The key is the object name, so a focused widget without one yields an empty key, as does
    // focus that is missing or lies outside the container. refocus() treats an empty key as
    // nothing to restore.
    return focused && container && container->isAncestorOf(focused) ? focused->objectName() : QString();
}

// Counterpart of focusedKeyIn(): looks through the whole subtree for a widget with the saved
// object name. This works across a rebuild only if the replacement gets the same name as its
// predecessor, so the names set by the builders below must stay stable. If no widget carries the
// key any more, the focus is left as it is.
void refocus(QWidget *container, const QString &key) {
    if (key.isEmpty() || !container) return;
    if (auto *w = container->findChild<QWidget *>(key)) w->setFocus(Qt::OtherFocusReason);
}

// Finds the modal route from a widget inside the sheet and closes it with the answer that the
// waiting coroutine receives. The value is a bool to match showGlassModalBottomSheet<bool> in
// aiFlow(). Outside a modal route nothing happens.
void closeSheet(QWidget *inside, bool value) {
    if (GlassModalRoute *route = GlassModalRoute::of(inside)) route->close(value);
}

QString countText(qsizetype n) { return formatPersianInt(n) + QuickReportScreenTexts::countSuffix; }

// Maps a business type to the icon name used on a record row. The switch has no default, so a
// compiler that warns about unhandled enumerators can point at a newly added type; until it gets a
// case, such a value falls through to the same icon as other.
QString categoryIcon(TransactionBusinessType type) {
    switch (type) {
    case TransactionBusinessType::goods: return QStringLiteral("shopping_bag");
    case TransactionBusinessType::service: return QStringLiteral("handyman");
    case TransactionBusinessType::loanGiven: return QStringLiteral("savings");
    case TransactionBusinessType::loanTaken: return QStringLiteral("account_balance");
    case TransactionBusinessType::salary: return QStringLiteral("payments");
    case TransactionBusinessType::rent: return QStringLiteral("home");
    case TransactionBusinessType::other: break;
    }
    return QStringLiteral("more_horiz");
}

// The list order is the order of the category sheet, where these types follow the all-categories
// entry. It is a function-local static, so it is built on the first call and shared afterwards. A
// new enumerator has to be added here by hand before it can be chosen as a filter.
const QList<TransactionBusinessType> &quickReportBusinessTypes() {
    static const QList<TransactionBusinessType> all = {
        TransactionBusinessType::goods,     TransactionBusinessType::service, TransactionBusinessType::loanGiven,
        TransactionBusinessType::loanTaken, TransactionBusinessType::salary,  TransactionBusinessType::rent,
        TransactionBusinessType::other};
    return all;
}

// Stacks the children in a new widget that has no parent yet. Adding them to the layout makes them
// children of that widget, so a caller hands over ownership of them and must place the returned
// column in a layout itself.
QWidget *quickReportColumn(QList<QWidget *> children, int spacing, QMargins margins = {}) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c);
    return w;
}

// Lays the children side by side and decides where spare width goes. With a stretchIndex, that
// child takes it: in row({icon, title, count}, 8, 1) the title grows and pushes the count to the
// far end. With the default of -1, a trailing stretch takes it and the children stay packed at the
// start.
QWidget *row(QList<QWidget *> children, int spacing, int stretchIndex = -1) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (int i = 0; i < children.size(); ++i) l->addWidget(children[i], i == stretchIndex ? 1 : 0);
    if (stretchIndex < 0) l->addStretch(1);
    return w;
}

QWidget *divider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(15, 27, 51, 30);"));
    line->setFixedHeight(1);
    // The line carries no information of its own, so it is marked as decoration for assistive
    // technology.
    KitAccessibility::setDecorative(line);
    return line;
}

// Common card look for the sections of the page: equal padding on the four sides and one corner
// radius. An omitted onTap leaves an empty std::function in the options, while the AI card passes
// a real one.
GlassMaterialCard *quickReportCard(QWidget *content, int padding = 16, std::optional<QColor> tint = std::nullopt,
                                   std::function<void()> onTap = {}) {
    GlassMaterialCard::Options o;
    o.padding = QMargins(padding, padding, padding, padding);
    o.radius = 18;
    o.tint = tint;
    o.onTap = std::move(onTap);
    return new GlassMaterialCard(content, o);
}

// The four key figures: four a row from 680 wide, else two.
class KpiGrid : public QWidget {
public:
    explicit KpiGrid(QList<QWidget *> cards) : m_cards(std::move(cards)) {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(10);
        // m_columns is still 0 here, so this call passes the early return in place() and puts the
        // cards in the grid before the first resize event arrives.
        place(2);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        place(event->size().width() >= 680 ? 4 : 2);
    }

private:
    // Moves the cards to a new column count and returns early when the count is unchanged, so
    // ordinary resizing within one width range costs no relayout. Removing a widget from the grid
    // does not delete it or change its parent, which is why the same cards can be added again.
    void place(int columns) {
        if (columns == m_columns) return;
        m_columns = columns;
        for (QWidget *c : std::as_const(m_cards)) m_grid->removeWidget(c);
        // Fills the grid row by row. The fourth card, i = 3, lands in row 1, column 1 with two
        // columns, and in row 0, column 3 with four.
        for (int i = 0; i < m_cards.size(); ++i) m_grid->addWidget(m_cards[i], i / columns, i % columns);
        // The loop runs over four columns even when two are used. Otherwise columns 2 and 3 would
        // keep the stretch they got in the wide layout and go on claiming width while empty.
        for (int c = 0; c < 4; ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    }
    QList<QWidget *> m_cards;
    QGridLayout *m_grid;
    int m_columns = 0;
};

// Builds one key figure: an icon with its title, the value in the accent colour, and an optional
// line below. The card is named by key and its value label by key plus "-value", for example
// quick-report-volume and quick-report-volume-value, so the two can be looked up separately.
QWidget *kpiCard(const QString &title, const QString &value, const std::optional<QString> &subtitle,
                 const QString &iconName, QRgb accent, const QString &key) {
    QList<QWidget *> parts;
    parts << row({icon(iconName, 18, rgb(accent)), text(title, 12, kitSecondaryTextColor(), 600)}, 6, 1);
    auto *v = text(value, 15, rgb(accent), 800, 2);
    v->setObjectName(key + QStringLiteral("-value"));
    parts << v;
    // The subtitle (an average in toman) wraps rather than losing its end in a narrow card.
    if (subtitle) parts << text(*subtitle, 11, kitSecondaryTextColor(), 400, 2);
    auto *c = quickReportCard(quickReportColumn(parts, 6), 14);
    c->setObjectName(key);
    return c;
}

// Builds the balance panel from the report totals and the scope label. The sign of the net amount
// selects both wording and colour, and the amount itself is shown without a sign. With credit 300
// and debit 500 the net is -200, so the panel shows the debit status in the debit colour with an
// amount made from 200. A net of zero is shown as balanced, in white.
QWidget *hero(const QuickTransactionReport &report, const QString &scope) {
    const qint64 net = report.creditRials - report.debitRials;
    const QString status = net > 0   ? QuickReportScreenTexts::creditBalance
                           : net < 0 ? QuickReportScreenTexts::debitBalance
                                     : QuickReportScreenTexts::balanced;
    const QColor color = net > 0 ? rgb(credit) : net < 0 ? rgb(debit) : QColor(Qt::white);
    const QString amount = quickToman(net < 0 ? -net : net);
    auto *balance = text(amount, 22, color, 900);
    balance->setObjectName(QStringLiteral("quick-report-balance"));
    auto *statusText = text(status, 13, color, 700);
    statusText->setObjectName(QStringLiteral("quick-report-status"));
    auto *scopeText = text(scope, 13, QColor(255, 255, 255, 220), 500);
    scopeText->setObjectName(QStringLiteral("quick-report-scope"));
    QWidget *content = quickReportColumn({row({icon(QStringLiteral("analytics"), 22, Qt::white),
                                               text(QuickReportScreenTexts::heroTitle, 15, Qt::white, 800)},
                                              8, 1),
                                          scopeText, statusText, balance},
                                         8, QMargins(18, 18, 18, 18));
    LiquidGlassLook look;
    look.radius = 20;
    look.shadow = true;
    look.tint = rgb(kQuickReportNavy);
    look.endTint = rgb(blue);
    auto *glass = new LiquidGlass(look, content);
    glass->setObjectName(QStringLiteral("quick-report-hero"));
    // Scope, status and amount are joined into a single accessible name, so the panel can be
    // announced as one statement instead of separate labels.
    glass->setAccessibleName(QuickReportScreenTexts::summaryPrefix + scope + QStringLiteral("، ") + status +
                             QLatin1Char(' ') + amount);
    KitAccessibility::setRole(glass, QAccessible::StaticText);
    return glass;
}

// One folder's or person's line in a breakdown: label and record count above, then credit, debit
// and balance. The balance appears as an absolute value whose colour tells the side; with credit
// 100 and debit 250 it is 150 in the debit colour. A zero difference takes the credit colour,
// unlike the hero, which has a separate look for zero.
QWidget *quickReportBreakdownRow(const QuickReportBreakdown &b) {
    const qint64 diff = b.creditRials - b.debitRials;
    auto *amounts = new QWidget;
    // The three amounts sit in a wrapping layout, so long figures can move to another line in a
    // narrow card while each label stays next to its own value.
    auto *wrap = new WrapLayout(amounts, 12, 4);
    const auto piece = [&](const QString &label, qint64 rials, QRgb colour) {
        wrap->addWidget(row({text(label + QStringLiteral(": "), 12, kitSecondaryTextColor()),
                             text(quickToman(rials), 12, rgb(colour), 700)},
                            0));
    };
    piece(QuickTexts::credit, b.creditRials, credit);
    piece(QuickTexts::debit, b.debitRials, debit);
    piece(QuickReportScreenTexts::balance, diff < 0 ? -diff : diff, diff < 0 ? debit : credit);
    return quickReportColumn(
        {row({text(b.label, 13, kitMainTextColor(), 700), text(countText(b.count), 12, kitSecondaryTextColor())}, 8, 0),
         amounts},
        6);
}

// Builds a titled card with one line per breakdown entry and a divider between neighbours. An
// empty list would give a card with a heading alone; buildContent() checks for that before
// calling.
QWidget *breakdownCard(const QString &title, const QString &iconName, const QList<QuickReportBreakdown> &rows,
                       const QString &key) {
    QList<QWidget *> parts;
    parts << row({icon(iconName, 20, rgb(blue)), text(title, 14, kitMainTextColor(), 800)}, 8, 1);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) parts << divider();
        parts << quickReportBreakdownRow(rows[i]);
    }
    auto *c = quickReportCard(quickReportColumn(parts, 10));
    c->setObjectName(key);
    return c;
}

// Builds one line of the record list: category icon, party name over type and date, then amount
// over side. Credit or debit decides the colour of the icon, the amount and the side label alike.
// The local id goes into the object name, which keeps the rows distinguishable from one another.
QWidget *recordRow(const QuickTransaction &r) {
    const bool isCredit = r.isCredit();
    const QColor colour = rgb(isCredit ? credit : debit);
    QColor fill = colour;
    // The icon's background is its own colour at 11 percent opacity, so it follows the credit or
    // debit colour without a second constant.
    fill.setAlphaF(0.11);
    auto *tile = new GlassIconTile(AppIcon::named(categoryIcon(r.businessType)), 38, colour, fill, 10);
    const QString name = QuickTransactionReport::partyName(r);
    const QString side = isCredit ? QuickTexts::credit : QuickTexts::debit;
    const QString amount = quickToman(r.amountRials);
    QWidget *middle = quickReportColumn({text(name, 14, kitMainTextColor(), 700),
                                         text(businessTypeLabel(r.businessType) + QuickReportScreenTexts::bullet +
                                                  formatJalali(dateTimeToJalali(r.transactionDate)),
                                              12, kitSecondaryTextColor())},
                                        2);
    auto *amountText = text(amount, 14, colour, 900);
    auto *sideText = text(side, 11, colour, 600);
    amountText->setAlignment(Qt::AlignTrailing);
    sideText->setAlignment(Qt::AlignTrailing);
    QWidget *end = quickReportColumn({amountText, sideText}, 2);
    QWidget *line = row({tile, middle, end}, 10, 1);
    line->setObjectName(QStringLiteral("quick-report-tx-") + QString::number(r.localId));
    line->setAccessibleName(name + QStringLiteral("، ") + side + QStringLiteral("، ") + amount);
    KitAccessibility::setRole(line, QAccessible::StaticText);
    return line;
}

} // namespace

QuickTransactionReportScreen::QuickTransactionReportScreen(ApiSource api, std::optional<qint64> folderId,
                                                           QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("QuickTransactionReportScreen"));
    // The notifier comes first, since the signal connection and the load at the end of this
    // constructor need it. It takes over the API source and starts from the given folder, if there
    // is one.
    m_notifier = new QuickReportNotifier(std::move(api), folderId, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The button callbacks capture this guarded pointer instead of a bare this, so a callback that
    // runs after the screen is gone finds null and does nothing.
    QPointer<QuickTransactionReportScreen> self(this);
    const QColor iconColor = QColor::fromRgba(AppPalette::primary);
    m_aiAction = new CompactIconButton(AppIcon::named(QStringLiteral("auto_awesome")), QuickReportScreenTexts::aiAction,
                                       22, iconColor, [self] {
                                           if (self) runDetached(self->openAIAnalysis());
                                       });
    m_aiAction->setObjectName(QStringLiteral("quick-report-ai-action"));
    m_refreshAction = new CompactIconButton(AppIcon::named(QStringLiteral("refresh")), QuickReportScreenTexts::refresh,
                                            22, iconColor, [self] {
                                                if (self) self->reload();
                                            });
    m_refreshAction->setObjectName(QStringLiteral("quick-report-refresh"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(QuickReportScreenTexts::title);
    auto *back = new AppBackButton();
    back->setObjectName(QStringLiteral("quick-report-rtl-back"));
    bar.leading = back;
    bar.actions = {m_aiAction, m_refreshAction};
    layout->addWidget(new GlassAppBar(bar));

    auto *slot = new QWidget;
    // The space below the app bar holds one phase at a time. render() empties and refills this
    // layout, while the app bar and its two actions stay in place.
    m_slot = new QVBoxLayout(slot);
    m_slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slot, 1);
    // Connected before the first load, so that state changes made during the load reach render().
    // By this point the action buttons and m_slot exist, which render() uses without a null check.
    connect(m_notifier, &NotifierBase::changed, this, &QuickTransactionReportScreen::render);
    reload();
}

QuickTransactionReportScreen::~QuickTransactionReportScreen() = default;

// Starts the load without waiting for it; progress and outcome come back through the notifier's
// changed signal. The constructor, the refresh action and the retry button share this entry.
void QuickTransactionReportScreen::reload() { runDetached(m_notifier->load(), QStringLiteral("quick report")); }

// Turns the notifier's state into one of three phases and swaps the content of m_slot when needed.
// A change from loaded to loaded goes to refreshLoaded() instead, which is what keeps the scroll
// position and the text being typed when a filter changes. In the other cases the old content is
// discarded and built anew.
void QuickTransactionReportScreen::render() {
    const QuickReportState &state = m_notifier->state();
    // Both app bar actions are disabled while loading, so neither a second load nor the analysis
    // can be started from them until the data has arrived or failed.
    m_aiAction->setEnabled(!state.loading);
    m_refreshAction->setEnabled(!state.loading);
    // Loading takes precedence over an error, so an error still held in the state during a retry
    // does not hide the spinner. The error phase implies that state.error has a value, which the
    // branch below relies on when it dereferences it.
    const Phase phase = state.loading ? Phase::loading : state.error ? Phase::error : Phase::loaded;
    if (phase == Phase::loaded && m_phase == Phase::loaded) {
        refreshLoaded();
        return;
    }
    m_phase = phase;
    // Forgetting the last shown state is required before a new page is built. After a refresh that
    // brings back identical data, refreshLoaded() would otherwise find the state equal to m_shown,
    // return early and leave the new slots empty.
    m_shown.reset();
    clearRebuiltLayout(m_slot);
    QPointer<QuickTransactionReportScreen> self(this);
    if (phase == Phase::loading) {
        auto *spinner = new GlassSpinner(rgb(blue), 36, 3);
        auto *label = text(QuickReportScreenTexts::loading, 14, kitSecondaryTextColor(), 600);
        QWidget *box = quickReportColumn({spinner, label}, 14);
        box->layout()->setAlignment(spinner, Qt::AlignHCenter);
        box->layout()->setAlignment(label, Qt::AlignHCenter);
        box->setObjectName(QStringLiteral("quick-report-loading"));
        box->setAccessibleName(QuickReportScreenTexts::loadingLabel);
        KitAccessibility::setBusy(box, true);
        m_slot->addStretch(1);
        m_slot->addWidget(box, 0, Qt::AlignCenter);
        m_slot->addStretch(1);
    } else if (phase == Phase::error) {
        auto *message = text(*state.error, 14, kitMainTextColor(), 500, 0);
        message->setAlignment(Qt::AlignHCenter);
        message->setObjectName(QStringLiteral("quick-report-error"));
        GlassFilledButton::Options retryOptions;
        retryOptions.onTap = [self] {
            if (self) self->reload();
        };
        retryOptions.label = QuickReportScreenTexts::retry;
        retryOptions.icon = AppIcon::named(QStringLiteral("refresh"));
        retryOptions.expand = false;
        retryOptions.height = 48;
        auto *retry = new GlassFilledButton(retryOptions);
        retry->setObjectName(QStringLiteral("quick-report-retry"));
        auto *errorIcon = icon(QStringLiteral("error_outline"), 48, rgb(debit));
        QWidget *box = quickReportColumn({errorIcon, message, retry}, 14, QMargins(24, 24, 24, 24));
        box->layout()->setAlignment(errorIcon, Qt::AlignHCenter);
        box->layout()->setAlignment(retry, Qt::AlignHCenter);
        m_slot->addStretch(1);
        m_slot->addWidget(box);
        m_slot->addStretch(1);
    } else {
        buildLoaded();
    }
}

// Builds the lasting frame of the loaded page and then has refreshLoaded() fill it. The column
// order is the order of the calls: hero, filters, key figures, AI card, view switch, content. The
// filters card and the AI card are built here once per page, while the slots are refilled as the
// state changes.
void QuickTransactionReportScreen::buildLoaded() {
    auto *page = new ResponsivePageBody;
    page->scrollArea()->setObjectName(QStringLiteral("quick-report-content"));
    QVBoxLayout *col = page->column();
    col->setSpacing(12);
    // Adds an empty container to the column and stores its layout in the given member. The pointer
    // is taken by reference because the member itself must be set; the container reserves the
    // section's place, so refilling it later cannot change the order of the sections.
    const auto slotIn = [col](QVBoxLayout *&slot) {
        auto *w = new QWidget;
        slot = new QVBoxLayout(w);
        slot->setContentsMargins(0, 0, 0, 0);
        col->addWidget(w);
    };
    slotIn(m_heroSlot);
    col->addWidget(buildFiltersCard());
    slotIn(m_kpiSlot);
    QPointer<QuickTransactionReportScreen> self(this);
    auto *aiTile = new GlassIconTile(AppIcon::named(QStringLiteral("auto_awesome")), 40, rgb(blue),
                                     QColor::fromRgba(0x1F0047AB), 12);
    QWidget *aiContent =
        row({aiTile,
             quickReportColumn({text(QuickReportScreenTexts::aiAction, 14, kitMainTextColor(), 800),
                                text(QuickReportScreenTexts::aiCardText, 12, kitSecondaryTextColor(), 400, 2)},
                               4),
             new QivForwardChevron(22, kitSecondaryTextColor())},
            12, 1);
    auto *aiCard = quickReportCard(aiContent, 14, QColor::fromRgba(0x140047AB), [self] {
        if (self) runDetached(self->openAIAnalysis());
    });
    aiCard->setObjectName(QStringLiteral("quick-report-ai-card"));
    aiCard->setAccessibleName(QuickReportScreenTexts::aiCardLabel);
    col->addWidget(aiCard);
    slotIn(m_switchSlot);
    slotIn(m_contentSlot);
    // The trailing stretch takes up leftover height, which keeps a short report at the top of the
    // page.
    col->addStretch(1);
    m_body = page;
    m_slot->addWidget(page);
    // Comes last because it writes into each of the slots and reads m_body to find the focused
    // widget. With m_shown empty, it fills all sections.
    refreshLoaded();
}

// Builds the part of the filters that lasts as long as the page: heading, clear action and search
// field. The choices below get an empty slot that refreshLoaded() fills. Keeping the field out of
// that slot matters because each typed character changes the query, and a rebuilt field would
// interrupt the typing.
QWidget *QuickTransactionReportScreen::buildFiltersCard() {
    QPointer<QuickTransactionReportScreen> self(this);
    auto *clear = new TextActionButton(QuickReportScreenTexts::clear, std::nullopt, 36);
    clear->setObjectName(QStringLiteral("quick-report-clear"));
    connect(clear, &QAbstractButton::clicked, this, [self] {
        if (!self) return;
        // The field and the notifier are cleared together. Should the field's text still differ
        // from the query at the next refresh of the choices, refreshLoaded() sets it from the
        // state.
        if (self->m_search) self->m_search->setText(QString());
        self->m_notifier->clearFilters();
    });
    QWidget *header = row({icon(QStringLiteral("filter_list"), 20, rgb(blue)),
                           text(QuickReportScreenTexts::filters, 14, kitMainTextColor(), 800), clear},
                          8, 1);
    AppTextField::Options o;
    o.labelText = QuickReportScreenTexts::searchLabel;
    // The field starts from the query in the state, so a page built again after a reload shows the
    // search that is being applied to its records.
    o.text = m_notifier->state().query;
    o.prefixIcon = icon(QStringLiteral("search"), 20, kitSecondaryTextColor());
    o.isDense = true;
    o.onChanged = [self](const QString &value) {
        if (self) self->m_notifier->setQuery(value);
    };
    auto *search = new AppTextField(o);
    search->setObjectName(QStringLiteral("quick-report-search"));
    m_search = search;
    auto *choices = new QWidget;
    m_choicesSlot = new QVBoxLayout(choices);
    m_choicesSlot->setContentsMargins(0, 0, 0, 0);
    return quickReportCard(quickReportColumn({header, search, choices}, 12));
}

// Builds the folder and category fields and the two chip groups from the given state. The widgets
// keep no selection of their own that must survive: a choice goes to the notifier, the state
// changes, and refreshLoaded() replaces this whole block with one showing the new selection.
QWidget *QuickTransactionReportScreen::buildFilterChoices(const QuickReportState &state) {
    QPointer<QuickTransactionReportScreen> self(this);
    QuickReportNotifier *n = m_notifier;

    GlassOptionField::Options folder;
    folder.label = QuickReportScreenTexts::folderLabel;
    folder.icon = AppIcon::named(QStringLiteral("folder"));
    folder.sheetTitle = QuickReportScreenTexts::folderSheet;
    folder.valueText = state.folderFieldText();
    // The value -1 means that no folder filter is set, so the field counts as having no value.
    // Zero is a real choice with its own icon below, and must not be treated as empty.
    folder.hasValue = state.folderValue() != -1;
    for (const QuickFolderOption &option : state.folderOptions()) {
        const QString iconName = option.value == -1  ? QStringLiteral("folder_copy")
                                 : option.value == 0 ? QStringLiteral("folder_off")
                                                     : QStringLiteral("folder");
        folder.options.append(
            GlassOption{QVariant(option.value), option.label, AppIcon::named(iconName), option.depth});
    }
    folder.selectedValue = QVariant(state.folderValue());
    folder.onSelected = [n](const QVariant &value) { n->chooseFolder(value.toLongLong()); };
    auto *folderField = new GlassOptionField(folder);
    folderField->setObjectName(QStringLiteral("quick-report-folder-filter"));

    GlassOptionField::Options category;
    category.label = QuickReportScreenTexts::categoryLabel;
    category.icon = AppIcon::named(QStringLiteral("category"));
    category.sheetTitle = QuickReportScreenTexts::categorySheet;
    category.valueText = state.category ? businessTypeLabel(*state.category) : QuickReportScreenTexts::allCategories;
    category.hasValue = state.category.has_value();
    // Categories travel through the sheet as integers, with -1 for all of them. chooseCategory()
    // receives nullopt for a negative value and the cast enumerator otherwise, so the enumerators
    // of TransactionBusinessType must stay non-negative for this to be reversible.
    category.options.append(
        GlassOption{QVariant(-1), QuickReportScreenTexts::allCategories, AppIcon::named(QStringLiteral("apps"))});
    for (TransactionBusinessType type : quickReportBusinessTypes())
        category.options.append(
            GlassOption{QVariant(int(type)), businessTypeLabel(type), AppIcon::named(QStringLiteral("category"))});
    category.selectedValue = QVariant(state.category ? int(*state.category) : -1);
    category.onSelected = [n](const QVariant &value) {
        const int v = value.toInt();
        n->chooseCategory(v < 0 ? std::nullopt : std::optional(TransactionBusinessType(v)));
    };
    auto *categoryField = new GlassOptionField(category);
    categoryField->setObjectName(QStringLiteral("quick-report-category-filter"));

    // Side by side from 520 wide, else one above the other.
    auto *fields = new QWidget;
    auto *fieldsLayout = new QBoxLayout(width() >= 560 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(10);
    fieldsLayout->addWidget(folderField, 1);
    fieldsLayout->addWidget(categoryField, 1);

    const auto chipRow = [](QList<QWidget *> chips) {
        auto *w = new QWidget;
        auto *wrap = new WrapLayout(w, 8, 8);
        for (QWidget *c : chips) wrap->addWidget(c);
        return w;
    };
    // The state is captured by reference because the helper runs only inside this function. The
    // callback stored in the chip outlives the call, so it copies the notifier pointer and the
    // type instead.
    const auto typeChip = [n, &state](const QString &label, QuickReportTypeFilter type, const QString &key) {
        auto *chip = new AppChoiceChip(
            {.label = label, .selected = state.type == type, .onSelected = [n, type](bool) { n->chooseType(type); }});
        chip->setObjectName(key);
        return chip;
    };
    const auto presetChip = [self, n, &state](const QString &label, QuickDatePreset preset, const QString &key) {
        auto *chip = new AppChoiceChip(
            {.label = label, .selected = state.preset == preset, .onSelected = [self, n, preset](bool) {
                 // A custom range needs two dates first, so this chip starts the pickers and
                 // leaves the preset alone. The notifier hears of the change when both dates have
                 // been chosen; cancelling either picker keeps the current range.
                 if (preset == QuickDatePreset::custom) {
                     if (self) runDetached(self->pickCustomRange());
                 } else {
                     n->setPreset(preset);
                 }
             }});
        chip->setObjectName(key);
        return chip;
    };
    QWidget *types = chipRow(
        {typeChip(QuickReportScreenTexts::typeAll, QuickReportTypeFilter::all, QStringLiteral("quick-report-type-all")),
         typeChip(QuickTexts::credit, QuickReportTypeFilter::credit, QStringLiteral("quick-report-type-credit")),
         typeChip(QuickTexts::debit, QuickReportTypeFilter::debit, QStringLiteral("quick-report-type-debit"))});
    QWidget *presets = chipRow(
        {presetChip(QuickReportScreenTexts::allTimes, QuickDatePreset::all, QStringLiteral("quick-report-range-all")),
         presetChip(QuickReportScreenTexts::currentMonth, QuickDatePreset::currentMonth,
                    QStringLiteral("quick-report-range-month")),
         presetChip(QuickReportScreenTexts::last90, QuickDatePreset::last90Days,
                    QStringLiteral("quick-report-range-90")),
         presetChip(state.customRangeLabel().value_or(QuickReportScreenTexts::customRange), QuickDatePreset::custom,
                    QStringLiteral("quick-report-range-custom"))});
    return quickReportColumn({fields, text(QuickReportScreenTexts::typeLabel, 12, kitSecondaryTextColor(), 600), types,
                              text(QuickReportScreenTexts::rangeLabel, 12, kitSecondaryTextColor(), 600), presets},
                             8);
}

// Index 0 is the report and index 1 the charts, both when marking the current tab and when
// handling a tap. The order of the two titles has to agree with that mapping.
QWidget *QuickTransactionReportScreen::buildViewSwitch(const QuickReportState &state) {
    QuickReportNotifier *n = m_notifier;
    auto *bar = new GlassSegmentTabBar({QuickReportScreenTexts::viewReport, QuickReportScreenTexts::viewCharts},
                                       state.view == QuickReportView::report ? 0 : 1, [n](int index) {
                                           n->setView(index == 0 ? QuickReportView::report : QuickReportView::charts);
                                       });
    bar->setObjectName(QStringLiteral("quick-report-view-switch"));
    return bar;
}

// Chooses what fills the lower part of the page: a notice for an empty result, the charts, or the
// breakdown and record cards. The empty check comes before the view check, so the charts are built
// from at least one record and both views share the same notice.
QWidget *QuickTransactionReportScreen::buildContent(const QuickReportState &state,
                                                    const QuickTransactionReport &report) {
    if (report.transactions.isEmpty()) {
        auto *searchIcon = icon(QStringLiteral("manage_search"), 48, rgb(blue));
        auto *title = text(QuickReportScreenTexts::emptyTitle, 15, kitMainTextColor(), 800);
        auto *hint = text(QuickReportScreenTexts::emptyText, 13, kitSecondaryTextColor());
        QWidget *box = quickReportColumn({searchIcon, title, hint}, 8, QMargins(8, 12, 8, 12));
        for (QWidget *w :
             {static_cast<QWidget *>(searchIcon), static_cast<QWidget *>(title), static_cast<QWidget *>(hint)})
            box->layout()->setAlignment(w, Qt::AlignHCenter);
        auto *c = quickReportCard(box);
        c->setObjectName(QStringLiteral("quick-report-empty"));
        return c;
    }
    if (state.view == QuickReportView::charts) return buildQuickReportCharts(report);

    QList<QWidget *> parts;
    // A grouping without entries is left out, so no card appears with a heading and nothing below
    // it.
    if (!report.byFolder.isEmpty())
        parts << breakdownCard(QuickReportScreenTexts::byFolder, QStringLiteral("folder_copy"), report.byFolder,
                               QStringLiteral("quick-report-by-folder"));
    if (!report.byPerson.isEmpty())
        parts << breakdownCard(QuickReportScreenTexts::byPerson, QStringLiteral("people"), report.byPerson,
                               QStringLiteral("quick-report-by-person"));
    QList<QWidget *> records;
    records << row({icon(QStringLiteral("list"), 20, rgb(blue)),
                    text(QuickReportScreenTexts::records, 14, kitMainTextColor(), 800),
                    text(countText(report.transactions.size()), 12, kitSecondaryTextColor())},
                   8, 1);
    // Collapsed, the list stops at kCollapsedRows; a shorter list is shown whole. The template
    // argument is spelled out so that std::min compares both values as qsizetype even if the
    // constant has another integer type.
    const qsizetype shown = state.showAll
                                ? report.transactions.size()
                                : std::min<qsizetype>(report.transactions.size(), QuickReportState::kCollapsedRows);
    for (qsizetype i = 0; i < shown; ++i) {
        if (i > 0) records << divider();
        records << recordRow(report.transactions.at(i));
    }
    // The toggle appears when there is something to hide. With exactly kCollapsedRows records the
    // list is already complete in either state, so no button is added.
    if (report.transactions.size() > QuickReportState::kCollapsedRows) {
        QuickReportNotifier *n = m_notifier;
        // The heading above counts all matching records even when the list is collapsed, and this
        // label repeats that total to tell how many rows expanding will show.
        const QString label = state.showAll ? QuickReportScreenTexts::showLess
                                            : QuickReportScreenTexts::showAllPrefix +
                                                  formatPersianInt(report.transactions.size()) +
                                                  QuickReportScreenTexts::showAllSuffix;
        auto *toggle = new GlassOutlinedButton(
            [n] { n->toggleShowAll(); }, label,
            AppIcon::named(state.showAll ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
        toggle->setObjectName(QStringLiteral("quick-report-show-all"));
        records << toggle;
    }
    auto *recordsCard = quickReportCard(quickReportColumn(records, 10));
    recordsCard->setObjectName(QStringLiteral("quick-report-records"));
    parts << recordsCard;
    return quickReportColumn(parts, 12);
}

// Brings an existing loaded page up to date by comparing the new state with the one last shown.
// The hero and the content are replaced on any change, the choices and key figures when the
// filters or data differ, and the switch when the view differs. The saved focus is restored at the
// end, so keyboard users keep their place when the focused control is rebuilt.
void QuickTransactionReportScreen::refreshLoaded() {
    // A copy, because it becomes m_shown at the end and has to describe exactly what was drawn.
    const QuickReportState state = m_notifier->state();
    if (m_shown == state) return;
    const QuickTransactionReport report = state.report();
    // Folders and records count as filter changes too, since the folder options and the totals are
    // derived from them. The preset is compared separately from filter(), because the chips must
    // show which preset is selected. Switching to charts alone leaves this false, so the choices
    // and key figures stay.
    const bool filtersChanged = !m_shown || m_shown->filter() != state.filter() || m_shown->folders != state.folders ||
                                m_shown->records != state.records || m_shown->preset != state.preset;
    // Must be read before the first slot is cleared, while the focused widget is still part of the
    // page.
    const QString focusKey = focusedKeyIn(m_body);
    clearRebuiltLayout(m_heroSlot);
    m_heroSlot->addWidget(hero(report, state.scopeLabel()));
    if (filtersChanged) {
        // The search field stays: only the choices below it are rebuilt.
        if (m_search && m_search->text() != state.query) m_search->setText(state.query);
        clearRebuiltLayout(m_choicesSlot);
        m_choicesSlot->addWidget(buildFilterChoices(state));
        clearRebuiltLayout(m_kpiSlot);
        // Volume adds both sides, whereas the hero shows their difference: credit 300 and debit
        // 500 give a volume of 800 and a balance of 200 on the debit side.
        const qint64 volume = report.creditRials + report.debitRials;
        m_kpiSlot->addWidget(
            new KpiGrid({kpiCard(QuickReportScreenTexts::totalCredit, quickToman(report.creditRials), std::nullopt,
                                 QStringLiteral("south_west"), credit, QStringLiteral("quick-report-credit-total")),
                         kpiCard(QuickReportScreenTexts::totalDebit, quickToman(report.debitRials), std::nullopt,
                                 QStringLiteral("north_east"), debit, QStringLiteral("quick-report-debit-total")),
                         kpiCard(QuickReportScreenTexts::volume, quickToman(volume), std::nullopt,
                                 QStringLiteral("account_balance_wallet"), blue, QStringLiteral("quick-report-volume")),
                         kpiCard(QuickReportScreenTexts::countAverage, countText(report.transactions.size()),
                                 QuickReportScreenTexts::averagePrefix + formatAmount(report.averageToman()) +
                                     QStringLiteral(" تومان"),
                                 QStringLiteral("receipt_long"), amber, QStringLiteral("quick-report-count"))}));
    }
    // Rebuilt on a real view change or on a new page, so the tab bar stays in place while filters
    // are being changed.
    if (!m_shown || m_shown->view != state.view) {
        clearRebuiltLayout(m_switchSlot);
        m_switchSlot->addWidget(buildViewSwitch(state));
    }
    clearRebuiltLayout(m_contentSlot);
    m_contentSlot->addWidget(buildContent(state, report));
    // Recorded after the sections are filled, since the comparisons above need the previous state.
    m_shown = state;
    refocus(m_body, focusKey);
}

// Hands over to a static coroutine with a guarded pointer as its argument. Coroutine parameters
// are copied into its frame, so the guard stays usable after the screen itself is gone; a member
// coroutine would hold a plain this across the wait.
QCoro::Task<void> QuickTransactionReportScreen::openAIAnalysis() { return aiFlow(QPointer(this)); }

// Asks for confirmation in a bottom sheet and opens the analysis page on a yes. The sheet's
// buttons close it with true or false, and that value resumes the coroutine after the co_await.
QCoro::Task<void> QuickTransactionReportScreen::aiFlow(QPointer<QuickTransactionReportScreen> self) {
    if (!self) co_return;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("quick-report-ai-dialog"));
    auto *tile = new GlassIconTile(AppIcon::named(QStringLiteral("auto_awesome")), 44, rgb(blue),
                                   QColor::fromRgba(0x1F0047AB), 12);
    auto *cancel = new TextActionButton(QuickReportScreenTexts::cancel, std::nullopt, 48);
    cancel->setObjectName(QStringLiteral("quick-report-ai-cancel"));
    // The sheet is the context object of the connection, so the connection ends together with the
    // sheet whose pointer the lambda holds.
    QObject::connect(cancel, &QAbstractButton::clicked, sheet, [sheet] { closeSheet(sheet, false); });
    GlassFilledButton::Options startOptions;
    startOptions.onTap = [sheet] { closeSheet(sheet, true); };
    startOptions.label = QuickReportScreenTexts::start;
    startOptions.icon = AppIcon::named(QStringLiteral("auto_awesome"));
    startOptions.height = 48;
    auto *start = new GlassFilledButton(startOptions);
    start->setObjectName(QStringLiteral("quick-report-ai-start"));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 12, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(row({tile, text(QuickReportScreenTexts::aiAction, 16, kitMainTextColor(), 800)}, 12, 1));
    layout->addWidget(text(QuickReportScreenTexts::confirmText, 13, kitSecondaryTextColor(), 400, 0));
    layout->addWidget(row({cancel, start}, 10, 1));
    const std::optional<bool> answer = co_await showGlassModalBottomSheet<bool>(self, sheet);
    // The guard is checked again because the screen may have been destroyed while the sheet was
    // open. A missing answer counts as a refusal, so only the start button leads on to the
    // navigation.
    if (!self || !answer.value_or(false)) co_return;
    if (Router *router = Router::of(self)) router->push(QStringLiteral("/quick-transactions/ai-analysis"));
}

QCoro::Task<void> QuickTransactionReportScreen::pickCustomRange() { return customRangeFlow(QPointer(this)); }

// Asks for the start and the end of a range in two pickers, one after the other, and passes both
// to the notifier in a single call. Leaving either picker without a date ends the flow with the
// previous range intact, so a half-chosen range is not applied.
QCoro::Task<void> QuickTransactionReportScreen::customRangeFlow(QPointer<QuickTransactionReportScreen> self) {
    if (!self) co_return;
    // Copied before the first wait, so both pickers take their suggestions from the range that was
    // set when the flow began, even if the state changes in between.
    const QuickReportState state = self->m_notifier->state();
    const JalaliDate today = dateTimeToJalali(Clock::instance().now());
    const JalaliDate firstInitial = state.rangeStart ? dateTimeToJalali(*state.rangeStart) : today;
    const std::optional<JalaliDate> first = co_await showJalaliDatePicker(self, firstInitial);
    if (!self || !first) co_return;
    // The second picker opens at the existing end unless that lies before the newly picked start.
    // With a range ending on the 10th of a month, picking the 3rd as start opens it at the 10th,
    // while picking the 20th opens it at the 20th.
    const JalaliDate secondInitial =
        state.rangeEnd && dateTimeToJalali(*state.rangeEnd) >= *first ? dateTimeToJalali(*state.rangeEnd) : *first;
    const std::optional<JalaliDate> firstAllowed = first;
    const std::optional<JalaliDate> second = co_await showJalaliDatePicker(self, secondInitial, firstAllowed);
    if (!self || !second) co_return;
    self->m_notifier->pickCustomRange(first->toDate(), second->toDate());
}
