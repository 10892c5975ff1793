/*
 * Shows one wallet transaction in one of two looks. The constructor builds the common part first:
 * arrow, tag, caption, time and, if there is one, the cause. The look then decides the rest: a
 * card ends in an amount badge inside a GlassCard, while a tile adds the balance afterwards and a
 * signed amount in tolan, on a surface drawn by paintEvent. The direction, isCharge, picks the
 * arrow, tag, sign and colour, so they agree.
 */
#include "features/wallet/presentation/widgets/wallet_tx_row.h"

#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/wallet/data/wallet_captions.h"
#include "features/wallet/presentation/wallet_texts.h"
#include "features/wallet/presentation/widgets/tinted_box.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/ledger_amount_badge.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>

namespace {

// The tinted circle with the arrow: down for money in, up for money out.
QWidget *arrowCircle(const WalletTx &tx, const QColor &color) {
    auto *icon = new IconView(
        AppIcon::named(tx.isCharge() ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward")), 18, color);
    // The tag beside it already gives the direction in words.
    KitAccessibility::setDecorative(icon);
    auto *circle = new TintedBox(icon, TintedBox::tint(color, 0.12), 18, QMargins(9, 9, 9, 9));
    // 18 for the icon and 9 on both sides make 36, and the radius of 18 is half of that, hence a
    // circle.
    circle->setFixedSize(36, 36);
    return circle;
}

QWidget *tag(const QString &text, const QColor &color) {
    auto *label = new StyledText(text, kitTextStyle(11, 700, color));
    label->setObjectName(QStringLiteral("walletTxTag"));
    return new TintedBox(label, TintedBox::tint(color, 0.12), 6, QMargins(6, 1, 6, 1));
}

} // namespace

// Only an empty description falls back to the general wording; one made of spaces is shown as it
// is.
QString WalletTxRow::captionOf(const WalletTx &tx) {
    if (!tx.description.isEmpty()) return tx.description;
    return tx.isCharge() ? WalletTexts::chargeFallback : WalletTexts::deductFallback;
}

QColor WalletTxRow::colorOf(const WalletTx &tx) {
    return QColor::fromRgba(tx.isCharge() ? kChargeColor : kDeductColor);
}

WalletTxRow::WalletTxRow(const WalletTx &tx, Look look, QWidget *parent) : QWidget(parent), m_tx(tx), m_look(look) {
    setObjectName(QStringLiteral("walletTxRow"));
    const QColor color = colorOf(tx);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(arrowCircle(tx, color), 0, Qt::AlignTop);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(tag(tx.isCharge() ? WalletTexts::chargeTag : WalletTexts::deductTag, color), 0, Qt::AlignTop);
    auto *caption = new StyledText(captionOf(tx), kitTextStyle(14, 600, kitMainTextColor()));
    caption->setObjectName(QStringLiteral("walletTxCaption"));
    // Limits a long description to two lines, so that it cannot stretch the row without bound.
    caption->setMaxLines(2);
    caption->setElide(true);
    titleRow->addWidget(caption, 1);
    middle->addLayout(titleRow);
    auto *when = new StyledText(formatJalaliDateTime(tx.createdAt), kitTextStyle(12, 400, kitSecondaryTextColor()));
    when->setObjectName(QStringLiteral("walletTxTime"));
    middle->addWidget(when);
    // Without a cause no label is added, so the row leaves no gap for it.
    if (const std::optional<QString> cause = walletCauseDetail(tx)) {
        auto *detail = new StyledText(*cause, kitTextStyle(12, 400, QColor::fromRgba(0xFF64748B)));
        detail->setObjectName(QStringLiteral("walletTxCause"));
        detail->setMaxLines(2);
        detail->setElide(true);
        middle->addWidget(detail);
    }
    if (look == Look::tile) {
        auto *after = new StyledText(WalletTexts::balanceAfter + QStringLiteral(": ") +
                                         formatCoinsFromToman(double(tx.balanceAfterToman)),
                                     kitTextStyle(12, 400, QColor::fromRgba(0xFF64748B)));
        after->setObjectName(QStringLiteral("walletTxBalanceAfter"));
        middle->addWidget(after);
    }
    row->addLayout(middle, 1);

    if (look == Look::card) {
        row->addWidget(new LedgerAmountBadge(double(tx.amountToman), tx.isCharge()), 0, Qt::AlignTop);
    } else {
        auto *end = new QVBoxLayout;
        end->setSpacing(2);
        // The sign comes from the direction, not from the number. A deduction of 800 toman gives
        // "-" and formatCoins(0.8); dividing as double keeps the fraction.
        auto *amount = amountText(QString(tx.isCharge() ? QStringLiteral("+") : QStringLiteral("-")) +
                                      formatCoins(double(tx.amountToman) / 1000.0),
                                  kitTextStyle(15, 700, color));
        amount->setObjectName(QStringLiteral("walletTxAmount"));
        end->addWidget(amount, 0, Qt::AlignLeading);
        end->addWidget(new StyledText(WalletTexts::tolan, kitTextStyle(11, 400, kitSecondaryTextColor())), 0,
                       Qt::AlignLeading);
        row->addLayout(end);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Both looks have the same padding, but a card passes it to GlassCard and a tile sets it on
    // the outer layout. Setting both would indent a card twice.
    if (look == Look::card) {
        outer->addWidget(new GlassCard(content, QMargins(14, 12, 14, 12), 18));
    } else {
        outer->addWidget(content);
        outer->setContentsMargins(14, 12, 14, 12);
    }
}

void WalletTxRow::paintEvent(QPaintEvent *) {
    // A card gets its surface from GlassCard, so nothing is painted here.
    if (m_look != Look::tile) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px pen is centred on the outline, so half a pixel of inset keeps the border inside the
    // widget. At a width of 300 the box runs from 0.5 to 299.5 and the stroke fills 0 to 300.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(0xFFE2E8F0), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(box, 12, 12);
}
