/*
 * Shows one chat room by turning the state of a ChatConversation into widgets and handing the
 * user's input back to it. The constructor connects the signals, draws once and starts the
 * conversation; after that each change signal runs render(), which swaps the page body when the
 * kind of state changes and otherwise updates the widgets in place. renderList() compares the old
 * and new row keys and reports the difference to the lazy list, which calls buildItem() for the
 * rows it needs. Actions that wait for something run as detached coroutines holding QPointers,
 * since the screen can be destroyed meanwhile. Show, hide, window and app lock changes all end in
 * updateSeen().
 */
#include "features/chat/presentation/screens/chat_detail_screen.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/security/app_lock_provider.h"
#include "features/chat/presentation/chat_view_texts.h"
#include "features/chat/presentation/widgets/chat_input_bar.h"
#include "features/chat/presentation/widgets/chat_message_bubble.h"
#include "features/chat/presentation/widgets/chat_room_tile.h"
#include "features/chat/presentation/widgets/chat_sms_sheet.h"
#include "features/chat/presentation/widgets/lazy_rows_view.h"
#include "shared/navigation/router.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_confirm_dialog.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/glass_perf.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"
#include "shared/widgets/text_action_button.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>

namespace {

constexpr QRgb kLockGreen = 0xFF2E7D32;

// The connection strip: grey while connecting, orange while reconnecting, red offline.
QColor bannerColor(ChatWsStatus status) {
    switch (status) {
    case ChatWsStatus::connecting: return QColor(0x75, 0x75, 0x75);
    case ChatWsStatus::reconnecting: return QColor(0xF5, 0x7C, 0x00);
    case ChatWsStatus::offline: return QColor(0xD3, 0x2F, 0x2F);
    // The switch has no default, so a compiler that checks enum switches can point at a status
    // added later. Connected leaves the switch for the green below.
    case ChatWsStatus::connected: break;
    }
    return QColor(0x2E, 0x7D, 0x32);
}

class Strip : public QWidget {
public:
    using QWidget::QWidget;
    // Written directly by render(), which must call update() afterwards; setting the field alone
    // repaints nothing.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), color);
    }
};

// One half of the SMS strip: an icon and a label.
class StripHalf : public TapButton {
public:
    // The text given to the button itself is not painted, because paintEvent() draws only the
    // focus ring. Qt's accessibility takes a button's name from it, while the words on screen come
    // from the StyledText child.
    StripHalf(const QString &icon, const QString &label, QWidget *parent = nullptr) : TapButton(parent) {
        setText(label);
        // Reachable with Tab, but a click does not take the keyboard focus away from the composer.
        setFocusPolicy(Qt::TabFocus);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(8, 10, 8, 10);
        h->setSpacing(6);
        h->addStretch(1);
        h->addWidget(new IconView(AppIcon::named(icon), 20, kitMainTextColor()));
        h->addWidget(new StyledText(label, kitTextStyle(13, 600, kitMainTextColor())));
        h->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!hasFocus()) return;
        QPainter p(this);
        KitAccessibility::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 10);
    }
};

// Names a row so that renderList() can recognise it in the next state. The local key comes first,
// so a row that has one keeps its name when a server id is added to it. The letters keep the
// number ranges apart: local key 5 gives "L5", server id 5 gives "S5". A local key of 0 counts as
// none. The index is the last resort and changes when rows are inserted above.
QString rowKey(const ChatConversationRow &row, int index) {
    if (row.localKey) return QStringLiteral("L") + QString::number(row.localKey);
    if (row.serverId) return QStringLiteral("S") + QString::number(*row.serverId);
    return QStringLiteral("I") + QString::number(index);
}

} // namespace

