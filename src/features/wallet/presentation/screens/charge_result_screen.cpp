/*
 * Shows the result of a wallet charge after the user returns from the payment page. The screen
 * owns a ChargeResultNotifier and redraws its whole body at each change: a skeleton while the
 * order loads, otherwise a status header, a card of lines and two ways out. The outcome and the
 * lines come from the notifier, so the widgets here decide only the look. Leaving goes through go,
 * which prefers the navigation callback when one is set and otherwise uses the router.
 */
#include "features/wallet/presentation/screens/charge_result_screen.h"

#include "core/async/detached.h"
#include "core/auth/auth_session.h"
#include "core/providers/app_container.h"
#include "features/wallet/presentation/providers/charge_result_notifier.h"
#include "features/wallet/presentation/wallet_texts.h"
#include "features/wallet/presentation/widgets/tinted_box.h"
#include "features/wallet/presentation/widgets/wallet_page_frame.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>

namespace {

// The colour is written as 0xAARRGGBB, so the leading FF makes it opaque.
struct OutcomeLook {
    const char *icon;
    QRgb color;
    QString title;
    QString sentence;
};

OutcomeLook chargeResultLookOf(ChargeOutcome outcome) {
    switch (outcome) {
    case ChargeOutcome::success:
        return {"check_circle", 0xFF22C55E, WalletTexts::successTitle, WalletTexts::successText};
    case ChargeOutcome::pending:
        return {"hourglass_empty", 0xFFF59E0B, WalletTexts::pendingTitle, WalletTexts::pendingText};
    // Failure leaves the switch and shares the return below, which also gives the function a
    // result for a value outside the enum.
    case ChargeOutcome::failure: break;
    }
    return {"error", 0xFFE74C3C, WalletTexts::failureTitle, WalletTexts::failureText};
}

QWidget *statusHeader(ChargeOutcome outcome) {
    const OutcomeLook look = chargeResultLookOf(outcome);
    const QColor color = QColor::fromRgba(look.color);
    // Created without a parent; the layout it is added to takes it over, as with the other widgets
    // built here.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("chargeResultHeader"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 8, 0, 8);
    l->setSpacing(10);
    auto *icon = new IconView(AppIcon::named(QString::fromLatin1(look.icon)), 48, color);
    KitAccessibility::setDecorative(icon);
    // The 48 px icon with 20 px of padding on each side makes the fixed 88 px square, and 44 is
    // half of that side. Change these numbers together.
    auto *circle = new TintedBox(icon, TintedBox::tint(color, 0.12), 44, QMargins(20, 20, 20, 20));
    circle->setFixedSize(88, 88);
    l->addWidget(circle, 0, Qt::AlignHCenter);
    auto *title = new StyledText(look.title, kitTextStyle(20, 800, color));
    title->setObjectName(QStringLiteral("chargeResultTitle"));
    title->setAlignment(Qt::AlignCenter);
    l->addWidget(title);
    auto *sentence = new StyledText(look.sentence, kitTextStyle(14, 400, kitSecondaryTextColor()));
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setMaxLines(0);
    l->addWidget(sentence);
    return box;
}

QWidget *linesCard(const QList<QPair<QString, QString>> &lines, bool loaded) {
    auto *column = new QWidget;
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    for (const auto &[label, value] : lines) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("chargeResultLine"));
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        // Stretch 1 gives the label the spare width, which pushes the value to the far end of the
        // row.
        r->addWidget(new StyledText(label, kitTextStyle(13, 400, kitSecondaryTextColor())), 1);
        auto *v = amountText(value, kitTextStyle(14, 700, kitMainTextColor()));
        r->addWidget(v);
        c->addWidget(row);
    }
    auto *card = new GlassCard(column, QMargins(18, 16, 18, 16), 20);
    // The name tells the two contents apart: the order read from the server, or only what the link
    // said.
    card->setObjectName(loaded ? QStringLiteral("chargeResultDetail") : QStringLiteral("chargeResultHint"));
    return card;
}

} // namespace

