/*
 * Shows the messengers a user can link to the service's bots, and runs the sheet that links one of
 * them by a code or by a typed id. The page draws itself from two providers, the messenger
 * directory and the linked accounts, and rebuilds its body when either changes. Tapping an
 * available, unlinked card opens a sheet with its own link session; the sheet sends taps to that
 * session and redraws from its state. When the sheet closes or an unlink succeeds, the accounts
 * provider is invalidated, which brings the cards up to date. The network flows run detached, so
 * they hold weak or shared pointers and check the widget again after waiting.
 */
#include "features/settings/presentation/screens/bot_connection_screen.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/utils/number_format.h"
#include "core/validation/text_input_formatters.h"
#include "features/settings/domain/messenger_presentation.h"
#include "features/settings/presentation/providers/bot_providers.h"
#include "features/settings/presentation/widgets/messenger_avatar.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/app_utility_actions.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/strings.h"
#include "shared/widgets/styled_text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QStackedLayout>

namespace {

// The top byte is the alpha that QColor::fromRgba reads. A colour added without the leading FF
// would draw fully transparent, except through alpha(), which replaces that byte.
constexpr QRgb kBotConnectionNavy = 0xFF0047AB;
constexpr QRgb kGrey = 0xFFADB5BD;
constexpr QRgb kGreen = 0xFF22C55E;
constexpr QRgb kRed = 0xFFE74C3C;
const QString kConnectionError = QStringLiteral("خطا در اتصال به اینترنت");

// An entry without a label is shown under its id, so the card, the sheet's title and the buttons
// still have a name.
QString labelOf(const MessengerDirectoryEntry &entry) { return entry.label.isEmpty() ? entry.id : entry.label; }

// Takes the look that belongs to the id, then overwrites its name with the directory's label, so
// the texts on this page follow the directory.
MessengerPresentation botConnectionLookOf(const MessengerDirectoryEntry &entry) {
    MessengerPresentation p = MessengerPresentation::forId(entry.id);
    p.name = labelOf(entry);
    return p;
}

// Replaces the colour's own alpha rather than multiplying it: an opaque colour with 0.12 becomes
// 12 % opaque.
QColor alpha(QRgb color, qreal a) {
    QColor c = QColor::fromRgba(color);
    c.setAlphaF(a);
    return c;
}

StyledText *pill(const QString &text, QRgb color) {
    auto *label = new StyledText(text, kitTextStyle(11, 600, QColor::fromRgba(color)));
    label->setObjectName(QStringLiteral("botPill"));
    label->setContentsMargins(8, 2, 8, 2);
    // HexArgb writes the colour as #AARRGGBB, which style sheets accept. The default name() form
    // drops the alpha and would paint a solid background behind text of the same colour.
    label->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;")
                             .arg(alpha(color, 0.12).name(QColor::HexArgb), alpha(color, 0.35).name(QColor::HexArgb)));
    return label;
}

// The button comes back without a parent; the layout it is added to gives it one. onTap is stored
// and may run much later, so callers capture a QPointer and copies, not references to locals.
GlassFilledButton *button(const QString &label, const QString &icon, QColor color, const QString &name,
                          std::function<void()> onTap, qreal height = 44) {
    GlassFilledButton::Options o;
    o.label = label;
    o.icon = AppIcon::named(icon);
    o.color = color;
    o.height = height;
    o.onTap = std::move(onTap);
    auto *b = new GlassFilledButton(std::move(o));
    b->setObjectName(name);
    return b;
}

// The success panel of both tabs: a green check above a title and a line of text. Like button(),
// it is returned without a parent for the caller to place.
QWidget *donePanel(const QString &title, const QString &text, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    l->addWidget(new IconView(AppIcon::named(QStringLiteral("check_circle")), 56, QColor::fromRgba(kGreen)), 0,
                 Qt::AlignHCenter);
    auto *t = new StyledText(title, kitTextStyle(15, 700, kitMainTextColor()));
    t->setAlignment(Qt::AlignHCenter);
    l->addWidget(t);
    auto *s = new StyledText(text, kitTextStyle(12, 400, kitSecondaryTextColor()));
    s->setAlignment(Qt::AlignHCenter);
    l->addWidget(s);
    return box;
}