// A null container means the application's own one, and that may be null too, so later uses check
// m_container. The signals are connected before start() runs, so that no change it makes goes
// unnoticed.
ChatDetailScreen::ChatDetailScreen(ChatConversationArgs args, ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("ChatDetailScreen"));
    // A child of the screen, so it is destroyed after the destructor's body has run and can still
    // be used there.
    m_conversation = new ChatConversation(m_container, std::move(args), this);
    QPointer<ChatDetailScreen> self(this);

    GlassAppBar::Options bar;
    m_title = GlassAppBar::titleText(m_conversation->state().title());
    m_title->setObjectName(QStringLiteral("chatTitle"));
    bar.title = m_title;
    // Tapping the lock changes nothing; it shows the explanation as a tooltip at once, which
    // otherwise needs the mouse to hover.
    m_lock = new CompactIconButton(
        AppIcon::named(QStringLiteral("lock")), ChatViewTexts::e2eActive, 22, QColor::fromRgba(kLockGreen), [self] {
            if (self && self->m_lock)
                QToolTip::showText(self->m_lock->mapToGlobal(self->m_lock->rect().bottomLeft()),
                                   ChatViewTexts::e2eActive, self->m_lock);
        });
    m_lock->setObjectName(QStringLiteral("chatLock"));
    m_lock->hide();
    bar.actions = {m_lock};
    m_page = AppBarPage(this, std::move(bar));

    connect(m_conversation, &NotifierBase::changed, this, [self] {
        if (self) self->render();
    });
    connect(m_conversation, &ChatConversation::snack, this, [self](const QString &text, int durationMs) {
        if (!self) return;
        SnackBarData notice;
        notice.message = text;
        notice.duration = std::chrono::milliseconds(durationMs);
        OverlayHost::of(self)->showSnackBar(notice);
    });
    connect(m_conversation, &ChatConversation::composerCleared, this, [self] {
        if (self && self->m_input) self->m_input->clear();
    });
    // The scroll waits for the next turn of the event loop, so the code that emitted the signal
    // can finish its work on the rows first. The list is looked up again at that point, because
    // the body may have been replaced.
    connect(m_conversation, &ChatConversation::scrollToEndRequested, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self && self->m_list) self->m_list->scrollToEnd();
        });
    });
    // Goes to the top of the list rather than looking a row up, so it relies on the first unread
    // message being at the start of the loaded rows.
    connect(m_conversation, &ChatConversation::scrollToFirstUnreadRequested, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self && self->m_list) self->m_list->scrollToTop();
        });
    });
    if (m_container) {
        // The new lock state is not taken from the argument: updateSeen() reads it again together
        // with the window's state, so that the answer is worked out in one place.
        m_lockListener = m_container->listen(appLockProvider, this, [self](const AppLockState &) {
            if (self) self->updateSeen();
        });
    }
    // The first body has to exist before start(), whose changes come back through render().
    render();
    runDetached(m_conversation->start(), QStringLiteral("chat conversation"));
}

ChatDetailScreen::~ChatDetailScreen() {
    // Closed first, so that a lock change can no longer reach a screen that is being taken down.
    m_lockListener.close();
    // The last read receipt goes out although the screen is going away.
    m_conversation->close();
}

void ChatDetailScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QWidget *shownIn = window();
    // The screen can be shown in a different window than last time, after being given a new
    // parent. The filter moves along with it; left behind, it would go on reacting to a window
    // that no longer holds the screen.
    if (shownIn != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = shownIn;
        if (shownIn && shownIn != this) shownIn->installEventFilter(this);
    }
    scheduleSeenUpdate();
}

void ChatDetailScreen::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    scheduleSeenUpdate();
}

void ChatDetailScreen::scheduleSeenUpdate() {
    // Once the show, hide or state change is complete.
    QPointer<ChatDetailScreen> self(this);
    // Repeated calls are not merged. Each queued update reads the state at the time it runs, so
    // several in a row come to the same answer.
    QTimer::singleShot(0, this, [self] {
        if (self) self->updateSeen();
    });
}

void ChatDetailScreen::updateSeen() {
    const QWidget *shownIn = window();
    // Without a container there is no lock state to read, and the screen counts as unlocked.
    bool locked = false;
    if (m_container) locked = appLockProvider.notifier(*m_container)->state().locked;
    // Another window in front (another program's, or another of ours) hides the
    // conversation as much as a minimised one.
    const bool seen = isVisible() && shownIn && shownIn->isVisible() && !shownIn->isMinimized() &&
                      shownIn->isActiveWindow() && !locked;
    // Passed on even when the value is the same as before; this screen keeps no copy of the last
    // one.
    m_conversation->setSeen(seen);
}

