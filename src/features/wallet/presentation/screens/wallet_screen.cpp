/*
 * Shows the wallet from one provider: render takes the values of walletDataProvider and switches
 * the body between a skeleton, an error view and the data page. Once the data page is up, showData
 * updates it in place, so the balance can run on from the number shown while the history section
 * is rebuilt. A charge goes from the button through the package dialog to m_flow, and its outcome
 * comes back as a snack bar. The screen can be destroyed while a coroutine waits, so the
 * coroutines are static, hold a QPointer and test it before touching the screen again.
 */
#include "features/wallet/presentation/screens/wallet_screen.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "features/settings/domain/wallet_charge_packages.h"
#include "features/wallet/presentation/providers/wallet_charge_flow.h"
#include "features/wallet/presentation/providers/wallet_data_notifier.h"
#include "features/wallet/presentation/providers/wallet_providers.h"
#include "features/wallet/presentation/wallet_texts.h"
#include "features/wallet/presentation/widgets/tinted_box.h"
#include "features/wallet/presentation/widgets/wallet_page_frame.h"
#include "features/wallet/presentation/widgets/wallet_tx_row.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>

namespace {

constexpr QRgb kWalletAmber = 0xFFF59E0B;
constexpr QRgb kWalletRed = 0xFFE74C3C;
constexpr QRgb kWalletBlue = 0xFF0047AB;

QColor walletWhite(qreal alpha = 1.0) { return TintedBox::tint(Qt::white, alpha); }

// A row of children that reads as one link: Tab reaches it, Enter and Space press it.
class LinkRow : public TapButton {
public:
    // The visible text lives in a child, so the button itself needs the accessible name. The
    // layout makes the children belong to this row. onTap must not be empty, because a click calls
    // it without a test.
    LinkRow(const QList<QWidget *> &children, const QString &name, std::function<void()> onTap) {
        setAccessibleName(name);
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(0, 4, 0, 4);
        l->setSpacing(6);
        for (QWidget *c : children) l->addWidget(c);
        l->addStretch(1);
        connect(this, &QAbstractButton::clicked, this, std::move(onTap));
    }

protected:
    // The base paintEvent is left out on purpose of the look: the children paint themselves, and
    // the row adds nothing but the ring while it has focus.
    void paintEvent(QPaintEvent *) override {
        if (!hasFocus()) return;
        QPainter p(this);
        KitAccessibility::paintFocusRing(p, QRectF(rect()), 8);
    }
};

// The navy balance card: caption, the animated balance, the unit link and the warning.
class BalanceCard : public QWidget {
public:
    BalanceCard(const WalletData &wallet, std::function<void()> openTolan) {
        setObjectName(QStringLiteral("walletBalanceCard"));
        auto *column = new QWidget;
        auto *c = new QVBoxLayout(column);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        c->addWidget(new StyledText(WalletTexts::balanceCaption, kitTextStyle(13, 500, walletWhite(0.7))));
        m_amount = amountText(QString(), kitTextStyle(30, 800, Qt::white));
        m_amount->setObjectName(QStringLiteral("walletBalanceAmount"));
        c->addWidget(m_amount);
        auto *info = new IconView(AppIcon::named(QStringLiteral("info_outline")), 16, walletWhite(0.85));
        KitAccessibility::setDecorative(info);
        auto *linkText = new StyledText(WalletTexts::tolanLink, kitTextStyle(12, 500, walletWhite(0.85)));
        auto *chevron = new QivForwardChevron(16, walletWhite(0.85));
        KitAccessibility::setDecorative(chevron);
        auto *link = new LinkRow({info, linkText, chevron}, WalletTexts::tolanLink, std::move(openTolan));
        link->setObjectName(QStringLiteral("walletTolanLink"));
        c->addWidget(link);
        m_warning = new QWidget;
        m_warning->setObjectName(QStringLiteral("walletLowBalance"));
        auto *w = new QHBoxLayout(m_warning);
        w->setContentsMargins(0, 0, 0, 0);
        w->setSpacing(6);
        auto *warnIcon =
            new IconView(AppIcon::named(QStringLiteral("warning_amber")), 18, QColor::fromRgba(kWalletAmber));
        KitAccessibility::setDecorative(warnIcon);
        w->addWidget(warnIcon);
        w->addWidget(new StyledText(WalletTexts::lowBalance, kitTextStyle(13, 700, QColor::fromRgba(kWalletAmber))));
        w->addStretch(1);
        c->addWidget(m_warning);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new NavyGlassCard(column, QMargins(20, 20, 20, 20), 24));

        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(1200);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { showCoins(v.toDouble()); });
        // Gives the label a text before the first animation tick and sets the starting point, so
        // the opening run counts up from 0. m_amount, m_warning and m_animation must exist by now,
        // as setData uses them.
        showCoins(0);
        setData(wallet, true);
    }

    // New data: the balance runs from the amount shown to the new one; the same balance
    // starts nothing.
    void setData(const WalletData &wallet, bool first = false) {
        // Comes before the early return because the threshold can change while the balance does
        // not. The comparison is strict: a balance equal to the threshold shows no warning.
        m_warning->setVisible(wallet.balanceToman < wallet.pricing.lowBalanceThreshold);
        // m_balanceToman starts at 0, so a first balance of 0 would look unchanged; the flag lets
        // the first call through regardless.
        if (!first && wallet.balanceToman == m_balanceToman) return;
        m_balanceToman = wallet.balanceToman;
        m_animation->stop();
        // Starts from the number on screen, not from the previous target. If the label has reached
        // 20 on its way to 50 and a balance of 80,000 Toman arrives, the new run goes from 20 to
        // 80 without a jump.
        m_animation->setStartValue(m_shown);
        // One Tolan is 1,000 Toman. The cast comes before the division so fractions survive:
        // 45,500 becomes 45.5, not 45.
        m_animation->setEndValue(double(wallet.balanceToman) / 1000.0);
        m_animation->start();
    }

