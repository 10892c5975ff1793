/*
 * Shows one ledger transaction as a card or as a table row, and puts a header over a list of such
 * rows. Both classes give WidthSwitchView two functions, one that picks a form from the width and
 * one that builds the view for that form, and both pick through the same width test. In the tile,
 * an inflow flag worked out at construction decides the sign, the colour and the arrow. A tap on
 * either form ends in open(), which pushes the transaction's route.
 */
#include "shared/widgets/ledger_transaction_list_tile.h"

#include "core/domain/balance_perspective.h"
#include "core/domain/ledger_record_location.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/profile/display_name_rules.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/width_switch.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/strings.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// Width alone is not enough: the desktop check has to hold too. A width of exactly kTableWidth
// already counts as fitting.
bool tableFits(qreal width, const QWidget *self) {
    return DesktopWorkspaceContext::hasDesktopSpace(self) && width >= LedgerTransactionListTile::kTableWidth;
}

TextStyle nameStyle() { return kitTextStyle(14, 700, kitMainTextColor(), 1.6); }

QWidget *stack(const QList<QWidget *> &children, const QList<int> &gapsBefore) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (int i = 0; i < children.size(); ++i) {
        // value() gives 0 past the end of the list, so a short gap list is allowed. With {0, 4, 2,
        // 2} nothing goes above the first child and 4 px go above the second.
        if (gapsBefore.value(i) > 0) l->addSpacing(gapsBefore.value(i));
        l->addWidget(children[i]);
    }
    return box;
}

} // namespace