QString ChatDetailScreen::titleText() const { return m_title->text(); }

QString ChatDetailScreen::statusText() const {
    // isHidden() asks for the strip's own flag. isVisible() would also be false while the screen
    // as a whole is not shown, and the text would then be reported as empty although the strip is
    // due to appear.
    return m_banner && !m_banner->isHidden() && m_bannerText ? m_bannerText->text() : QString();
}

// The pointers behind these getters are QPointers into the page body: null until that body has
// been built, and null again once its widgets are destroyed. Callers have to check them.
QWidget *ChatDetailScreen::newMessagesButton() const { return m_newMessages.data(); }
StyledText *ChatDetailScreen::errorText() const { return m_error.data(); }
LazyRowsView *ChatDetailScreen::messageList() const { return m_list.data(); }
ChatInputBar *ChatDetailScreen::inputBar() const { return m_input.data(); }
QWidget *ChatDetailScreen::identityNotice() const { return m_identity.data(); }

// Brings the whole screen in line with the conversation's state and can be called at any time
// after the constructor has set up the page. A change of kind builds a new body; within the same
// kind the widgets stay, which keeps the text in the composer and the scroll position through the
// many small state changes.
void ChatDetailScreen::render() {
    const ChatConversationState &s = m_conversation->state();
    m_title->setText(s.title());
    m_lock->setVisible(s.legacyKeyHeld);
    // Loading wins over an error: a state with both, such as a new attempt after a failure, shows
    // the progress ring and not the old text.
    const QString shown = s.loading ? QStringLiteral("loading")
                          : s.error ? QStringLiteral("error")
                                    : QStringLiteral("conversation");
    if (shown != m_shown) {
        // The error label belongs to the body about to be replaced. It is set again only in the
        // error branch, so the update further down cannot write to a label of an earlier body.
        m_error = nullptr;
        m_shown = shown;
        if (shown == QLatin1String("loading")) {
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            auto *ring = new ProgressRing(kitMainTextColor(), 32);
            ring->setObjectName(QStringLiteral("chatLoading"));
            KitAccessibility::setBusy(ring, true);
            l->addWidget(ring, 0, Qt::AlignCenter);
            m_page.setBody(box);
        } else if (shown == QLatin1String("error")) {
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            l->setContentsMargins(24, 24, 24, 24);
            m_error = new StyledText(*s.error, kitTextStyle(14, 500, kitMainTextColor()));
            m_error->setObjectName(QStringLiteral("chatError"));
            m_error->setMaxLines(0);
            m_error->setAlignment(Qt::AlignCenter);
            l->addWidget(m_error, 0, Qt::AlignCenter);
            m_page.setBody(box);
        } else {
            m_page.setBody(buildConversation());
            // Left to the next turn of the event loop, because focusComposerOnArrival() gives up
            // when the composer is not visible yet, and the new body has only just been put in.
            QTimer::singleShot(0, this, [this] { focusComposerOnArrival(); });
        }
    } else if (m_error && s.error) {
        // A second failure while the error page is up replaces the text only.
        m_error->setText(*s.error);
    }
    // Everything below uses widgets that buildConversation() creates. In the other two states they
    // may not exist, and the pointers would be null.
    if (m_shown != QLatin1String("conversation")) return;

    const std::optional<QString> status = s.statusText();
    m_banner->setVisible(status.has_value());
    if (status) {
        m_bannerText->setText(*status);
        // The cast holds because m_banner is assigned in one place, buildConversation(), and there
        // it is a Strip.
        static_cast<Strip *>(m_banner.data())->color = bannerColor(s.wsStatus);
        m_banner->update();
    }
    m_identity->setVisible(s.peerIdentityChanged);
    m_input->setState(s.composerEnabled(), s.uploading);
    // While the newer page is on its way the button gives way to the spinner row that renderList()
    // adds at the end, so a second tap cannot ask for the same page.
    m_newMessages->setVisible(s.hasMoreNewer && !s.loadingNewer);
    placeNewMessagesButton();
    renderList();
}