private:
    void showCoins(double coins) {
        // Recorded at each tick, so setData knows where a stopped run was.
        m_shown = coins;
        m_amount->setText(formatCoins(coins) + QStringLiteral(" ") + WalletTexts::tolan);
    }

    StyledText *m_amount;
    QWidget *m_warning;
    QVariantAnimation *m_animation;
    // Held in Tolan, while m_balanceToman below is in Toman; comparing the two directly would be
    // off by a factor of 1,000.
    double m_shown = 0;
    int m_balanceToman = 0;
};

// The service-fee card, following the fee entry.
class PricingCard : public QWidget {
public:
    explicit PricingCard(ProviderContainer *container) {
        setObjectName(QStringLiteral("walletPricingCard"));
        auto *column = new QWidget;
        m_column = new QVBoxLayout(column);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(8);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        auto *icon = new IconView(AppIcon::named(QStringLiteral("sell")), 20, QColor::fromRgba(kWalletBlue));
        KitAccessibility::setDecorative(icon);
        header->addWidget(icon);
        header->addWidget(new StyledText(WalletTexts::pricingTitle, kitTextStyle(15, 700, kitMainTextColor())), 1);
        m_column->addLayout(header);
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
        m_column->addWidget(divider);
        m_rows = new QWidget;
        m_rowsLayout = new QVBoxLayout(m_rows);
        m_rowsLayout->setContentsMargins(0, 0, 0, 0);
        m_rowsLayout->setSpacing(6);
        m_column->addWidget(m_rows);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new GlassCard(column, QMargins(16, 14, 16, 14), 20));
        // Without a container the card keeps its title and divider over an empty row area. The
        // listener writes into m_rowsLayout, so it is registered after the layout exists.
        if (container)
            container->listen(
                walletServiceFeesProvider, this, [this](const AsyncValue<QList<ServiceFeeItem>> &v) { showFees(v); },
                true);
    }

