/*
 * Builds a fixed page that explains the Tolan: an app bar, then a column with a hero banner, three
 * titled sections and a centred rate line. The constructor does the whole job once; it reads no
 * provider and keeps no pointer to what it builds, so there is no update path to maintain. The two
 * helpers fill a plain column widget and return it inside a glass card that has no parent yet, and
 * the layout that receives the card adopts it.
 */
#include "features/wallet/presentation/screens/tolan_info_screen.h"

#include "features/wallet/presentation/wallet_texts.h"
#include "features/wallet/presentation/widgets/tinted_box.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/styled_text.h"

#include <QBoxLayout>

namespace {

// Laid out as 0xAARRGGBB, so the leading FF is full opacity; it goes through QColor::fromRgba,
// which reads that byte.
constexpr QRgb kTolanInfoPrimary = 0xFF0047AB;

QWidget *heroBanner() {
    auto *column = new QWidget;
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *coin = new IconView(AppIcon::named(QStringLiteral("toll")), 28, Qt::white);
    KitAccessibility::setDecorative(coin);
    auto *square = new TintedBox(coin, TintedBox::tint(Qt::white, 0.16), 14, QMargins(12, 12, 12, 12));
    // The size follows from the parts: a 28 glyph with 12 of margin on both sides is 12 + 28 + 12
    // = 52. Change them together.
    square->setFixedSize(52, 52);
    row->addWidget(square);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new StyledText(WalletTexts::tolan, kitTextStyle(20, 800, Qt::white)));
    names->addWidget(
        new StyledText(WalletTexts::tolanSubtitle, kitTextStyle(12, 400, TintedBox::tint(Qt::white, 0.7))));
    row->addLayout(names, 1);
    c->addLayout(row);
    auto *text = new StyledText(WalletTexts::tolanHero, kitTextStyle(14, 400, Qt::white, 1.7));
    text->setMaxLines(0);
    c->addWidget(text);
    auto *card = new NavyGlassCard(column, QMargins(20, 20, 20, 20), 24);
    card->setObjectName(QStringLiteral("tolanHero"));
    return card;
}

} // namespace

QWidget *TolanInfoScreen::sectionCard(const AppIcon &icon, const QColor &color, const QString &title,
                                      const QString &text, const QStringList &bullets) {
    auto *column = new QWidget;
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *glyph = new IconView(icon, 20, color);
    KitAccessibility::setDecorative(glyph);
    auto *square = new TintedBox(glyph, TintedBox::tint(color, 0.12), 10, QMargins(8, 8, 8, 8));
    // Same sum as in the banner: 8 + 20 + 8 = 36.
    square->setFixedSize(36, 36);
    header->addWidget(square);
    auto *titleText = new StyledText(title, kitTextStyle(15, 700, kitMainTextColor()));
    // The object names repeat from section to section, so a findChild on the whole screen gives
    // just one match; start from a card or use findChildren.
    titleText->setObjectName(QStringLiteral("tolanSectionTitle"));
    header->addWidget(titleText, 1);
    c->addLayout(header);
    auto *body = new StyledText(text, kitTextStyle(13, 400, kitMainTextColor(), 1.8));
    body->setObjectName(QStringLiteral("tolanSectionText"));
    body->setMaxLines(0);
    c->addWidget(body);
    for (const QString &bullet : bullets) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("tolanBullet"));
        auto *l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        // The child is an empty widget because the box itself is the mark: a radius of 3 on a 6 by
        // 6 box rounds it into a circle.
        auto *dot = new TintedBox(new QWidget, color, 3, QMargins(0, 0, 0, 0));
        dot->setFixedSize(6, 6);
        KitAccessibility::setDecorative(dot);
        // Top alignment keeps the dot near the first line when the bullet wraps; without it the
        // layout would centre the dot against the whole paragraph.
        l->addWidget(dot, 0, Qt::AlignTop);
        auto *bulletText = new StyledText(bullet, kitTextStyle(13, 400, kitMainTextColor(), 1.7));
        bulletText->setMaxLines(0);
        l->addWidget(bulletText, 1);
        c->addWidget(line);
    }
    auto *card = new GlassCard(column, QMargins(18, 16, 18, 16), 20);
    card->setObjectName(QStringLiteral("tolanSection"));
    return card;
}

TolanInfoScreen::TolanInfoScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TolanInfoScreen"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(WalletTexts::tolanTitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar sits in the outer layout, not in the page's column, so it stays in place when the
    // page content scrolls.
    layout->addWidget(new GlassAppBar(bar));
    auto *page = new ResponsivePageBody();
    QVBoxLayout *column = page->column();
    column->setSpacing(14);
    column->addWidget(heroBanner());
    column->addWidget(sectionCard(
        AppIcon::named(QStringLiteral("account_balance_wallet")), QColor::fromRgba(kTolanInfoPrimary),
        WalletTexts::whatTitle, WalletTexts::whatText,
        {WalletTexts::whatBullet1, WalletTexts::whatBullet2, WalletTexts::whatBullet3, WalletTexts::whatBullet4}));
    column->addWidget(sectionCard(AppIcon::named(QStringLiteral("history")), QColor::fromRgba(0xFFF59E0B),
                                  WalletTexts::originTitle, WalletTexts::originText,
                                  {WalletTexts::originBullet1, WalletTexts::originBullet2}));
    // With an empty bullet list the loop in sectionCard adds nothing, and the card ends after its
    // text.
    column->addWidget(sectionCard(AppIcon::named(QStringLiteral("info_outline")), QColor::fromRgba(0xFF3B82F6),
                                  WalletTexts::whyTitle, WalletTexts::whyText, {}));
    auto *footer = new StyledText(WalletTexts::tolanRate, kitTextStyle(15, 800, QColor::fromRgba(kTolanInfoPrimary)));
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    // Takes up the spare height on a tall window, so the cards stay packed at the top instead of
    // spreading apart.
    column->addStretch(1);
    layout->addWidget(page, 1);
}