// Both arguments are taken by value because the coroutine outlives the tap that started it. The
// shared session stays alive during the request even if the sheet is closed meanwhile, and the
// QPointer tells afterwards whether there is still a sheet to show the error on. Success needs
// nothing here, as the tab is redrawn from the session's changed signal.
QCoro::Task<void> startCodeFlow(QPointer<QWidget> sheet, std::shared_ptr<BotLinkSession> session) {
    const bool ok = co_await session->startCode();
    if (!ok && sheet) showSnackBar(sheet, kConnectionError);
}

// The result is not looked at here; the id tab learns it from idSaved and savingId in the
// session's state. The id is a copy of the text at the moment of the tap, so later typing does not
// alter the request.
QCoro::Task<void> saveIdFlow(std::shared_ptr<BotLinkSession> session, QString id) { co_await session->saveId(id); }

} // namespace

// Builds the parts that stay for the sheet's lifetime: the head, the tab bar, the two pages and
// the id field. What depends on the session's state is put into the two slots by render(), which
// replaces it on every change.
BotLinkSheet::BotLinkSheet(std::shared_ptr<BotLinkSession> session, MessengerDirectoryEntry entry, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_entry(std::move(entry)) {
    setObjectName(QStringLiteral("botLinkSheet"));
    // Reads the member, not the parameter: entry and session were moved from in the initialiser
    // list.
    const MessengerPresentation look = botConnectionLookOf(m_entry);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(new MessengerAvatar(look, 26, 28));
    auto *titles = new QVBoxLayout;
    titles->addWidget(new StyledText(S::botLinkTitle(look.name), kitTextStyle(14, 700, kitMainTextColor())));
    titles->addWidget(
        new StyledText(m_entry.botUsername.isEmpty() ? look.name : QStringLiteral("@") + m_entry.botUsername,
                       kitTextStyle(12, 400, kitSecondaryTextColor())));
    head->addLayout(titles, 1);
    column->addLayout(head);
    QPointer<BotLinkSheet> self(this);
    // A tap only tells the session which tab was chosen. The visible page follows when the session
    // reports a change and render() copies selectedTab to both the bar and the stack, so the two
    // cannot drift apart.
    m_tabs =
        new GlassSegmentTabBar({QStringLiteral("اتصال با کد"), QStringLiteral("وارد کردن شناسه")}, 0, [self](int i) {
            if (self) self->m_session->selectTab(i);
        });
    m_tabs->setObjectName(QStringLiteral("botLinkTabs"));
    column->addWidget(m_tabs);
    auto *pages = new QWidget;
    m_stack = new QStackedLayout(pages);
    auto *code = new QWidget;
    code->setObjectName(QStringLiteral("otp"));
    m_codeSlot = new QVBoxLayout(code);
    m_codeSlot->setContentsMargins(0, 0, 0, 0);
    auto *id = new QWidget;
    id->setObjectName(QStringLiteral("id"));
    m_idSlot = new QVBoxLayout(id);
    m_idSlot->setContentsMargins(0, 0, 0, 0);

    // The id tab's field lives as long as the sheet.
    const QString idLabel = QStringLiteral("شناسه ") + look.name;
    auto *banner = new GlassInfoBanner(
        idLabel + QStringLiteral(" خود را وارد کنید. ") +
            (m_entry.id == QLatin1String("bale")
                 ? QStringLiteral("شناسه عددی منحصربه‌فرد حساب بله شما.")
                 : QStringLiteral("شناسه حساب کاربری شما در ") + look.name + QStringLiteral(".")),
        AppIcon::named(QStringLiteral("info_outline")), QColor::fromRgba(0xFFFF8F00));
    m_idSlot->addWidget(banner);
    AppTextField::Options field;
    field.labelText = idLabel;
    field.hintText = m_entry.idHint;
    field.keyboardType = Qt::ImhDigitsOnly;
    // Keeps the id reading from left to right although the labels around it are Persian.
    field.textDirection = Qt::LeftToRight;
    field.inputFormatters = {std::make_shared<PersianDigitInputFormatter>()};
    field.digitDisplay = DigitDisplay::persian;
    field.prefixIcon = new MessengerAvatar(look, 0, 16);
    m_idField = new AppTextField(std::move(field));
    m_idField->setObjectName(QStringLiteral("botIdField"));
    m_idSlot->addWidget(m_idField);
    if (m_entry.id == QLatin1String("bale")) {
        auto *help = new StyledText(
            m_entry.botUsername.isEmpty()
                ? QStringLiteral("برای یافتن شناسه: ربات را در بله باز کنید و /status بزنید.")
                : QStringLiteral("برای یافتن شناسه: ربات @userinfobot را در بله باز کنید و /start بزنید، یا @") +
                      m_entry.botUsername + QStringLiteral(" را باز کنید و /status بزنید."),
            kitTextStyle(11, 400, kitSecondaryTextColor()));
        m_idSlot->addWidget(help);
    }
    // The order sets the stack's indexes, code 0 and id 1. It must match the order of the tab
    // labels above, since the same selectedTab drives both.
    m_stack->addWidget(code);
    m_stack->addWidget(id);
    column->addWidget(pages);
    // The sheet is the connection's context object, so Qt drops the connection with it. That
    // matters because a running flow can keep the session alive, and emitting, after the sheet is
    // gone.
    connect(m_session.get(), &NotifierBase::changed, this, [self] {
        if (self) self->render();
    });
    // The signal reports only later changes, so the first state has to be drawn by hand.
    render();
}

// Closes the session explicitly because releasing m_session may not destroy it: a detached
// startCodeFlow or saveIdFlow can still hold a reference.
BotLinkSheet::~BotLinkSheet() { m_session->close(); }

// Copies the session's state to the widgets and rebuilds the changing part of both tabs, the
// hidden one too, so switching tabs shows current content.
void BotLinkSheet::render() {
    const BotLinkState &s = m_session->state();
    m_tabs->setSelectedIndex(s.selectedTab);
    m_stack->setCurrentIndex(s.selectedTab);
    renderCodeTab();
    renderIdTab();
}

// Throws the old body away and builds a new one for the current state, so nothing may be kept in
// its widgets between two changes. Whatever has to survive, such as the loading mark or the code,
// comes from the session's state.
void BotLinkSheet::renderCodeTab() {
    const BotLinkState s = m_session->state();
    const MessengerPresentation look = botConnectionLookOf(m_entry);
    const QColor color = QColor::fromRgba(look.color);
    if (m_codeBody) {
        m_codeSlot->removeWidget(m_codeBody);
        // Deletion is deferred because a change can arrive while a button inside the old body is
        // still running its tap handler; deleting it at once would destroy the button under its
        // own call.
        m_codeBody->deleteLater();
    }
    QPointer<BotLinkSheet> self(this);
    const auto start = [self] {
        if (self) runDetached(startCodeFlow(QPointer<QWidget>(self), self->m_session), QStringLiteral("bot code"));
    };
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    // The order of the cases matters: linked is tested first, so the success panel wins even if
    // the state still carries a code. Without a link and without a code the tab offers to fetch
    // one; otherwise it shows the code.
    if (s.linked) {
        l->addWidget(donePanel(QStringLiteral("اتصال موفق!"),
                               QStringLiteral("اعلان‌ها به ") + look.name +
                                   QStringLiteral(" ارسال می‌شوند."),
                               QStringLiteral("botLinked")));
    } else if (!s.linkStart) {
        auto *hint =
            new StyledText(m_entry.botUsername.isEmpty()
                               ? QStringLiteral("ابتدا کد اتصال دریافت کنید، سپس آن را برای ربات تسارو ارسال کنید.")
                               : QStringLiteral("ابتدا کد اتصال دریافت کنید، سپس آن را برای ربات @") +
                                     m_entry.botUsername + QStringLiteral(" ارسال کنید."),
                           kitTextStyle(12, 400, kitMainTextColor()));
        hint->setAlignment(Qt::AlignHCenter);
        l->addWidget(new GlassCard(hint, QMargins(14, 12, 14, 12), 16, alpha(look.color, 0.06)));
        GlassFilledButton *get = button(QStringLiteral("دریافت کد اتصال"), QStringLiteral("key"), color,
                                        QStringLiteral("botGetCode"), start);
        // The button is new on each rebuild, so the running request must be marked on it again.
        get->setLoading(s.starting);
        l->addWidget(get);
    } else {
        const QString code = s.linkStart->code;
        auto *codeRow = new QWidget;
        auto *r = new QHBoxLayout(codeRow);
        r->addStretch(1);
        TextStyle codeStyle = kitTextStyle(22, 700, QColor::fromRgba(kBotConnectionNavy));
        codeStyle.letterSpacing = 8;
        auto *codeText = new StyledText(code, codeStyle);
        codeText->setObjectName(QStringLiteral("botCode"));
        codeText->setTextDirection(Qt::LeftToRight);
        r->addWidget(codeText);
        r->addWidget(
            new IconView(AppIcon::named(QStringLiteral("content_copy")), 20, QColor::fromRgba(kBotConnectionNavy)));
        r->addStretch(1);
        // The tap handler holds its own copy of the code, since the state it came from is a local
        // of this call and is gone by the time of the tap.
        auto *codeCard =
            new GlassCard(codeRow, QMargins(12, 10, 12, 10), 16, alpha(kBotConnectionNavy, 0.08), [self, code] {
                if (!self) return;
                QApplication::clipboard()->setText(code);
                showSnackBar(self, QStringLiteral("کد کپی شد"), QColor::fromRgba(0xFF323232),
                             std::chrono::milliseconds(1000));
            });
        codeCard->setObjectName(QStringLiteral("botCodeCard"));
        codeCard->setAccessibleName(code);
        l->addWidget(codeCard);
        // With 31 seconds left the line has the secondary colour, at 30 it turns red, and at 0 it
        // stays red but says that the code has expired. The button for a new code appears at that
        // same point, while the old code remains above it.
        const bool expired = s.secondsLeft <= 0;
        auto *expiry = new StyledText(
            expired ? QStringLiteral("کد منقضی شد — دوباره دریافت کنید")
                    : QStringLiteral("انقضا: ") + formatPersianInt(s.secondsLeft) + QStringLiteral(" ثانیه"),
            kitTextStyle(11, 500, s.secondsLeft <= 30 ? QColor::fromRgba(kRed) : kitSecondaryTextColor()));
        expiry->setObjectName(QStringLiteral("botExpiry"));
        expiry->setAlignment(Qt::AlignHCenter);
        l->addWidget(expiry);
        // The name that came with the code goes before the directory's, which serves as the
        // fallback for the button that opens the bot.
        const QString bot = s.linkStart->botUsername.isEmpty() ? m_entry.botUsername : s.linkStart->botUsername;
        auto *instruction = new StyledText(s.linkStart->botUsername.isEmpty()
                                               ? QStringLiteral("این کد را برای ربات تسارو ارسال کنید")
                                               : QStringLiteral("این کد را برای @") + s.linkStart->botUsername +
                                                     QStringLiteral(" ارسال کنید"),
                                           kitTextStyle(12, 400, kitMainTextColor()));
        instruction->setAlignment(Qt::AlignHCenter);
        l->addWidget(instruction);
        if (expired) {
            GlassFilledButton *again = button(QStringLiteral("دریافت کد جدید"), QStringLiteral("refresh"), color,
                                              QStringLiteral("botNewCode"), start);
            again->setLoading(s.starting);
            l->addWidget(again);
        }
        // Opening the bot needs both a link base and a bot name; if either is empty there is no
        // button and the user sends the code by hand.
        if (!m_entry.deepLinkBase.isEmpty() && !bot.isEmpty()) {
            const QString base = m_entry.deepLinkBase;
            l->addWidget(button(S::botOpenInMessenger(look.name), look.icon, color, QStringLiteral("botOpen"),
                                [self, base, bot] {
                                    if (self) runDetached(openBotLink(QPointer<QWidget>(self), base, bot));
                                }));
        }
    }
    m_codeBody = box;
    m_codeSlot->addWidget(box);
}

// Replaces only what stands below the field, either the save button or the success panel. The
// field itself is left alone, so typed text survives the redraws that changes on the code tab also
// cause.
void BotLinkSheet::renderIdTab() {
    const BotLinkState s = m_session->state();
    if (m_idBody) {
        m_idSlot->removeWidget(m_idBody);
        m_idBody->deleteLater();
    }
    QPointer<BotLinkSheet> self(this);
    if (s.idSaved) {
        m_idBody = donePanel(QStringLiteral("شناسه ذخیره شد"),
                             QStringLiteral("اتصال برقرار می‌شود…"), QStringLiteral("botIdSaved"));
    } else {
        GlassFilledButton *save =
            button(QStringLiteral("ذخیره شناسه"), QStringLiteral("save"),
                   QColor::fromRgba(botConnectionLookOf(m_entry).color), QStringLiteral("botSaveId"), [self] {
                       // The field is read at the tap, not when the button is built, so what is
                       // sent is the text the user sees then.
                       if (self)
                           runDetached(saveIdFlow(self->m_session, self->m_idField->text()), QStringLiteral("bot id"));
                   });
        save->setLoading(s.savingId);
        m_idBody = save;
    }
    m_idSlot->addWidget(m_idBody);
}

// Uses the application's container when none is passed. The screen then listens to both providers
// and draws the first state itself.
BotConnectionScreen::BotConnectionScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("BotConnectionScreen"));
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(QStringLiteral("اتصال ربات‌ها"));
    m_page = AppBarPage(this, std::move(bar));
    // With no container at all the page stays a bare app bar. Going on would dereference null in
    // listen() and in render().
    if (!m_container) return;
    QPointer<BotConnectionScreen> self(this);
    // The value passed to the listener is ignored: the body depends on both providers, so render()
    // reads the two together whichever one changed.
    m_container->listen(
        botDirectoryProvider, this,
        [self](const AsyncValue<QList<MessengerDirectoryEntry>> &) {
            if (self) self->render();
        },
        false);
    m_container->listen(
        botAccountsProvider, this,
        [self](const AsyncValue<QList<BotAccount>> &) {
            if (self) self->render();
        },
        false);
    render();
}

