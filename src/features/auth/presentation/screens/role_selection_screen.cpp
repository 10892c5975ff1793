/*
 * Lets the user pick one of two roles, stores the choice and opens the next step. A click on a
 * card runs choose(), which keeps one card checked and arms the confirm button; confirm() then
 * starts the write and the navigation. Going back looks up the pending registration to find the
 * right page. Both waits on storage run in static coroutines that take a QPointer, since the page
 * may be destroyed before the storage answers.
 */
#include "features/auth/presentation/screens/role_selection_screen.h"

#include "core/async/detached.h"
#include "core/auth/auth_session.h"
#include "core/auth/registration_session.h"
#include "core/storage/app_secret_storage.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/auth_page_frame.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

// A tappable card for one role: tinted with a primary border and a check mark when selected.
class RoleCard : public TapButton {
    Q_OBJECT
public:
    RoleCard(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr)
        : TapButton(parent) {
        setCheckable(true);
        KitAccessibility::setSelectable(this);
        setAccessibleName(title + QStringLiteral("، ") + subtitle);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(14);
        m_icon = new IconView(AppIcon::named(icon), 26);
        // The glyph is 26 px, but the widget is 48 px because paintEvent() uses its geometry as
        // the tile behind the icon.
        m_icon->setFixedSize(48, 48);
        row->addWidget(m_icon);
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        TextStyle titleStyle;
        titleStyle.fontSize = 16;
        titleStyle.weight = 700;
        column->addWidget(new StyledText(title, titleStyle));
        TextStyle subStyle;
        subStyle.fontSize = 13;
        subStyle.color = QColor(0xFF6B7280);
        auto *sub = new StyledText(subtitle, subStyle);
        sub->setMaxLines(2);
        sub->setElide(true);
        column->addWidget(sub);
        row->addLayout(column, 1);
        m_check = new IconView(AppIcon::named(QStringLiteral("check_circle")), 22, QColor(AppPalette::primary));
        row->addWidget(m_check);
        // Reacts to toggled and not to clicked, so a change made by setChecked() in choose()
        // updates the icon and the check mark too.
        connect(this, &QAbstractButton::toggled, this, [this](bool) { refresh(); });
        refresh();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        QPainterPath path;
        // The inset of 1 px leaves room for the 2 px border of the selected state, whose stroke
        // reaches 1 px to each side of the path.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
        QColor fill = on ? QColor(AppPalette::primary) : QColor(Qt::white);
        if (on) fill.setAlphaF(0.08);
        // White goes down first because the selected fill is only 8 % opaque; without it the page
        // background would show through the card.
        p.fillPath(path, Qt::white);
        p.fillPath(path, fill);
        QColor border = on ? QColor(AppPalette::primary) : QColor(0, 0, 0, 40);
        p.setPen(QPen(border, on ? 2 : 1));
        p.drawPath(path);
        // The icon tile.
        const QRectF tile = m_icon->geometry();
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 12, 12);
        QColor tileFill(AppPalette::primary);
        // Has to agree with refresh(): a selected card has a solid tile under a white icon, an
        // unselected one a 10 % tint under an icon in the primary colour.
        if (!on) tileFill.setAlphaF(0.10);
        p.fillPath(tilePath, tileFill);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), 18);
    }

private:
    // The icon colour and the check mark belong to child widgets, while fill, border and tile are
    // painted by the card, so update() is needed as well.
    void refresh() {
        m_icon->setColor(isChecked() ? QColor(Qt::white) : QColor(AppPalette::primary));
        m_check->setVisible(isChecked());
        update();
    }
    IconView *m_icon;
    IconView *m_check;
};