// Builds the conversation body from top to bottom: connection strip, key notice, messages, SMS
// strip, composer. Only the message area stretches. The layouts make the widgets children of the
// returned column, and the members merely point at them. Nothing here reads the state: render()
// must go on to fill in texts, visibility and rows, as it does right after setting the body.
QWidget *ChatDetailScreen::buildConversation() {
    QPointer<ChatDetailScreen> self(this);
    auto *column = new QWidget;
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    auto *banner = new Strip;
    banner->setObjectName(QStringLiteral("chatStatusBanner"));
    auto *bh = new QHBoxLayout(banner);
    bh->setContentsMargins(12, 6, 12, 6);
    bh->setSpacing(8);
    bh->addStretch(1);
    auto *ring = new ProgressRing(Qt::white, 14);
    KitAccessibility::setBusy(ring, true);
    bh->addWidget(ring);
    m_bannerText = new StyledText(QString(), kitTextStyle(12, 600, Qt::white));
    m_bannerText->setObjectName(QStringLiteral("chatStatusText"));
    bh->addWidget(m_bannerText);
    bh->addStretch(1);
    m_banner = banner;
    l->addWidget(banner);

    auto *identity = new QWidget;
    identity->setObjectName(QStringLiteral("chatIdentityNotice"));
    auto *ih = new QHBoxLayout(identity);
    ih->setContentsMargins(16, 8, 16, 8);
    auto *identityText =
        new StyledText(ChatConversation::kIdentityChanged, kitTextStyle(13, 600, QColor::fromRgba(0xFFE74C3C)));
    identityText->setMaxLines(0);
    ih->addWidget(identityText, 1);
    auto *accept = new TextActionButton(ChatViewTexts::acceptNewKey, std::nullopt, 36);
    accept->setObjectName(QStringLiteral("chatAcceptKey"));
    connect(accept, &QAbstractButton::clicked, this, [self] {
        if (self) runDetached(self->m_conversation->acceptPeerIdentity(), QStringLiteral("chat accept key"));
    });
    ih->addWidget(accept);
    m_identity = identity;
    l->addWidget(identity);

    auto *listBox = new QWidget;
    listBox->setObjectName(QStringLiteral("chatListBox"));
    auto *lv = new QVBoxLayout(listBox);
    lv->setContentsMargins(0, 0, 0, 0);
    // The list calls this whenever it needs the widget of a row, which can be long after this
    // method has returned, hence the check that the screen still exists.
    m_list = new LazyRowsView([self](int index) { return self ? self->buildItem(index) : nullptr; });
    m_list->setObjectName(QStringLiteral("chatMessages"));
    m_list->setCacheExtent(GlassPerf::scrollCacheExtent());
    m_list->setEstimatedRowHeight(64);
    m_list->setPadding(QMargins(12, 8, 12, 8));
    // valueChanged also fires when the code scrolls, so a jump to either end can ask for the next
    // page just as the user's own scrolling does.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
        if (self) self->onScroll();
    });
    lv->addWidget(m_list);
    auto *pill = new QWidget;
    auto *ph = new QHBoxLayout(pill);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(6);
    ph->addWidget(new IconView(AppIcon::named(QStringLiteral("keyboard_double_arrow_down")), 18, Qt::white));
    ph->addWidget(new StyledText(ChatViewTexts::newMessages, kitTextStyle(13, 600, Qt::white)));
    // A child of the list box but not part of its layout, so that it floats over the messages. Its
    // place is therefore set by hand in placeNewMessagesButton().
    m_newMessages = new NavyGlassCard(pill, QMargins(14, 8, 14, 8), 20, listBox);
    m_newMessages->setObjectName(QStringLiteral("chatNewMessages"));
    m_newMessages->setOnTap([self] {
        if (self) runDetached(self->m_conversation->loadNewer(), QStringLiteral("chat newer page"));
    });
    m_newMessages->setAccessibleName(ChatViewTexts::newMessages);
    m_newMessages->hide();
    // Reports the box's size changes to eventFilter(), which moves the floating button along; no
    // layout does that.
    listBox->installEventFilter(this);
    m_listBox = listBox;
    l->addWidget(listBox, 1);

    auto *sms = new GlassCard(nullptr, QMargins(), 0);
    sms->setObjectName(QStringLiteral("chatSmsStrip"));
    auto *smsRow = new QWidget;
    auto *sh = new QHBoxLayout(smsRow);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(0);
    auto *smsHalf = new StripHalf(QStringLiteral("sms"), ChatViewTexts::sendSms);
    smsHalf->setObjectName(QStringLiteral("chatSmsOpen"));
    connect(smsHalf, &QAbstractButton::clicked, this, [self] {
        if (self) self->openSmsSheet();
    });
    sh->addWidget(smsHalf, 1);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("color: rgba(15,27,51,40);"));
    sh->addWidget(divider);
    auto *historyHalf = new StripHalf(QStringLiteral("history"), ChatViewTexts::smsHistory);
    historyHalf->setObjectName(QStringLiteral("chatSmsHistory"));
    connect(historyHalf, &QAbstractButton::clicked, this, [self] {
        if (self) self->openSmsHistory();
    });
    sh->addWidget(historyHalf, 1);
    sms->setChild(smsRow);
    l->addWidget(sms);

    // Both callbacks go through the screen's public methods, so the checks made there hold for the
    // bar's controls as well as for other callers.
    m_input = new ChatInputBar(
        [self] {
            if (self) self->send();
        },
        [self] {
            if (self) self->pickImage();
        });
    m_input->editor()->setAccessibleName(ChatViewTexts::composerHint);
    l->addWidget(m_input);
    // A notice (the secure channel's comes as the conversation opens) must not cover the
    // composer and the SMS strip and take the clicks meant for them.
    OverlayHost *overlays = OverlayHost::of(this);
    overlays->keepSnackBarsAbove(sms);
    overlays->keepSnackBarsAbove(m_input);
    // The list just created has no rows. With the old keys left in place renderList() would
    // compare against them and ask the new list to replace rows it never had; with empty keys it
    // sets the full count.
    m_items.clear();
    m_itemKeys.clear();
    m_rows.clear();
    return column;
}