// Picks one body in a fixed order: the directory's loading and error states first, then those of
// the accounts, and the list only when both have values. The accounts are useless without the
// directory, so a directory error is shown even while the accounts are loading.
void BotConnectionScreen::render() {
    const AsyncValue<QList<MessengerDirectoryEntry>> directory = m_container->read(botDirectoryProvider);
    const AsyncValue<QList<BotAccount>> accounts = m_container->read(botAccountsProvider);
    QWidget *body = nullptr;
    QPointer<BotConnectionScreen> self(this);
    // Builds the error body around a retry given by the caller, so each failure reloads only what
    // it needs. The retry runs on the container of the page, if that still exists at the tap.
    const auto errorView = [self](std::function<void(ProviderContainer &)> retry) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("botError"));
        auto *l = new QVBoxLayout(box);
        l->addStretch(1);
        l->addWidget(new IconView(AppIcon::named(QStringLiteral("cloud_off")), 56, QColor::fromRgba(kGrey)), 0,
                     Qt::AlignHCenter);
        auto *text = new StyledText(kConnectionError, kitTextStyle(14, 500, kitMainTextColor()));
        text->setAlignment(Qt::AlignHCenter);
        l->addWidget(text);
        l->addWidget(button(QStringLiteral("تلاش مجدد"), QStringLiteral("refresh"),
                            QColor::fromRgba(kBotConnectionNavy), QStringLiteral("botRetry"), [self, retry] {
                                if (self) retry(*self->m_container);
                            }));
        l->addStretch(1);
        return new ResponsiveContent(box, PageWidth::standard);
    };
    // A state with neither value nor error counts as loading too. The branches below rely on this:
    // once loading and error are ruled out, a value must be there, so value() can be dereferenced.
    const bool directoryLoading = directory.isLoading() || (!directory.hasValue() && !directory.hasError());
    const bool accountsLoading = accounts.isLoading() || (!accounts.hasValue() && !accounts.hasError());
    if (directoryLoading) {
        body = new SkeletonCardList(3, 100);
        // An empty directory is treated as a failure, because a list without messengers would
        // leave the user nothing to do but retry.
        m_shown = QStringLiteral("loading");
    } else if (directory.hasError() || directory.value()->isEmpty()) {
        // Reloads both, so that the cards are built from a fresh directory and fresh accounts
        // together.
        body = errorView([](ProviderContainer &c) {
            c.invalidate(botDirectoryProvider);
            c.invalidate(botAccountsProvider);
        });
        m_shown = QStringLiteral("error");
    } else if (accountsLoading) {
        body = new SkeletonCardList(3, 100);
        m_shown = QStringLiteral("loading");
    } else if (accounts.hasError()) {
        // The directory has already loaded here, so only the accounts are fetched again.
        body = errorView([](ProviderContainer &c) { c.invalidate(botAccountsProvider); });
        m_shown = QStringLiteral("error");
    } else {
        auto *column = new QWidget;
        auto *c = new QVBoxLayout(column);
        c->setContentsMargins(0, 20, 0, 20);
        c->setSpacing(12);
        c->addWidget(new GlassInfoBanner(QStringLiteral("پس از اتصال، اعلان‌های اقساط، تراکنش‌ها و پیام‌های "
                                                        "تسارو در "
                                                        "پیام‌رسان انتخابی دریافت "
                                                        "می‌شود."),
                                         AppIcon::named(QStringLiteral("notifications_active")),
                                         QColor::fromRgba(kBotConnectionNavy)));
        for (const MessengerDirectoryEntry &entry : *directory.value())
            c->addWidget(card(entry, botIsLinked(*accounts.value(), entry.id)));
        c->addStretch(1);
        auto *area = new QScrollArea;
        // Lets the column take the width of the scroll area; otherwise it would keep its own size
        // when the window is resized.
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(new ResponsiveContent(column, PageWidth::standard));
        body = area;
        m_shown = QStringLiteral("list");
    }
    m_page.setBody(body);
}