RoleSelectionScreen::RoleSelectionScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RoleSelectionScreen"));
    QPointer<RoleSelectionScreen> self(this);
    auto *back = new AppBackButton({.color = std::nullopt, .onPressed = [self] {
                                        if (self) self->goBack();
                                    }});
    back->setToolTip(AuthTexts::backToPrevious);
    auto *bar = authAppBar(AuthTexts::roleTitle, back);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(14);
    layout->addSpacing(12);
    layout->addWidget(authSubtitle(AuthTexts::roleLead));
    m_seller = new RoleCard(QStringLiteral("storefront"), AuthTexts::sellerTitle, AuthTexts::sellerSubtitle);
    m_seller->setObjectName(QStringLiteral("sellerRoleCard"));
    m_buyer = new RoleCard(QStringLiteral("person"), AuthTexts::buyerTitle, AuthTexts::buyerSubtitle);
    m_buyer->setObjectName(QStringLiteral("buyerRoleCard"));
    connect(m_seller, &QAbstractButton::clicked, this, [this] { choose(UserRole::seller); });
    connect(m_buyer, &QAbstractButton::clicked, this, [this] { choose(UserRole::buyer); });
    layout->addWidget(m_seller);
    layout->addWidget(m_buyer);
    layout->addSpacing(8);
    // Created without an action and disabled; choose() supplies the action and enables it, so
    // there is nothing to confirm before a role is chosen.
    m_confirm = authButton(AuthTexts::confirmAndContinue, {});
    m_confirm->setObjectName(QStringLiteral("confirmRoleButton"));
    m_confirm->setEnabled(false);
    layout->addWidget(m_confirm);
    layout->addStretch();
    installAuthPage(this, column, bar);
}

// May be called again to change the choice. Both cards are set explicitly, as they share no button
// group; this also checks the selected card again if clicking it had switched it off.
void RoleSelectionScreen::choose(UserRole role) {
    m_chosen = role;
    m_seller->setChecked(role == UserRole::seller);
    m_buyer->setChecked(role == UserRole::buyer);
    QPointer<RoleSelectionScreen> self(this);
    m_confirm->setOnPressed([self] {
        if (self) self->confirm();
    });
    m_confirm->setEnabled(true);
}

void RoleSelectionScreen::confirm() {
    // confirm() is public and can be called without the button, so it checks for a choice itself.
    if (!m_chosen) return;
    const QString role = *m_chosen == UserRole::seller ? QStringLiteral("seller") : QStringLiteral("buyer");
    runDetached(store(QPointer<RoleSelectionScreen>(this), role), QStringLiteral("role selection"));
}

// The arguments are taken by value, so the coroutine keeps its own copies after confirm() has
// returned. Navigation follows the finished write: if the write throws, the page stays where it
// is.
QCoro::Task<void> RoleSelectionScreen::store(QPointer<RoleSelectionScreen> self, QString role) {
    co_await kAppSecureStorage().write(AuthSession::userRoleKey, role);
    if (!self) co_return;
    if (Router *router = Router::of(self)) router->push(QStringLiteral("/profile-setup"), role);
}

void RoleSelectionScreen::goBack() {
    runDetached(leave(QPointer<RoleSelectionScreen>(this)), QStringLiteral("role back"));
}

// Chooses between three targets. Without a valid pending token it is the login in sign-up mode;
// with a token and a phone it is the code page for that phone; with a token but no phone it is the
// plain login.
QCoro::Task<void> RoleSelectionScreen::leave(QPointer<RoleSelectionScreen> self) {
    const AppSecretStorage storage = kAppSecureStorage();
    const bool pending = co_await RegistrationSession::hasValidPendingToken(storage);
    QString target = QStringLiteral("/login?signup=1");
    if (pending) {
        const std::optional<QString> stored = co_await RegistrationSession::pendingPhone(storage);
        const QString phone = stored.value_or(QString());
        // The phone is percent-encoded because a plus sign in a query may be read as a space:
        // "+98" becomes "%2B98".
        target = phone.isEmpty() ? QStringLiteral("/login")
                                 : QStringLiteral("/otp?phone=") + QString::fromLatin1(QUrl::toPercentEncoding(phone));
    }
    // Both storage reads above suspend, so the page may be gone by now.
    if (!self) co_return;
    if (Router *router = Router::of(self)) router->go(target);
}

#include "role_selection_screen.moc"