private:
    // Clears the row area and refills it from scratch, so it shows one state at a time: the fees,
    // the line for an empty list, the failure text or the ring.
    void showFees(const AsyncValue<QList<ServiceFeeItem>> &value) {
        // takeAt hands the layout item to the caller, which must delete it; the widget is a
        // separate object and goes through deleteLater.
        while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
        // A value that is still loading does not count here. A reload that carries the old list
        // therefore shows the ring, or the failure text if it also has an error, instead of fees
        // that may be stale.
        if (value.hasValue() && !value.isLoading()) {
            const QList<ServiceFeeItem> &items = *value.value();
            if (items.isEmpty())
                m_rowsLayout->addWidget(
                    new StyledText(WalletTexts::pricingEmpty, kitTextStyle(13, 400, kitSecondaryTextColor())));
            // Needs no else after the empty case: an empty list gives the loop nothing to add.
            for (const ServiceFeeItem &item : items) {
                auto *row = new QWidget;
                row->setObjectName(QStringLiteral("walletPricingRow"));
                auto *r = new QHBoxLayout(row);
                r->setContentsMargins(0, 0, 0, 0);
                auto *label = new StyledText(item.label, kitTextStyle(13, 400, kitMainTextColor()));
                label->setMaxLines(2);
                r->addWidget(label, 1);
                r->addWidget(amountText(formatPriceCoinsFromToman(item.costToman),
                                        kitTextStyle(13, 700, QColor::fromRgba(kWalletBlue))));
                m_rowsLayout->addWidget(row);
            }
        } else if (value.hasError()) {
            m_rowsLayout->addWidget(
                new StyledText(WalletTexts::pricingFailed, kitTextStyle(13, 500, QColor::fromRgba(kWalletRed))));
        } else {
            m_rowsLayout->addWidget(new ProgressRing(QColor::fromRgba(kWalletBlue), 20), 0, Qt::AlignHCenter);
        }
    }

    QVBoxLayout *m_column;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
};

// One package of the dialog: its amount, filled when selected.
class PresetChip : public TapButton {
public:
    PresetChip(const QString &label, std::function<void()> onTap) {
        setText(label);
        setCheckable(true);
        KitAccessibility::setSelectable(this);
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, std::move(onTap));
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(200);
        // The animation does not paint; it moves m_level between ticks and asks for a repaint, and
        // paintEvent derives its colours from that level.
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_level = v.toDouble();
            update();
        });
    }
    void setSelectedChip(bool selected) {
        if (selected == isChecked()) return;
        setChecked(selected);
        m_fade->stop();
        m_fade->setStartValue(m_level);
        m_fade->setEndValue(selected ? 1.0 : 0.0);
        m_fade->start();
    }
    QSize sizeHint() const override { return QSize(96, 44); }
    // The chip may shrink to half its preferred width because paintEvent elides the label; the
    // height stays at 44, matching the minimum set in the constructor.
    QSize minimumSizeHint() const override { return QSize(48, 44); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = QColor::fromRgba(kWalletBlue);
        const QColor idle = TintedBox::tint(primary, 0.08);
        // Blends channel by channel, alpha included: t = 0 gives a, t = 1 gives b. For the fill
        // both ends are the same blue, so in effect the opacity moves, from 0.08 to 1 with 0.54 at
        // the halfway point.
        auto mix = [](const QColor &a, const QColor &b, qreal t) {
            return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                    a.blueF() + (b.blueF() - a.blueF()) * t,
                                    a.alphaF() + (b.alphaF() - a.alphaF()) * t);
        };
        p.setPen(Qt::NoPen);
        p.setBrush(mix(idle, primary, m_level));
        // Pulled in by one pixel on each side so the smoothed edge is not cut off at the widget's
        // border.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(box, 12, 12);
        // The label goes from blue to white on the same level as the fill, so it keeps its
        // contrast as the background darkens.
        const TextStyle style = kitTextStyle(14, 700, mix(primary, Qt::white, m_level));
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(box, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, int(box.width()) - 8));
        if (hasFocus()) KitAccessibility::paintFocusRing(p, box, 12);
    }

private:
    QVariantAnimation *m_fade;
    qreal m_level = 0;
};