// Builds the card of one messenger. Being unavailable goes before being linked: with enabled false
// and linked true, the card shows the "coming soon" pill and text, has no button or tint, does not
// react to taps and is dimmed.
QWidget *BotConnectionScreen::card(const MessengerDirectoryEntry &entry, bool linked) {
    const MessengerPresentation look = botConnectionLookOf(entry);
    const bool unavailable = entry.comingSoon || !entry.enabled;
    QPointer<BotConnectionScreen> self(this);
    // The handlers keep a copy of the id because entry refers into the directory list, which may
    // be replaced before the tap.
    const QString id = entry.id;
    const auto open = [self, id] {
        if (self) self->openLinkSheet(id);
    };
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(new MessengerAvatar(look, 24, 26));
    auto *texts = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    auto *name = new StyledText(look.name, kitTextStyle(13, 700, kitMainTextColor()));
    name->setObjectName(QStringLiteral("botName"));
    titleRow->addWidget(name);
    if (unavailable)
        titleRow->addWidget(pill(QStringLiteral("به‌زودی"), kGrey));
    else if (linked)
        titleRow->addWidget(pill(QStringLiteral("✓ متصل"), kGreen));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QString second;
    QRgb secondColor = 0xFF6B7280;
    if (unavailable) {
        second = QStringLiteral("به‌زودی در دسترس خواهد بود");
        secondColor = kGrey;
    } else if (linked) {
        second = entry.botUsername.isEmpty() ? QStringLiteral("متصل") : QStringLiteral("@") + entry.botUsername;
        secondColor = kGreen;
    } else {
        second = QStringLiteral("متصل نیست");
    }
    auto *state = new StyledText(second, kitTextStyle(12, 400, QColor::fromRgba(secondColor)));
    state->setObjectName(QStringLiteral("botState"));
    texts->addWidget(state);
    head->addLayout(texts, 1);
    l->addLayout(head);
    if (!unavailable && linked) {
        l->addWidget(button(QStringLiteral("قطع اتصال"), QStringLiteral("link_off"), QColor::fromRgba(kRed),
                            QStringLiteral("botUnlink"), [self, id] {
                                if (self) runDetached(unlinkFlow(self, id), QStringLiteral("bot unlink"));
                            }));
    } else if (!unavailable) {
        l->addWidget(button(QStringLiteral("اتصال"), QStringLiteral("link"), QColor::fromRgba(look.color),
                            QStringLiteral("botLink"), open));
    }
    std::optional<QColor> tint;
    if (linked && !unavailable) tint = alpha(kGreen, 0.05);
    // Only an available, unlinked card opens the sheet when tapped anywhere. A linked one gets an
    // empty handler and leaves its unlink button as the one action.
    auto *out =
        new GlassCard(body, QMargins(16, 14, 16, 14), 20, tint, unavailable || linked ? std::function<void()>() : open);
    out->setObjectName(QStringLiteral("botCard-") + entry.id);
    out->setAccessibleName(look.name);
    if (unavailable) {
        // The effect fades the card with everything inside it as one picture, so the parts need no
        // paler colours of their own. The card takes ownership of the effect.
        auto *dim = new QGraphicsOpacityEffect(out);
        dim->setOpacity(0.55);
        out->setGraphicsEffect(dim);
    }
    return out;
}

