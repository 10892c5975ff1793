/*
 * Draws one installment as a tappable glass card, together with the small coloured status pill
 * that the card embeds. The row lays itself out once in its constructor from the options it keeps,
 * so a changed installment needs a new widget. A single status-to-colour function feeds both the
 * pill and the leading circle, which keeps the two in step. A tap on the card turns the stored
 * installment into a route and hands it to the caller's callback, or pushes it on the router when
 * no callback was given.
 */
#include "features/buyer/presentation/widgets/buyer_installment_list_tile.h"

#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/buyer/presentation/providers/buyer_providers.h"
#include "features/seller/presentation/providers/seller_view_context.h"
#include "shared/navigation/router.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// Mutes the title and the chevron of a paid row; an unpaid row takes the main text colour and the
// balance side's colour instead.
constexpr QRgb kInstallmentTileGrey = 0xFF6B7280;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// ---- the chip ------------------------------------------------------------------------------

InstallmentStatusChip::InstallmentStatusChip(const Installment &installment, QWidget *parent)
    : QWidget(parent), m_color(statusColor(installment.status)) {
    setObjectName(QStringLiteral("installmentStatusChip"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(8, 4, 8, 4);
    m_label = new StyledText(installment.statusLabel(), kitTextStyle(11, 400, m_color));
    l->addWidget(m_label);
    // Fixed both ways, so the pill stays at its size hint and the row's spare width goes to the
    // texts.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The switch names each status without a default, so the compiler can warn when a new one is
// added; whatever does not return inside it ends up blue.
QColor InstallmentStatusChip::statusColor(InstallmentStatus status) {
    switch (status) {
    case InstallmentStatus::paid: return QColor::fromRgba(0xFF22C55E);
    case InstallmentStatus::overdue: return QColor::fromRgba(0xFFE74C3C);
    case InstallmentStatus::pending:
    case InstallmentStatus::awaitingApproval: break;
    }
    return QColor::fromRgba(0xFF0047AB);
}

void InstallmentStatusChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The one-pixel pen is centred on the path, so the path sits half a pixel inside the widget.
    // For a 60 by 24 chip it runs from 0.5 to 59.5 across, and the stroke covers 0 to 60 without
    // being clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, withAlpha(m_color, 0.12));
    p.setPen(QPen(withAlpha(m_color, 0.35), 1));
    p.drawPath(path);
}

// ---- the row -------------------------------------------------------------------------------

InstallmentListTile::InstallmentListTile(Options options, ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("installmentListTile"));
    // Reads from m_options, since the options parameter has already been moved from.
    const InstallmentWithTransaction &row = m_options.item;
    const bool paid = row.installment.status == InstallmentStatus::paid;
    const QColor status = InstallmentStatusChip::statusColor(row.installment.status);
    const QColor secondary = QColor::fromRgba(kInstallmentTileGrey);
    const QColor sideColor = row.balanceSideColor(m_options.perspective);

    // Leading: the status icon on a tinted circle.
    m_leadingIcon = paid ? QStringLiteral("check_rounded") : QStringLiteral("event_rounded");
    auto *circle = FilledBox::iconBox(AppIcon::named(m_leadingIcon), 20, status, withAlpha(status, 0.12), 40, 20);
    circle->setObjectName(QStringLiteral("installmentLeading"));

    // Built once for two uses: it is the title when no counterparty name is shown, and the first
    // subtitle line when one is.
    const QString amountLine = formatAmount(row.installment.amount) + u' ' + BuyerTexts::toman + QStringLiteral(" — ") +
                               row.installmentOfTotalLabel();
    TextStyle titleStyle = kitTextStyle(14, 400, paid ? secondary : kitMainTextColor());
    titleStyle.strikeThrough = paid;
    if (m_options.showCounterpartyName) {
        auto *name = new CounterpartyNameText(row.transaction.counterpartyHash, m_options.counterpartyIsSeller,
                                              {.style = titleStyle, .maxLines = 1, .elide = true}, container);
        // Ignoring the name's own width lets a long name be elided instead of forcing the row
        // wider.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_title = name;
    } else {
        auto *title = new StyledText(amountLine, titleStyle);
        title->setMaxLines(0); // the amount and the installment's number wrap rather than lose their end
        m_title = title;
    }
    m_title->setObjectName(QStringLiteral("installmentTitle"));

    // The order here is both the order on screen and the order read aloud. With neither the name
    // nor the purchase shown there are three lines: side and status, due date, hint. With both
    // there are five.
    QStringList lines;
    if (m_options.showCounterpartyName) lines.append(amountLine);
    lines.append(row.balanceSideLabel(m_options.perspective) + QStringLiteral(" · ") + row.installment.statusLabel());
    if (m_options.showPurchase) lines.append(purchaseLine(row.transaction));
    lines.append(BuyerTexts::due + QStringLiteral(": ") + formatJalali(dateTimeToJalali(row.installment.dueDate)));
    lines.append(row.balanceSideHint(m_options.perspective));
    auto *subtitle = new StyledText(lines.join(u'\n'), kitTextStyle(12, 400, kitSecondaryTextColor()));
    subtitle->setObjectName(QStringLiteral("installmentSubtitle"));
    subtitle->setMaxLines(0); // each line may wrap in a narrow window

    auto *texts = new QWidget;
    auto *t = new QVBoxLayout(texts);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(2);
    t->addWidget(m_title);
    t->addWidget(subtitle);

    auto *content = new QWidget;
    auto *l = new QHBoxLayout(content);
    l->setContentsMargins(12, 8, 12, 8);
    l->setSpacing(12);
    l->addWidget(circle, 0, Qt::AlignVCenter);
    l->addWidget(texts, 1);
    // Adding a widget to the layout reparents it into this card, so the caller gives up the
    // trailing widgets, and one list of them can serve only one tile.
    for (QWidget *w : m_options.trailing) l->addWidget(w, 0, Qt::AlignVCenter);
    m_chip = new InstallmentStatusChip(row.installment);
    l->addWidget(m_chip, 0, Qt::AlignVCenter);
    l->addWidget(new QivForwardChevronPlain(20, paid ? secondary : sideColor), 0, Qt::AlignVCenter);

    // The card's callback holds a guarded pointer, so a call that comes after the row is destroyed
    // does nothing.
    QPointer<InstallmentListTile> self(this);
    m_card = new GlassCard(content, QMargins(), 14, std::nullopt, [self] {
        if (self) self->tap();
    });
    // The name reads the row whole: the title, then every line under it.
    const QString titleText = m_options.showCounterpartyName ? QString() : amountLine;
    QStringList spoken = lines;
    // The amount is prepended only when it is the title; otherwise it already heads the lines and
    // would be read twice.
    if (!titleText.isEmpty()) spoken.prepend(titleText);
    m_card->setAccessibleName(spoken.join(QStringLiteral("، ")));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->addWidget(m_card);
}

QString InstallmentListTile::purchaseLine(const Transaction &transaction) {
    QString line = transaction.businessTypeLabel() + QStringLiteral(" · ") +
                   formatJalali(dateTimeToJalali(transaction.transactionDate));
    // Collapses line breaks and runs of spaces, because this text becomes one entry of a subtitle
    // joined by line breaks. A missing or blank description ends up empty and adds no separator.
    const QString description = transaction.description.value_or(QString()).simplified();
    if (!description.isEmpty()) line += QStringLiteral(" · ") + description;
    return line;
}

QString InstallmentListTile::location() const {
    const InstallmentWithTransaction &row = m_options.item;
    return installmentDetailLocation(row.installment.number, row.transaction.key(), false);
}

// The callback wins over the router, and with neither at hand the tap does nothing. The location
// is worked out at the moment of the tap.
void InstallmentListTile::tap() {
    if (m_options.open) {
        m_options.open(location());
        return;
    }
    if (Router *router = Router::of(this)) router->push(location());
}