// A null container falls back to the application's own. The notifier is a child of the screen and
// is destroyed with it.
ChargeResultScreen::ChargeResultScreen(ProviderContainer *container, QString status, std::optional<qint64> orderId,
                                       std::optional<QString> refId, QWidget *parent)
    : QWidget(parent), m_result(new ChargeResultNotifier(container ? container : AppContainer::instance().container,
                                                         std::move(status), orderId, std::move(refId), this)) {
    setObjectName(QStringLiteral("ChargeResultScreen"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(WalletTexts::resultTitle);
    bar.automaticallyImplyLeading = false;
    m_bodySlot = wallet_page_frame::build(this, bar);
    // Connected before start(), so that a change made while start() is still running is drawn too;
    // the rebuild in between puts a first page on screen even if nothing changes later.
    connect(m_result, &NotifierBase::changed, this, [this] { rebuild(); });
    rebuild();
    m_result->start();
}

ChargeResultScreen::~ChargeResultScreen() = default;

// Replaces the body instead of updating it, so no widget of an earlier body may be kept across a
// change.
void ChargeResultScreen::rebuild() {
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        // deleteLater() frees the old body only once control is back in the event loop, so it is
        // taken out of the layout and hidden first; otherwise both bodies could show for a moment.
        m_body->hide();
        m_body->deleteLater();
    }
    if (m_result->state().loading) {
        m_body = new SkeletonListPage();
        m_bodySlot->addWidget(m_body, 1);
        m_body->show(); // at once, not on the next turn of the event loop
        // While loading, neither the outcome nor the buttons are built; the next change of state
        // brings the full page.
        return;
    }
    auto *page = new ResponsivePageBody();
    page->setObjectName(QStringLiteral("chargeResultBody"));
    QVBoxLayout *column = page->column();
    column->setSpacing(16);
    column->addWidget(statusHeader(m_result->outcome()));
    column->addWidget(linesCard(m_result->lines(), m_result->state().order.has_value()));
    // The tap callback is stored in the button's options and is not tied to the screen's lifetime
    // as a Qt connection is, so it checks a guarded pointer.
    QPointer<ChargeResultScreen> self(this);
    GlassFilledButton::Options backOptions;
    backOptions.onTap = [self] {
        if (self) runDetached(self->backToWallet(), QStringLiteral("charge result"));
    };
    backOptions.label = WalletTexts::backToWallet;
    backOptions.icon = AppIcon::named(QStringLiteral("account_balance_wallet"));
    backOptions.height = 52;
    auto *back = new GlassFilledButton(backOptions);
    back->setObjectName(QStringLiteral("chargeResultBack"));
    column->addWidget(back);
    auto *home = new TextActionButton(WalletTexts::homePage, std::nullopt, 40);
    home->setObjectName(QStringLiteral("chargeResultHome"));
    // With the screen as context object, Qt drops this connection when the screen is destroyed, so
    // the plain this is enough here.
    connect(home, &QAbstractButton::clicked, this, [this] { go(QStringLiteral("/")); });
    column->addWidget(home, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_body = page;
    m_bodySlot->addWidget(page, 1);
    page->show(); // at once, not on the next turn of the event loop
}

void ChargeResultScreen::go(const QString &location) {
    // A callback that is set takes the whole navigation; the router is then not consulted.
    if (m_navigate) {
        m_navigate(location);
        return;
    }
    // Without a router above this widget the call does nothing.
    if (Router *router = Router::of(this)) router->go(location);
}

QCoro::Task<void> ChargeResultScreen::backToWallet() { return backFlow(QPointer(this)); }

QCoro::Task<void> ChargeResultScreen::backFlow(QPointer<ChargeResultScreen> self) {
    // The session is asked at the moment of the tap, since the payment link may have opened the
    // app with nobody signed in.
    const bool signedIn = co_await AuthSession::isFullyAuthenticated();
    // The screen may have been closed during the check; there is then nothing left to navigate
    // from.
    if (!self) co_return;
    // A signed-in user goes to the wallet, anyone else to the landing page.
    self->go(signedIn ? QStringLiteral("/settings/wallet") : QStringLiteral("/landing"));
}