// The package picker; closes with the chosen package, or with nothing.
class ChargeAmountDialog : public QWidget {
public:
    // Builds the picker with nothing chosen: the receive line is hidden and the proceed button has
    // no action. A chip calls select, which fills both. The dialog starts no payment itself; it
    // closes its route with the package, and chargeFlowOf carries on from there.
    ChargeAmountDialog() {
        setObjectName(QStringLiteral("walletChargeDialog"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(20, 20, 20, 16);
        l->setSpacing(12);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        auto *icon = new IconView(AppIcon::named(QStringLiteral("add_card")), 22, QColor::fromRgba(kWalletBlue));
        KitAccessibility::setDecorative(icon);
        header->addWidget(icon);
        header->addWidget(new StyledText(WalletTexts::chargeAmount, kitTextStyle(16, 700, kitMainTextColor())), 1);
        l->addLayout(header);
        l->addWidget(new StyledText(WalletTexts::tolanRate, kitTextStyle(12, 400, kitSecondaryTextColor())));

        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        const QList<WalletChargePackage> &packages = walletChargePackages();
        for (int i = 0; i < packages.size(); ++i) {
            // The chip remembers its index, not the package. m_chips is filled in the same order
            // as walletChargePackages(), so one index serves both lists, and that order must hold
            // while the dialog is open.
            auto *chip = new PresetChip(formatAmount(packages.at(i).amountToman), [this, i] { select(i); });
            chip->setObjectName(QStringLiteral("walletPackage-") + packages.at(i).productId);
            // Three to a row, filled row by row: index 4 lands in row 4 / 3 = 1, column 4 % 3 = 1.
            grid->addWidget(chip, i / 3, i % 3);
            // Equal stretch gives the used columns equal shares of the width; setting it again for
            // later rows changes nothing.
            grid->setColumnStretch(i % 3, 1);
            m_chips.append(chip);
        }
        l->addLayout(grid);

        m_receive = new StyledText(QString(), kitTextStyle(13, 600, QColor::fromRgba(kWalletBlue)));
        m_receive->setObjectName(QStringLiteral("walletChargeReceive"));
        m_receive->setAlignment(Qt::AlignCenter);
        m_receiveBox = new TintedBox(m_receive, TintedBox::tint(QColor::fromRgba(kWalletBlue), 0.08), 12,
                                     QMargins(12, 10, 12, 10), true);
        // There is no amount to state yet; select fills the text and then reveals the box.
        m_receiveBox->setVisible(false);
        l->addWidget(m_receiveBox);

        auto *note = new QWidget;
        auto *n = new QVBoxLayout(note);
        n->setContentsMargins(0, 0, 0, 0);
        n->setSpacing(4);
        auto *hint = new StyledText(WalletTexts::customAmountHint, kitTextStyle(12, 400, kitSecondaryTextColor()));
        hint->setMaxLines(0);
        n->addWidget(hint);
        auto *web = new TextActionButton(WalletTexts::openWebPanel, AppIcon::named(QStringLiteral("open_in_new")), 32);
        web->setObjectName(QStringLiteral("walletOpenWebPanel"));
        connect(web, &QAbstractButton::clicked, this, [this] { runDetached(openWeb(QPointer<QWidget>(this))); });
        n->addWidget(web, 0, Qt::AlignLeading);
        l->addWidget(new TintedBox(note, QColor::fromRgba(0xFFF1F5F9), 12, QMargins(12, 10, 12, 10), true));

        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        auto *cancel = new TextActionButton(WalletTexts::cancel, std::nullopt, 40);
        cancel->setObjectName(QStringLiteral("walletChargeCancel"));
        connect(cancel, &QAbstractButton::clicked, this, [this] {
            // Closing without a value is how a cancel is told: the waiting chargeFlowOf gets no
            // package and stops. The route is tested because the widget may not sit inside one.
            if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close();
        });
        actions->addWidget(cancel);
        GlassFilledButton::Options proceed;
        proceed.label = WalletTexts::proceed;
        proceed.expand = false;
        proceed.height = 40;
        m_proceed = new GlassFilledButton(proceed);
        m_proceed->setObjectName(QStringLiteral("walletChargeProceed"));
        actions->addWidget(m_proceed);
        l->addLayout(actions);
        // Has to come after m_proceed is created, since it sets the handler on that button.
        updateProceed();
    }

    std::optional<WalletChargePackage> selected() const { return m_selected; }
    GlassFilledButton *proceedButton() const { return m_proceed; }

private:
    // Static, with the dialog passed as a QPointer, because the user may close the dialog while
    // the browser is being opened. A failure is then dropped quietly, as there is no dialog left
    // to show it on.
    static QCoro::Task<void> openWeb(QPointer<QWidget> self) {
        const bool opened = co_await WalletChargeFlow::openWebPanel();
        if (!opened && self)
            showSnackBar(self, WalletTexts::webPanelFailed, QColor::fromRgba(kWalletRed),
                         std::chrono::milliseconds(4000));
    }

    // index must be a valid position in the package list, since at() does not tolerate one out of
    // range. The call to updateProceed at the end is required: the button's handler holds its own
    // copy of the package and would otherwise return the earlier choice.
    void select(int index) {
        m_selected = walletChargePackages().at(index);
        for (int i = 0; i < m_chips.size(); ++i) m_chips.at(i)->setSelectedChip(i == index);
        m_receive->setText(WalletTexts::youReceivePrefix + formatCoinsFromToman(double(m_selected->amountToman)) +
                           WalletTexts::youReceiveSuffix);
        m_receiveBox->setVisible(true);
        updateProceed();
    }

    void updateProceed() {
        if (!m_selected) {
            // An empty handler means the dialog cannot be closed with a package before one is
            // picked.
            m_proceed->setOnTap({});
            return;
        }
        const WalletChargePackage package = *m_selected;
        m_proceed->setOnTap([this, package] {
            // The variant carries the exact type WalletChargePackage, the same one chargeFlowOf
            // names when it opens the dialog; the two must change together.
            if (GlassModalRoute *route = GlassModalRoute::of(this)) route->close(QVariant::fromValue(package));
        });
    }

    QList<PresetChip *> m_chips;
    std::optional<WalletChargePackage> m_selected;
    StyledText *m_receive;
    TintedBox *m_receiveBox;
    GlassFilledButton *m_proceed;
};

// Stacks the children in the middle: the equal stretches above and below share the spare height.
// The gap of 12 follows the last child too, so the group sits slightly above the true centre.
QWidget *walletCentred(const QList<QWidget *> &children, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    for (QWidget *c : children) {
        l->addWidget(c, 0, Qt::AlignHCenter);
        l->addSpacing(12);
    }
    l->addStretch(1);
    return box;
}

} // namespace

// A null container falls back to the application's. If that is null as well, the flow gets a null
// client and nothing is listened to, so the body stays empty. The initialiser of m_flow reads
// m_container, and members are set in declaration order, so m_container must stay declared before
// it.
WalletScreen::WalletScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container),
      m_flow(new WalletChargeFlow(m_container ? AccountWork::ofActive().client(*m_container) : nullptr, this)) {
    setObjectName(QStringLiteral("WalletScreen"));
    QPointer<WalletScreen> self(this);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(WalletTexts::walletTitle);
    auto *refreshButton = new CompactIconButton(AppIcon::named(QStringLiteral("refresh")), WalletTexts::refreshBalance,
                                                22, kitMainTextColor(), [self] {
                                                    if (self) runDetached(self->refresh(), QStringLiteral("wallet"));
                                                });
    refreshButton->setObjectName(QStringLiteral("walletRefresh"));
    bar.actions = {refreshButton};
    // Must come before the listener below, because render puts its widgets into this slot.
    m_bodySlot = wallet_page_frame::build(this, bar);
    // Keeps the button in step with the flow. It may fire while no data page is up, which
    // updateChargeButton handles by returning.
    connect(m_flow, &NotifierBase::changed, this, [this] { updateChargeButton(); });
    if (m_container)
        m_container->listen(
            walletDataProvider, this,
            [self](const AsyncValue<WalletData> &v) {
                if (self) self->render(v);
            },
            true);
}

