/*
 * Builds one schedule row for an installment and the scrollable list that holds such rows. The
 * constructor lays out the name, pill, detail line and amount once from the stored options.
 * Status, colours and texts are derived on demand from those options and the clock, and a tap goes
 * through the route to the router. Only the credit side can change later: a provider listener
 * updates it and recolours the amount. The list function decides, from the viewer's perspective,
 * which party each row names and which route prefix it opens.
 */
#include "features/seller/presentation/widgets/duty_installment_tile.h"

#include "core/async/clock.h"
#include "core/domain/balance_perspective.h"
#include "core/domain/ledger_record_location.h"
#include "core/providers/app_container.h"
#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/providers/duty_installment_credit_provider.h"
#include "shared/navigation/router.h"
#include "shared/navigation/router_state.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/color_math.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_surface.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/strings.h"

#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>

// The flag is read from `m_options`, not from the moved-from parameter. This relies on `m_options`
// being declared before `m_isCredit` in the class, since members are initialised in declaration
// order.
DutyInstallmentTile::DutyInstallmentTile(Options options, ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_isCredit(m_options.installment.transactionIsCredit) {
    const QColor secondary = kitSecondaryTextColor();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    auto *name = new CounterpartyNameText(
        m_options.counterpartyKey, m_options.counterpartyIsSeller,
        {.style = kitTextStyle(13, 800, kitMainTextColor()), .maxLines = 1, .elide = true}, container);
    // The ignored width lets the layout shrink a long name below its natural size, so the name is
    // elided and the pill keeps its full width.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    top->addWidget(name, 1, Qt::AlignVCenter);
    m_pill = new TessaroStatusPill(statusText(), statusColor());
    top->addWidget(m_pill, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addSpacing(6);
    auto *detail = oneLineText(detailLine(), kitTextStyle(11, 400, secondary));
    detail->setObjectName(QStringLiteral("detailLine"));
    column->addWidget(detail);
    column->addSpacing(6);
    m_amount = amountText(amountLabel(), kitTextStyle(13, 800, amountColor()));
    m_amount->setObjectName(QStringLiteral("amount"));
    column->addWidget(m_amount);
    row->addLayout(column, 1);
    row->addSpacing(10);
    const QColor primary = QColor::fromRgba(0xFF0047AB);
    row->addWidget(FilledBox::iconBox(AppIcon::named(QStringLiteral("calendar_month_rounded")), 22, primary,
                                      withOpacity(primary, 0.1), 42, 12),
                   0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<DutyInstallmentTile> self(this);
    KitCallback onTap;
    // Without a local transaction id of at least 1 the callback stays empty, matching `route()`,
    // which has no location for such a row. The guarded pointer covers a tap that arrives after
    // the tile is gone.
    if (m_options.installment.localTransactionId >= 1)
        onTap = [self] {
            if (self) self->open();
        };
    // Read by everything it shows: the party (once resolved), the status, the installment
    // and its due date, and the amount.
    m_card = new TessaroSurfaceCard(content, onTap, QMargins(14, 14, 14, 14), QMargins(0, 0, 0, 10), 18);
    layout->addWidget(m_card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The side follows the local transaction once it is read; until then the row's flag.
    if (!container) container = AppContainer::instance().container;
    if (container) {
        // While the provider has no value, `valueOr` falls back to the flag that came with the
        // row, so the amount keeps a colour throughout.
        container->listen(
            dutyInstallmentCreditProvider(m_options.installment), this,
            [this](const AsyncValue<bool> &value) {
                setCredit(value.valueOr(m_options.installment.transactionIsCredit));
            },
            true);
    }
}

// Of what the tile shows, only the amount's colour depends on the credit side, so the label and
// the pill are left alone. The existing text style is copied and just its colour replaced, which
// keeps size and weight.
void DutyInstallmentTile::setCredit(bool isCredit) {
    m_isCredit = isCredit;
    TextStyle style = m_amount->textStyle();
    style.color = amountColor();
    m_amount->setTextStyle(style);
}

// With the prefix "/seller/installment/", installment number 3 and local transaction 57, the path
// starts as "/seller/installment/3?tx=57" before the counterparty key is added to it. The query
// string is already begun at that point.
std::optional<QString> DutyInstallmentTile::route() const {
    const ServerInstallment &row = m_options.installment;
    if (row.localTransactionId < 1) return std::nullopt;
    return ledger_location::withCounterparty(m_options.routePrefix +
                                                 locations::segment(QString::number(row.installmentNumber)) +
                                                 QStringLiteral("?tx=") + QString::number(row.localTransactionId),
                                             m_options.counterpartyKey);
}

void DutyInstallmentTile::open() {
    const auto location = route();
    if (!location) return;
    // With no router above the tile, the tap does nothing.
    if (Router *router = Router::of(this)) router->push(*location);
}

// The comparison ignores case, so "PAID" and "Settled" both count. Any other status, an empty one
// included, is treated as not paid.
bool DutyInstallmentTile::isPaid() const {
    const QString status = m_options.installment.status.toLower();
    return status == QLatin1String("paid") || status == QLatin1String("settled");
}

// The limit is local midnight, not the current moment: something due at 00:00 today is not overdue
// at noon, while 23:59 yesterday is. The payment status plays no part, so a paid installment with
// a past date also returns true; callers check `isPaid()` first.
bool DutyInstallmentTile::isOverdue() const {
    const QDateTime today = Clock::instance().now().toLocalTime().date().startOfDay();
    return m_options.installment.dueDate.toLocalTime() < today;
}

// Payment is tested first, so a paid row says so whatever its date. Overdue and future
// installments share the unpaid label.
QString DutyInstallmentTile::statusText() const {
    if (isPaid()) return S::installmentPaid;
    // Due today only when the local due date is today; later ones read as unpaid.
    const QDate today = Clock::instance().now().toLocalTime().date();
    if (!isOverdue() && m_options.installment.dueDate.toLocalTime().date() == today) return S::installmentDueToday;
    return S::installmentUnpaid;
}

// The colour is chosen from the label itself, so the two cannot drift apart. This needs the three
// labels to stay distinct, and a new label falls to the unpaid colour until it gets its own
// branch.
QColor DutyInstallmentTile::statusColor() const {
    const QString text = statusText();
    if (text == S::installmentPaid) return QColor::fromRgba(kPaidColor);
    if (text == S::installmentDueToday) return QColor::fromRgba(kDueTodayColor);
    return QColor::fromRgba(kUnpaidColor);
}

QString DutyInstallmentTile::amountLabel() const {
    // Ten rials make one toman: 1250000 rials become 125000. Dividing as a double keeps a
    // remainder, so 15 rials reach the formatter as 1.5 rather than 1.
    return withToman(formatAmount(double(m_options.installment.amountRials) / 10.0));
}

// The same transaction is money in for one party and money out for the other, so the colour needs
// both the viewer's perspective and the credit flag. Green marks an inflow, red an outflow.
QColor DutyInstallmentTile::amountColor() const {
    const bool inflow = BalancePerspectiveX::amountIsInflowForCreditTx(m_options.perspective, m_isCredit);
    return QColor::fromRgba(inflow ? 0xFF2ECC71 : 0xFFE74C3C);
}

QString DutyInstallmentTile::detailLine() const {
    return S::installmentPrefix + formatPersianInt(m_options.installment.installmentNumber) + S::separatorDot +
           formatJalali(dateTimeToJalali(m_options.installment.dueDate));
}

// The returned scroll area has no parent, so the caller must place it in a layout or under a
// widget. The rows and the wrapper belong to it.
QWidget *dutyInstallmentList(const QList<ServerInstallment> &items, BalancePerspective perspective,
                             ProviderContainer *container) {
    const bool buyer = perspective == BalancePerspective::buyer;
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    // The page insets sit inside the scrolled content, which is why the wrapper below is given
    // empty margins.
    rows->setContentsMargins(BuildContextBreakpoints::pageScrollInsets());
    rows->setSpacing(8);
    for (const ServerInstallment &item : items) {
        DutyInstallmentTile::Options o;
        o.installment = item;
        o.perspective = perspective;
        o.routePrefix = buyer ? QStringLiteral("/buyer/installment/") : QStringLiteral("/seller/installment/");
        // Each row names the other party: a buyer sees the seller and a seller sees the buyer. The
        // key and `counterpartyIsSeller` must switch together, or the name would be looked up for
        // the wrong role.
        o.counterpartyKey = buyer ? item.sellerHash : item.buyerHash;
        o.counterpartyIsSeller = buyer;
        auto *tile = new DutyInstallmentTile(o, container);
        tile->setObjectName(QStringLiteral("dutyRow"));
        rows->addWidget(tile);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows.
    rows->addStretch(1);
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("dutyList"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(new ResponsiveContent(list, PageWidth::standard, QMargins()));
    return area;
}