// Inflow depends on who is looking: the same credit transaction is judged through the perspective,
// not by its type alone. It is computed once here and kept for the life of the tile.
LedgerTransactionListTile::LedgerTransactionListTile(const Transaction &transaction, BalancePerspective perspective,
                                                     TrailingBuilder trailing, ProviderContainer *container,
                                                     QWidget *parent)
    : WidthSwitchView(parent), m_transaction(transaction), m_perspective(perspective), m_trailing(std::move(trailing)),
      m_container(container), m_inflow(BalancePerspectiveX::amountIsInflowForCreditTx(
                                  perspective, transaction.type == TransactionType::credit)) {
    install([](qreal width, const QWidget *self) { return tableFits(width, self) ? tableRow : card; },
            [this](int form) { return form == tableRow ? buildRow() : buildCard(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Every perspective other than buyer gets the seller path.
QString LedgerTransactionListTile::routePrefix(BalancePerspective perspective) {
    return perspective == BalancePerspective::buyer ? QStringLiteral("/buyer/transaction/")
                                                    : QStringLiteral("/seller/transaction/");
}

QString LedgerTransactionListTile::route() const {
    // The ledger knows a transaction by its id together with its counterparty.
    return ledger_location::withCounterparty(routePrefix(m_perspective) +
                                                 locations::segment(QString::number(m_transaction.id)),
                                             m_transaction.counterpartyHash);
}

void LedgerTransactionListTile::open() {
    // The transaction travels with the route as its extra value. Where no router is found, the tap
    // does nothing.
    if (Router *router = Router::of(this)) router->push(route(), QVariant::fromValue(m_transaction));
}

QColor LedgerTransactionListTile::color() const { return QColor::fromRgba(m_inflow ? kInflowColor : kOutflowColor); }

QString LedgerTransactionListTile::amountLabel() const {
    // The sign goes in front before withToman is called, because withToman looks at the first
    // character to decide whether to isolate the amount. An inflow formatted as "500" is passed on
    // as "+500".
    return withToman((m_inflow ? QStringLiteral("+") : QStringLiteral("-")) +
                     formatAmount(transactionEffectiveAmount(m_transaction)));
}

QString LedgerTransactionListTile::sideLine() const {
    return BalancePerspectiveX::sideLabel(m_perspective, m_transaction) + S::separatorDot +
           m_transaction.businessTypeLabel();
}

QString LedgerTransactionListTile::dateText() const {
    return formatJalali(dateTimeToJalali(m_transaction.transactionDate));
}

QString LedgerTransactionListTile::statusText() const { return statusLabel(m_transaction.status); }

std::optional<QString> LedgerTransactionListTile::usableName() const {
    // This test has to come before the dereference below, which relies on an absent name being
    // turned down here.
    if (!isUsableCounterpartyName(m_transaction.counterpartyName)) return std::nullopt;
    return m_transaction.counterpartyName->trimmed();
}

AppIcon LedgerTransactionListTile::arrowIcon() const {
    return AppIcon::named(m_inflow ? QStringLiteral("south_west_rounded") : QStringLiteral("north_east_rounded"));
}

// Tries three sources in order: the usable name on the transaction, a view that works from the
// counterparty's hash, then a fixed fallback name. The fallback is reached only in the narrow form
// with a blank hash; the table row hands even a blank hash to CounterpartyNameText. A buyer's
// counterparty is the seller, hence the flag.
QWidget *LedgerTransactionListTile::nameView(bool narrow) {
    const bool counterpartyIsSeller = m_perspective == BalancePerspective::buyer;
    if (const auto name = usableName()) return oneLineText(*name, nameStyle());
    if (!narrow || !m_transaction.counterpartyHash.trimmed().isEmpty()) {
        auto *text = new CounterpartyNameText(m_transaction.counterpartyHash, counterpartyIsSeller,
                                              {.style = nameStyle(), .maxLines = 1, .elide = true}, m_container);
        // The same policy as oneLineText, so the name takes the width it is given whichever source
        // it came from.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return text;
    }
    return oneLineText(CounterpartyDisplayResult::fallback(counterpartyIsSeller).name, nameStyle());
}

QWidget *LedgerTransactionListTile::buildCard() {
    const QColor secondary = kitSecondaryTextColor();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The amount is struck through once the transaction is confirmed, here and in the table row.
    StyledText *amount = moneyText(
        amountLabel(),
        kitTextStyle(13, 800, color()).withStrikeThrough(m_transaction.status == TransactionStatus::confirmed));
    amount->setObjectName(QStringLiteral("amount"));
    amount->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    auto *side = oneLineText(sideLine(), kitTextStyle(11, 600, secondary));
    auto *dateStatus = oneLineText(dateText() + S::separatorDot + statusText(), kitTextStyle(11, 400, secondary));
    dateStatus->setObjectName(QStringLiteral("dateStatus"));
    auto *texts = stack({amount, nameView(true), side, dateStatus}, {0, 4, 2, 2});
    // With its width ignored and a stretch of 1, the text column takes what the trailing views and
    // the arrow leave over, and long texts do not push those aside.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(texts, 1);
    // The callback runs on each build of a card or row, and the layout takes over the widgets it
    // returns. It therefore has to hand out new ones on every call.
    if (m_trailing)
        for (QWidget *view : m_trailing()) row->addWidget(view, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    // The direction arrow in a 44-px circle of its colour.
    auto *arrow = FilledBox::iconBox(arrowIcon(), 22, color(), withOpacity(color(), 0.12), 44, 22);
    arrow->setObjectName(QStringLiteral("directionArrow"));
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    // The tap callback holds a guarded pointer, which turns null when the tile is destroyed, so a
    // late tap does nothing.
    QPointer<LedgerTransactionListTile> self(this);
    // Read, as the table row is, by everything it shows: the amount, the party, the side,
    // the date and the status.
    return new TessaroSurfaceCard(
        content,
        [self] {
            if (self) self->open();
        },
        QMargins(14, 12, 14, 12), QMargins(0, 0, 0, 10), 18);
}

// Builds the four cells in the order of DesktopLedgerTable::headerLabels(); a change to one needs
// the same change to the other. The trailing views share the status cell, which keeps the count at
// four.
QWidget *LedgerTransactionListTile::buildRow() {
    const AppColorScheme &scheme = AppTheme::current().colorScheme;
    auto *side = oneLineText(sideLine(), kitTextStyle(11, 400, scheme.onSurfaceVariantOrOnSurface()));
    auto *name = stack({nameView(false), side}, {0, 4});
    auto *date = DesktopRecordRow::textCell(dateText(), false);
    StyledText *amount = moneyText(
        amountLabel(),
        kitTextStyle(13, 800, color()).withStrikeThrough(m_transaction.status == TransactionStatus::confirmed));
    amount->setObjectName(QStringLiteral("amount"));
    auto *status = new QWidget;
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(0);
    auto *statusLabelText = oneLineText(statusText(), DesktopRecordRow::cellStyle(false));
    statusRow->addWidget(statusLabelText, 1);
    if (m_trailing)
        for (QWidget *view : m_trailing()) statusRow->addWidget(view, 0, Qt::AlignVCenter);
    QPointer<LedgerTransactionListTile> self(this);
    return new DesktopRecordRow(
        {name, date, amount, status},
        [self] {
            if (self) self->open();
        },
        false);
}

// ---- DesktopLedgerTable ----

QStringList DesktopLedgerTable::headerLabels() {
    return {S::columnCounterparty, S::columnDate, S::columnAmount, S::columnStatus};
}

// The row builder is told which form it is building for. As a table its view goes under a header
// row; otherwise it is returned as it is.
DesktopLedgerTable::DesktopLedgerTable(RowBuilder rowBuilder, QWidget *parent)
    : WidthSwitchView(parent), m_rowBuilder(std::move(rowBuilder)) {
    install([](qreal width, const QWidget *self) { return tableFits(width, self) ? 1 : 0; },
            [this](int form) -> QWidget * {
                const bool asTable = form == 1;
                // Without a builder a blank widget stands in, so the table form still has
                // something to put under its header.
                QWidget *view = m_rowBuilder ? m_rowBuilder(this, asTable) : new QWidget;
                if (!asTable) return view;
                auto *box = new QWidget;
                auto *column = new QVBoxLayout(box);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(0);
                QList<QWidget *> cells;
                for (const QString &label : headerLabels()) cells.append(DesktopRecordRow::textCell(label, true));
                // The empty callback gives the header no tap action, unlike the record rows.
                auto *header = new DesktopRecordRow(cells, {}, true);
                // header() finds the row by this name, so the two strings must stay equal.
                header->setObjectName(QStringLiteral("ledgerTableHeader"));
                column->addWidget(header);
                // The stretch gives the list all the height the header does not use.
                column->addWidget(view, 1);
                return box;
            });
}

bool DesktopLedgerTable::isTable() const { return form() == 1; }

// Null in the card form, and also while no view has been built yet, so callers must check the
// result.
QWidget *DesktopLedgerTable::header() const {
    return isTable() && currentView() ? currentView()->findChild<QWidget *>(QStringLiteral("ledgerTableHeader"))
                                      : nullptr;
}