// Lists what is to be shown, spinner rows included, and tells the list only about the part that
// differs. Say the old keys are older, S3, S4 and the new ones S1, S2, S3, S4: nothing matches at
// the front and two match at the back, so one row is removed and two are added at position 0, and
// S3 and S4 stay.
void ChatDetailScreen::renderList() {
    const ChatConversationState &s = m_conversation->state();
    QList<Item> items;
    QStringList keys;
    if (s.loadingOlder) {
        items.append({Item::olderSpinner, -1});
        keys.append(QStringLiteral("older"));
    }
    for (int i = 0; i < s.rows.size(); ++i) {
        items.append({Item::row, i});
        keys.append(rowKey(s.rows.at(i), i));
    }
    if (s.loadingNewer) {
        items.append({Item::newerSpinner, -1});
        keys.append(QStringLiteral("newer"));
    }
    const QList<ChatConversationRow> oldRows = m_rows;
    const QStringList oldKeys = m_itemKeys;
    // The members are replaced before the list is told anything, because it builds rows through
    // buildItem(), which reads them.
    m_items = items;
    m_itemKeys = keys;
    m_rows = s.rows;
    if (oldKeys.isEmpty()) {
        m_list->setCount(int(items.size()));
        return;
    }
    // Only the part that changed is built again: rows kept at both ends stay in place, and
    // rows that arrive above the view leave the rows in view where they were.
    int prefix = 0;
    while (prefix < oldKeys.size() && prefix < keys.size() && oldKeys[prefix] == keys[prefix]) ++prefix;
    // Limited to what the prefix has left over, so that no row is counted twice. With three equal
    // keys on both sides the prefix is 3 and the suffix stays 0; without the limit it would be 3
    // as well, and the number of removed rows would be -3.
    int suffix = 0;
    while (suffix < oldKeys.size() - prefix && suffix < keys.size() - prefix &&
           oldKeys[oldKeys.size() - 1 - suffix] == keys[keys.size() - 1 - suffix])
        ++suffix;
    const int removed = int(oldKeys.size()) - prefix - suffix;
    const int added = int(keys.size()) - prefix - suffix;
    if (removed || added) m_list->replaceRows(prefix, removed, added);
    // Equal keys say nothing about the content. A row whose text or sending state changed keeps
    // its place above but has to be built again to show it.
    if (oldRows != s.rows) m_list->rebuildRows();
}