// Looks the messenger up again at the tap, so an entry that was removed or switched off since the
// card was drawn opens nothing. Returns null then, and also while the directory has no value;
// otherwise the new sheet.
BotLinkSheet *BotConnectionScreen::openLinkSheet(const QString &messenger) {
    const AsyncValue<QList<MessengerDirectoryEntry>> directory = m_container->read(botDirectoryProvider);
    if (!directory.hasValue()) return nullptr;
    for (const MessengerDirectoryEntry &entry : *directory.value()) {
        if (entry.id != messenger || entry.comingSoon || !entry.enabled) continue;
        // Every opening gets a new session, so a code or a saved id from an earlier sheet does not
        // show up again.
        auto session = std::make_shared<BotLinkSession>(m_container->read(botConnectionApiProvider), entry.id);
        auto *sheet = new BotLinkSheet(session, entry);
        // A QCoro task runs at once up to its first wait, so the sheet has already been given to
        // the overlay when this function returns it.
        runDetached(sheetFlow(QPointer(this), sheet), QStringLiteral("bot link sheet"));
        return sheet;
    }
    return nullptr;
}

// Lives as long as the sheet is open, and the page may go away in that time; hence the QPointer
// instead of this, tested at the start and again after the wait.
QCoro::Task<void> BotConnectionScreen::sheetFlow(QPointer<BotConnectionScreen> self, QWidget *sheet) {
    if (!self) co_return;
    GlassSheetOptions options;
    options.topRadius = 20;
    GlassModalRoute *route = OverlayHost::of(self)->openSheet(sheet, options);
    QPointer<GlassModalRoute> open(route);
    // The cast is unchecked: callers must pass a BotLinkSheet, as openLinkSheet does.
    auto *linkSheet = static_cast<BotLinkSheet *>(sheet);
    // Lets the session close the sheet. The route is the context object, so the connection ends
    // with it, and the isOpen() test ignores a request that comes after the user has already
    // closed the sheet.
    QObject::connect(linkSheet->session(), &BotLinkSession::closeRequested, route, [open] {
        if (open && open->isOpen()) open->close();
    });
    co_await glass_overlay_detail::awaitRoute(open);
    // However the sheet closed, the cards follow the server's state.
    if (self) self->m_container->invalidate(botAccountsProvider);
}

// Unlinks on the server first and touches nothing locally until that has succeeded. The card then
// changes through the accounts listener, not from here.
QCoro::Task<void> BotConnectionScreen::unlinkFlow(QPointer<BotConnectionScreen> self, QString messenger) {
    if (!self) co_return;
    // The local shared pointer keeps the API object alive across the wait, even if the page and
    // its container are gone before the answer comes.
    std::shared_ptr<BotConnectionApi> api = self->m_container->read(botConnectionApiProvider);
    bool done = true;
    try {
        co_await api->disconnect(messenger);
    } catch (...) {
        done = false; // the card stays linked
    }
    // After a failure the accounts are not reloaded, since nothing is known to have changed.
    if (done && self) self->m_container->invalidate(botAccountsProvider);
}