WalletScreen::~WalletScreen() = default;

// Null while the skeleton or the error view is shown, because the button belongs to the data page.
GlassFilledButton *WalletScreen::chargeButton() const { return m_chargeButton; }

// A member coroutine would keep a bare this across its waits; the static one gets a QPointer that
// turns null when the screen is destroyed.
QCoro::Task<void> WalletScreen::refresh() { return refreshOf(QPointer(this)); }

QCoro::Task<void> WalletScreen::refreshOf(QPointer<WalletScreen> self) {
    if (!self || !self->m_container) co_return;
    // The shared pointer keeps the notifier alive through the await, even if the screen goes away
    // meanwhile. Nothing after the await uses self, so it needs no second test.
    const std::shared_ptr<WalletDataNotifier> notifier = walletDataProvider.notifier(*self->m_container);
    co_await notifier->refresh();
}

void WalletScreen::render(const AsyncValue<WalletData> &value) {
    // A value wins over loading and error. If a refresh fails or is running but the old value is
    // still carried, the page with its balance stays up instead of giving way to the error view or
    // the skeleton.
    if (value.hasValue()) {
        showData(*value.value());
        return;
    }
    if (m_body) {
        // The old body is taken out and hidden now because deleteLater acts on a later turn of the
        // event loop; until then it would show beside the new one. Deferring also matters when a
        // button inside that body led here, as its click handler may still be running.
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // The old page still exists until its deferred deletion, so these are cleared by hand. A null
    // m_balanceCard makes showData build a new page, and the other two make rebuildHistory and
    // updateChargeButton return early.
    m_balanceCard = nullptr;
    m_history = nullptr;
    m_chargeButton = nullptr;
    QPointer<WalletScreen> self(this);
    if (value.hasError()) {
        auto *icon = new IconView(AppIcon::named(QStringLiteral("error_outline")), 48, QColor::fromRgba(kWalletRed));
        KitAccessibility::setDecorative(icon);
        auto *message =
            new StyledText(userFacingErrorMessage(value.error()), kitTextStyle(14, 500, kitMainTextColor()));
        auto *hint = new StyledText(WalletTexts::connectionError, kitTextStyle(13, 400, kitSecondaryTextColor()));
        auto *retry = new TextActionButton(WalletTexts::retry, std::nullopt, 40);
        retry->setObjectName(QStringLiteral("walletRetry"));
        connect(retry, &QAbstractButton::clicked, this, [self] {
            if (self) runDetached(self->refresh(), QStringLiteral("wallet"));
        });
        m_body = walletCentred({icon, message, hint, retry}, QStringLiteral("walletError"));
        m_shownState = QStringLiteral("error");
    } else {
        m_body = new SkeletonWalletPage();
        m_shownState = QStringLiteral("loading");
    }
    m_bodySlot->addWidget(m_body, 1);
    m_body->show(); // at once, not on the next turn of the event loop
}

void WalletScreen::showData(const WalletData &wallet) {
    m_shownState = QStringLiteral("data");
    // A set balance card means the data page is the current body. It is then kept, which preserves
    // the scroll position, the fee card and the running balance animation; a new page is built
    // just after the skeleton or the error view, or at the start.
    if (m_body && m_balanceCard) {
        // The cast holds because the one non-null value assigned to m_balanceCard is the
        // BalanceCard created further down.
        static_cast<BalanceCard *>(m_balanceCard.data())->setData(wallet);
        rebuildHistory(wallet);
        return;
    }
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    QPointer<WalletScreen> self(this);
    auto *page = new ResponsivePageBody();
    page->setObjectName(QStringLiteral("walletBody"));
    QVBoxLayout *column = page->column();
    column->setSpacing(16);
    auto *card = new BalanceCard(wallet, [self] {
        if (!self) return;
        if (Router *router = Router::of(self)) router->push(QStringLiteral("/settings/wallet/tolan"));
    });
    m_balanceCard = card;
    column->addWidget(card);
    column->addWidget(new PricingCard(m_container));
    GlassFilledButton::Options chargeOptions;
    chargeOptions.label = WalletTexts::chargeWallet;
    chargeOptions.icon = AppIcon::named(QStringLiteral("add_card"));
    chargeOptions.height = 52;
    auto *charge = new GlassFilledButton(chargeOptions);
    charge->setObjectName(QStringLiteral("walletChargeButton"));
    m_chargeButton = charge;
    column->addWidget(charge);
    auto *history = new QWidget;
    history->setObjectName(QStringLiteral("walletHistorySection"));
    // rebuildHistory casts this layout back to QVBoxLayout, so the type here must not change
    // without it.
    new QVBoxLayout(history);
    history->layout()->setContentsMargins(0, 0, 0, 0);
    m_history = history;
    column->addWidget(history);
    column->addStretch(1);
    (new PullToRefresh(page->scrollArea(), this, [self] { return refreshOf(self); }))->setParent(page);
    m_body = page;
    m_bodySlot->addWidget(page, 1);
    page->show(); // at once, not on the next turn of the event loop
    // The new button has no action until this call. It also picks up a charge that was already
    // running when the page was built, so the button starts out in its busy form.
    updateChargeButton();
    rebuildHistory(wallet);
}

// Replaces the whole section instead of comparing rows. The new content goes into one widget, so
// the next call has a single item to remove and the nested header layout needs no clearing of its
// own.
void WalletScreen::rebuildHistory(const WalletData &wallet) {
    if (!m_history) return;
    auto *outer = static_cast<QVBoxLayout *>(m_history->layout());
    while (QLayoutItem *item = outer->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, since the deferred deletion would leave the old rows visible under
            // the new ones for a moment.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto *section = new QWidget;
    auto *l = new QVBoxLayout(section);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new StyledText(WalletTexts::historyTitle, kitTextStyle(16, 700, kitMainTextColor())), 1);
    // Either sign of history is enough: with no items loaded but a total of 12, the link still
    // appears.
    if (!wallet.items.isEmpty() || wallet.total > 0) {
        auto *all = new TextActionButton(WalletTexts::viewAllTransactions, std::nullopt, 36);
        all->setObjectName(QStringLiteral("walletViewAll"));
        QPointer<WalletScreen> self(this);
        connect(all, &QAbstractButton::clicked, this, [self] {
            if (!self) return;
            if (Router *router = Router::of(self)) router->push(QStringLiteral("/settings/wallet/transactions"));
        });
        header->addWidget(all);
    }
    l->addLayout(header);
    if (wallet.total >= 1) {
        auto *count =
            new StyledText(formatPersianInt(wallet.total) + QStringLiteral(" ") + WalletTexts::transactionWord,
                           kitTextStyle(12, 400, kitSecondaryTextColor()));
        count->setObjectName(QStringLiteral("walletTxCount"));
        l->addWidget(count);
    }
    if (wallet.items.isEmpty()) {
        auto *empty = new StyledText(WalletTexts::noTransactions, kitTextStyle(14, 400, kitSecondaryTextColor()));
        empty->setObjectName(QStringLiteral("walletNoTransactions"));
        empty->setAlignment(Qt::AlignCenter);
        l->addWidget(empty);
    }
    // mid returns at most kFirstPageSize entries and a shorter list whole, so no length check is
    // needed. Older entries are reached through the link in the header.
    for (const WalletTx &tx : wallet.items.mid(0, WalletDataNotifier::kFirstPageSize))
        l->addWidget(new WalletTxRow(tx, WalletTxRow::Look::card));
    outer->addWidget(section);
    section->show();
}

// Derives label, busy mark and action from the flow's state, so calling it again does no harm. It
// runs when the flow changes and when a new page is built.
void WalletScreen::updateChargeButton() {
    if (!m_chargeButton) return;
    const bool busy = m_flow->state().busy;
    m_chargeButton->setLabel(busy ? WalletTexts::chargeBusy : WalletTexts::chargeWallet);
    KitAccessibility::setBusy(m_chargeButton, busy);
    QPointer<WalletScreen> self(this);
    // While busy the handler is empty, so a second tap starts no second charge. The explicit
    // std::function gives the two branches of the conditional a common type.
    m_chargeButton->setOnTap(busy ? std::function<void()>() : [self] {
        if (self) runDetached(self->startCharge(), QStringLiteral("wallet charge"));
    });
}

QCoro::Task<void> WalletScreen::startCharge() { return chargeFlowOf(QPointer(this)); }

QCoro::Task<void> WalletScreen::chargeFlowOf(QPointer<WalletScreen> self) {
    // Tested here as well as on the button, because startCharge can be called directly.
    if (!self || self->m_flow->state().busy) co_return;
    GlassDialogOptions options;
    options.maxWidth = 360;
    // Waits for as long as the dialog is open. The result is empty when it closes without a
    // package.
    const std::optional<WalletChargePackage> package =
        co_await showGlassDialog<WalletChargePackage>(self, new ChargeAmountDialog(), options);
    // The screen may have been destroyed while the dialog was open, so self is tested before
    // m_flow is reached through it; a cancelled dialog ends here without a message.
    if (!self || !package) co_return;
    const WalletChargeFlow::Result result = co_await self->m_flow->charge(*package);
    // Opening the payment takes time too, and the snack bars below need a live screen to attach
    // to.
    if (!self) co_return;
    // The dialog has closed: every outcome is told, the opened payment page too.
    if (result == WalletChargeFlow::Result::opened)
        showSnackBar(self, WalletTexts::paymentPageOpened);
    else if (result == WalletChargeFlow::Result::failed)
        showSnackBar(self, WalletTexts::chargeFailed, QColor::fromRgba(kWalletRed), std::chrono::milliseconds(4000));
    else if (result == WalletChargeFlow::Result::browserRefused)
        showSnackBar(self, WalletTexts::paymentPageFailed, QColor::fromRgba(kWalletRed),
                     std::chrono::milliseconds(4000));
}