// Makes the widget for one position in the list. Positions count the spinner too: while older
// messages load, position 1 is row 0, which is why each item carries its own row index.
QWidget *ChatDetailScreen::buildItem(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    const Item item = m_items.at(index);
    if (item.kind != Item::row) {
        QWidget *spinner = chatRoomsSpinnerRow();
        spinner->setObjectName(item.kind == Item::olderSpinner ? QStringLiteral("chatOlderLoading")
                                                               : QStringLiteral("chatNewerLoading"));
        return spinner;
    }
    const ChatConversationRow &row = m_rows.at(item.rowIndex);
    QPointer<ChatConversation> conversation(m_conversation);
    QPointer<ChatDetailScreen> self(this);
    // The callbacks keep the key and not the index or the row, since rows can move or be replaced
    // between building the bubble and the tap.
    const quint64 localKey = row.localKey;
    std::function<void()> resend;
    std::function<void()> discard;
    // A row without a local key gets two empty functions, so there is nothing to send again or
    // give up.
    if (localKey) {
        resend = [self, conversation, localKey] {
            if (conversation) runDetached(resendFlow(self, conversation, localKey), QStringLiteral("chat send again"));
        };
        discard = [self, conversation, localKey] {
            if (conversation) runDetached(discardFlow(self, conversation, localKey), QStringLiteral("chat discard"));
        };
    }
    return new ChatMessageBubble(row, m_container, std::move(resend), std::move(discard));
}

void ChatDetailScreen::focusComposerOnArrival() {
    // A dialog or sheet keeps the keyboard.
    if (!m_input || !m_input->isVisible() || OverlayHost::of(this)->topRoute()) return;
    // The keyboard is still where opening the page left it: on the page below (fading out,
    // or hidden with the focus kept) or on the back button. The space of a text typed there
    // presses that button and the conversation is gone.
    m_input->editor()->setFocus(Qt::OtherFocusReason);
}

// Runs for each step of a scroll, so the loading flags are what stops a page from being requested
// over and over. A list short enough to be near both ends can ask for an older and a newer page in
// the same call.
void ChatDetailScreen::onScroll() {
    if (!m_list) return;
    const ChatConversationState &s = m_conversation->state();
    if (m_list->isNearTop(kPageEdge) && !s.loadingOlder && s.hasMoreOlder)
        runDetached(m_conversation->loadOlder(), QStringLiteral("chat older page"));
    if (m_list->isNearEnd(kPageEdge) && !s.loadingNewer && s.hasMoreNewer)
        runDetached(m_conversation->loadNewer(), QStringLiteral("chat newer page"));
}

// Centres the button 12 pixels above the lower edge. In a box of 400 by 600 a button of 160 by 36
// goes to x = (400 - 160) / 2 = 120 and y = 600 - 36 - 12 = 552. Raising it keeps it above the
// list, which is its sibling.
void ChatDetailScreen::placeNewMessagesButton() {
    if (!m_newMessages || !m_listBox) return;
    const QSize size = m_newMessages->sizeHint();
    m_newMessages->setGeometry((m_listBox->width() - size.width()) / 2, m_listBox->height() - size.height() - 12,
                               size.width(), size.height());
    m_newMessages->raise();
}

// Only listens: both kinds of event are passed on to the base class and are not swallowed here.
bool ChatDetailScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_listBox && event->type() == QEvent::Resize) placeNewMessagesButton();
    if (watched == m_watchedWindow && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show ||
                                       event->type() == QEvent::Hide || event->type() == QEvent::ActivationChange))
        scheduleSeenUpdate();
    return QWidget::eventFilter(watched, event);
}

// The composer is not emptied here. That happens when the conversation emits composerCleared, so
// until then the text stays in the field.
void ChatDetailScreen::send() {
    if (!m_input || !m_conversation->state().composerEnabled()) return;
    const QString text = m_input->text();
    runDetached(m_conversation->sendText(text), QStringLiteral("chat send"));
}

void ChatDetailScreen::pickImage() {
    const ChatConversationState &s = m_conversation->state();
    if (!s.composerEnabled() || s.uploading) return;
    runDetached(pickFlow(QPointer(this), QPointer(m_conversation)), QStringLiteral("chat image"));
}

// Static, like the other flows, so that no code after a co_await can touch a screen that is gone.
// The pointers are taken by value and live as long as the coroutine does.
QCoro::Task<void> ChatDetailScreen::pickFlow(QPointer<ChatDetailScreen> self, QPointer<ChatConversation> conversation) {
    std::optional<QString> path;
    try {
        path = co_await ImagePicker::instance().pickImage(self, 2048, 85);
    } catch (...) {
        // A picker that throws is treated like one that was cancelled: there is no path, and
        // nothing is sent.
        path.reset();
    }
    if (!self || !conversation || !path || path->isEmpty()) co_return;
    co_await conversation->sendImage(*path);
}

QCoro::Task<void> ChatDetailScreen::resendFlow(QPointer<ChatDetailScreen> self, QPointer<ChatConversation> conversation,
                                               quint64 localKey) {
    if (!conversation) co_return;
    const ChatResend outcome = co_await conversation->resend(localKey);
    // Every outcome but askFirst ends here. Only in that case does the user decide whether to send
    // again, and the question needs a living screen to appear on.
    if (outcome != ChatResend::askFirst || !self || !conversation) co_return;
    GlassConfirmOptions options{.title = ChatViewTexts::resendAskTitle,
                                .message = ChatViewTexts::resendAskMessage,
                                .cancelLabel = ChatViewTexts::resendCancel,
                                .confirmLabel = ChatViewTexts::resendAnyway,
                                .tone = GlassButtonTone::navy,
                                .confirmColor = std::nullopt,
                                .cancelName = QStringLiteral("chatResendCancel"),
                                .confirmName = QStringLiteral("chatResendAnyway")};
    const bool confirmed = co_await showGlassConfirm(self, std::move(options));
    // The dialog can stay open for any length of time, so the conversation is checked once more
    // before it is used.
    if (!confirmed || !conversation) co_return;
    co_await conversation->sendAnyway(localKey);
}

QCoro::Task<void> ChatDetailScreen::discardFlow(QPointer<ChatDetailScreen> self,
                                                QPointer<ChatConversation> conversation, quint64 localKey) {
    if (!conversation) co_return;
    // Looked up now and not when the bubble was built, because the row may have changed since. If
    // no row has the key any more, the flag stays false and no question is asked.
    bool unknown = false;
    for (const ChatConversationRow &row : conversation->state().rows)
        if (row.localKey == localKey) unknown = row.outcomeUnknown;
    if (unknown) {
        if (!self) co_return;
        GlassConfirmOptions options{.title = ChatViewTexts::discardAskTitle,
                                    .message = ChatViewTexts::discardAskMessage,
                                    .cancelLabel = ChatViewTexts::resendCancel,
                                    .confirmLabel = ChatViewTexts::discardMessage,
                                    .tone = GlassButtonTone::navy,
                                    .confirmColor = std::nullopt,
                                    .cancelName = QStringLiteral("chatDiscardCancel"),
                                    .confirmName = QStringLiteral("chatDiscardConfirm")};
        const bool confirmed = co_await showGlassConfirm(self, std::move(options));
        if (!confirmed || !conversation) co_return;
    }
    conversation->discard(localKey);
}

void ChatDetailScreen::openSmsSheet() {
    QPointer<ChatConversation> conversation(m_conversation);
    // Not a coroutine itself: it hands back a task made elsewhere, so its capture need not outlive
    // the call. With the conversation gone the sheet gets a task that finishes with false.
    auto *sheet = new ChatSmsSheet([conversation](QString text) -> QCoro::Task<bool> {
        if (!conversation) return []() -> QCoro::Task<bool> { co_return false; }();
        return conversation->sendSms(std::move(text));
    });
    GlassSheetOptions options;
    options.topRadius = 24;
    runDetached(showGlassModalBottomSheet(this, sheet, options), QStringLiteral("chat sms sheet"));
}

void ChatDetailScreen::openSmsHistory() {
    // Outside a router the tap does nothing.
    if (Router *router = Router::of(this)) router->push(QStringLiteral("/chat/sms-logs"));
}
