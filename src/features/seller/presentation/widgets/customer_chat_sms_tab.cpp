/*
 * Builds a customer's SMS tab: a composer with send, call and open-chat buttons above a paged
 * message history. Member fields hold the history state, and showHistory redraws the whole list
 * from them after each change. Every history request takes a new number from m_sequence, and
 * fetchPage applies an answer only if its number is still the latest, so a refresh overrides a
 * load-more in flight. The network work runs in coroutines that hold the tab through a QPointer
 * and check it after waiting, because the tab may be destroyed meanwhile. A successful send ends
 * by reading the history again from page one.
 */
#include "features/seller/presentation/widgets/customer_chat_sms_tab.h"

#include "core/account/account_manager.h"
#include "core/async/detached.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/invoice_party_resolver.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/jalali_date.h"
#include "core/utils/url_launcher.h"
#include "core/validation/app_text_limits.h"
#include "core/validation/iran_mobile.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "features/notifications/domain/sms_log_display.h"
#include "features/seller/presentation/chat_sms_texts.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/formatted_text_edit.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/length_counter.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/styled_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 760;
// Carried only by the exception thrown inside sendFlow; the user's message is chosen by a flag
// there, not by this text.
const QString kRoomUnavailable = QStringLiteral("room-unavailable");

// Keeps the composer within its code-point limit as the user types or pastes.
void capRunes(QPlainTextEdit *edit, int max) {
    const QString text = edit->toPlainText();
    const QString capped = AppTextLimits::trimRunes(text, max);
    // Leaving early when nothing was cut keeps the cursor and undo history, which setPlainText
    // would reset on every keystroke.
    if (capped == text) return;
    // Without the blocker setPlainText would emit textChanged and re-enter the handler that called
    // this. The caller therefore has to update the counter itself afterwards.
    const QSignalBlocker block(edit);
    edit->setPlainText(capped);
    // setPlainText puts the cursor at the start, so it is moved to the end. This also happens when
    // the excess came from a paste in the middle.
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
}

} // namespace

// Builds the widgets first and starts the history last, since showHistory needs m_scroll.
// Callbacks capture the QPointer self instead of this, so one that runs late finds null and does
// nothing.
CustomerChatSmsTab::CustomerChatSmsTab(ProviderContainer *container, domain::Contact contact,
                                       std::function<void()> openChat, bool openingChat, QWidget *parent)
    : QWidget(parent), m_container(container), m_contact(std::move(contact)), m_openChat(std::move(openChat)),
      m_openingChat(openingChat) {
    setObjectName(QStringLiteral("customer-chat-sms-tab"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 8, 24, 16);
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("sms-column"));
    frame->setMaximumWidth(kMaxWidth);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // No alignment flags: with one the layout gives the column only its size hint. Without,
    // it takes the tab's width up to its maximum and the whole height, centred when capped.
    outer->addWidget(frame, 1);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QPointer<CustomerChatSmsTab> self(this);

    // Composer header.
    auto *header = new QHBoxLayout;
    header->addWidget(new IconView(AppIcon::named(QStringLiteral("sms")), 22, QColor::fromRgba(AppPalette::primary)));
    auto *title = new StyledText(ChatSmsTexts::composerTitle, kitTextStyle(15, 600, kitMainTextColor()));
    title->setObjectName(QStringLiteral("sms-composer-title"));
    title->setMaxLines(0); // wraps beside the chat button in a narrow window
    header->addWidget(title, 1);
    GlassFilledButton::Options chat;
    chat.label = ChatSmsTexts::openChat;
    chat.icon = AppIcon::named(QStringLiteral("chat"));
    chat.expand = false;
    chat.height = 40;
    chat.color = QColor::fromRgba(AppPalette::glassBlue);
    chat.onTap = [self] {
        // The flag is tested here as well as through setEnabled, so a tap that still arrives while
        // the chat is opening does not open it twice. An empty m_openChat is tolerated.
        if (self && !self->m_openingChat && self->m_openChat) self->m_openChat();
    };
    m_chat = new GlassFilledButton(std::move(chat));
    m_chat->setObjectName(QStringLiteral("sms-open-chat"));
    m_chat->setEnabled(!m_openingChat);
    header->addWidget(m_chat);
    column->addLayout(header);

    // Text field.
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("sms-text"));
    setRightToLeftText(m_text);
    m_text->setPlaceholderText(ChatSmsTexts::hint);
    m_text->setAccessibleName(ChatSmsTexts::send);
    m_text->setAccessibleDescription(ChatSmsTexts::hint);
    const int line = m_text->fontMetrics().lineSpacing();
    // The field shows between two and four lines and scrolls beyond that: a line spacing of 20
    // gives 56 to 96.
    m_text->setMinimumHeight(line * 2 + 16);
    m_text->setMaximumHeight(line * 4 + 16);
    m_text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid #CBD5E1; border-radius: 10px; padding: 4px; }"));
    column->addWidget(m_text);
    m_counter =
        new StyledText(lengthCounterText(QString(), kSmsMaxRunes), kitTextStyle(11, 400, kitSecondaryTextColor()));
    m_counter->setObjectName(QStringLiteral("sms-counter"));
    column->addWidget(m_counter, 0, Qt::AlignLeading);
    connect(m_text, &QPlainTextEdit::textChanged, this, [self] {
        if (!self) return;
        // The cap comes first and the text is then read again, so the counter shows the length
        // after cutting and not the pasted length.
        capRunes(self->m_text, kSmsMaxRunes);
        self->m_counter->setText(lengthCounterText(self->m_text->toPlainText(), kSmsMaxRunes));
    });

    // Send and call.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    AppButton::Options send;
    send.label = ChatSmsTexts::send;
    send.icon = AppIcon::named(QStringLiteral("send"));
    send.onPressed = [self] {
        if (self) runDetached(self->sendSms(), QStringLiteral("customer sms"));
    };
    m_send = new AppButton(std::move(send));
    m_send->setObjectName(QStringLiteral("sms-send"));
    buttons->addWidget(m_send);
    GlassFilledButton::Options call;
    call.label = ChatSmsTexts::call;
    call.icon = AppIcon::named(QStringLiteral("phone"));
    call.expand = false;
    call.height = 44;
    call.color = QColor::fromRgba(0xFF22C55E);
    call.onTap = [self] {
        if (self) runDetached(self->callContact(), QStringLiteral("customer call"));
    };
    auto *callButton = new GlassFilledButton(std::move(call));
    callButton->setObjectName(QStringLiteral("sms-call"));
    buttons->addWidget(callButton);
    buttons->addStretch();
    column->addLayout(buttons);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
    column->addWidget(divider);

    // History.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("sms-history"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    // The scroll bar's value drives paging: each change may ask for the next page through
    // onScroll.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
        if (self) self->onScroll();
    });
    new PullToRefresh(m_scroll, this, [self]() -> QCoro::Task<void> {
        // Pull-to-refresh awaits whatever is returned, so a tab that is gone yields an empty task
        // that finishes at once.
        return self ? self->refresh() : []() -> QCoro::Task<void> { co_return; }();
    });

    // Without a peer there is nothing to request, so m_loading is cleared by hand; otherwise the
    // progress ring would stay, as only fetchPage clears it.
    if (hasPeer())
        startFetch(1);
    else
        m_loading = false;
    showHistory();
}

void CustomerChatSmsTab::setOpeningChat(bool openingChat) {
    // The flag guards the tap callback while the disabled button shows the state, so both must
    // change together.
    m_openingChat = openingChat;
    m_chat->setEnabled(!openingChat);
}

// A contact without a user hash gives an empty string. The value serves both as the history filter
// and, in historyCard, to tell a message's direction.
QString CustomerChatSmsTab::peerHash() const { return m_contact.userHash.value_or(QString()); }

QString CustomerChatSmsTab::statusLabel(const QString &status) {
    // Matching ignores case, so "SENT" and "sent" read alike. An unknown status is shown exactly
    // as received.
    const QString s = status.toLower();
    if (s == QLatin1String("sent")) return ChatSmsTexts::statusSent;
    if (s == QLatin1String("failed")) return ChatSmsTexts::statusFailed;
    if (s == QLatin1String("pending")) return ChatSmsTexts::statusPending;
    return status;
}

// Covers the same three statuses as statusLabel, so a status added to one belongs in the other
// too; anything else is grey.
QRgb CustomerChatSmsTab::statusColor(const QString &status) {
    const QString s = status.toLower();
    if (s == QLatin1String("sent")) return 0xFF388E3C;
    if (s == QLatin1String("failed")) return 0xFFD32F2F;
    if (s == QLatin1String("pending")) return 0xFFF57C00;
    return 0xFF757575;
}

std::optional<QUrl> CustomerChatSmsTab::telLink(const QString &phone) {
    // The link carries the normalized number, not the text as typed. A number that cannot be
    // normalized gives no link, which callFlow reports as a missing phone.
    const std::optional<QString> number = normalizeIranMobile(phone);
    if (!number) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(*number);
    return url;
}

// ---- history ----

void CustomerChatSmsTab::startFetch(int page) {
    // The number is raised before the request starts, which makes every earlier request outdated
    // from this moment.
    runDetached(fetchPage(QPointer<CustomerChatSmsTab>(this), page, ++m_sequence), QStringLiteral("sms history"));
}

// Asks for page one but leaves the present rows, or the error notice, on screen until the answer
// comes; m_loading is not set, so no large ring appears.
QCoro::Task<void> CustomerChatSmsTab::refresh() {
    if (!hasPeer()) co_return;
    // A load-more on its way is superseded: its answer will carry an older number.
    m_loadingMore = false;
    const quint64 sequence = ++m_sequence;
    co_await fetchPage(QPointer<CustomerChatSmsTab>(this), 1, sequence);
}

// Fetches one page and applies it to the list. It works through self because the coroutine can
// outlive the tab; the shared pointer to the API keeps that object alive during the wait.
QCoro::Task<void> CustomerChatSmsTab::fetchPage(QPointer<CustomerChatSmsTab> self, int page, quint64 sequence) {
    if (!self || !self->hasPeer() || !self->m_container) co_return;
    const std::shared_ptr<ChatApi> api = self->m_container->read(chatApiProvider);
    const QString peer = self->peerHash();
    // Stays empty when the request throws, and that is how the code below recognises a failure.
    std::optional<SmsLogsPage> answer;
    try {
        QCoro::Task<SmsLogsPage> request = api->listSmsLogs(page, QStringLiteral("all"), peer);
        answer = co_await std::move(request);
    } catch (...) {
    }
    if (!self) co_return;
    // An outdated answer changes neither rows nor flags, as those now belong to the newer request.
    // If page 2 went out as number 5 and a refresh took 6, the answer to 5 ends here.
    if (sequence != self->m_sequence) {
        Q_EMIT self->historyAnswered(page, false);
        co_return;
    }
    if (answer) {
        // Page one replaces the list and later pages extend it. Clearing only once the answer is
        // here keeps the old rows through a failed refresh.
        if (page == 1) self->m_items.clear();
        self->m_items.append(answer->items);
        // More remains while the pages read so far cover less than the total: with 20 a page and
        // 45 in all, page 2 gives 40 < 45, page 3 gives 60 and stops. The product is widened to 64
        // bits so that it cannot overflow an int.
        self->m_hasMore = qint64(answer->page) * answer->pageSize < answer->total;
        // Moves forward only on success, so after a failed load-more the next scroll asks for the
        // same page again.
        self->m_page = page;
        self->m_error.reset();
    } else if (self->m_items.isEmpty()) {
        // A failure is shown only when there are no rows; with rows on screen they stay and the
        // failure passes silently.
        self->m_error = ChatSmsTexts::loadError;
    }
    // Both flags must be cleared before showHistory, which draws its rings from them.
    self->m_loading = false;
    self->m_loadingMore = false;
    self->showHistory();
    // The second argument says that the answer was current, not that the request succeeded: a
    // failed but current request also reports true.
    Q_EMIT self->historyAnswered(page, true);
}

void CustomerChatSmsTab::onScroll() {
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // A maximum of zero means everything fits, where the position would otherwise always count as
    // near the end.
    if (m_items.isEmpty() || bar->maximum() <= 0) return;
    if (bar->value() >= bar->maximum() - kLoadMoreExtent) loadMore();
}

void CustomerChatSmsTab::loadMore() {
    if (m_loading || m_loadingMore || !m_hasMore) return;
    // Set before startFetch so that further scroll events do not request the same page. Setting it
    // afterwards could leave it stuck if the fetch finished at once and had already cleared it.
    m_loadingMore = true;
    startFetch(m_page + 1);
    showHistory();
}

QWidget *CustomerChatSmsTab::historyCard(const SmsLogItem &item) const {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    // A message addressed to the customer is outgoing; every other one counts as incoming.
    const bool outgoing = item.recipientHash == peerHash();
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new IconView(AppIcon::named(outgoing ? QStringLiteral("north_east") : QStringLiteral("south_west")),
                                14, QColor::fromRgba(0xFF9E9E9E)));
    top->addWidget(new StyledText(outgoing ? ChatSmsTexts::outgoing : ChatSmsTexts::incoming,
                                  kitTextStyle(11, 400, QColor::fromRgba(0xFF757575))));
    top->addStretch();
    const QColor color = QColor::fromRgba(statusColor(item.status));
    auto *chip = new StyledText(statusLabel(item.status), kitTextStyle(11, 600, color));
    chip->setObjectName(QStringLiteral("sms-status"));
    QColor fill = color;
    // The chip's background is the status colour at 12% opacity. The HexArgb form is needed below
    // because the default colour name drops the alpha.
    fill.setAlphaF(0.12);
    chip->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;").arg(fill.name(QColor::HexArgb)));
    chip->setContentsMargins(8, 2, 8, 2);
    top->addWidget(chip);
    column->addLayout(top);
    auto *body =
        new StyledText(sms_log_display::historyBody(item), kitTextStyle(13, 400, QColor::fromRgba(0xFF424242)));
    body->setObjectName(QStringLiteral("sms-body"));
    body->setMaxLines(3);
    body->setTextDirection(Qt::RightToLeft);
    column->addWidget(body);
    auto *time =
        new StyledText(sms_log_display::timeLine(item.createdAt), kitTextStyle(11, 400, kitSecondaryTextColor()));
    time->setObjectName(QStringLiteral("sms-time"));
    column->addWidget(time);
    auto *card = new GlassCard(box, QMargins(), 12);
    card->setObjectName(QStringLiteral("sms-card"));
    return card;
}

// Rebuilds the history from the fields, so callers set their state first. The first matching case
// wins: loading, then an error without rows, then the rows, then the empty notice.
void CustomerChatSmsTab::showHistory() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    QPointer<CustomerChatSmsTab> self(const_cast<CustomerChatSmsTab *>(this));
    if (m_loading) {
        column->addWidget(new ProgressRing(QColor::fromRgba(AppPalette::primary), 28), 0, Qt::AlignHCenter);
    } else if (m_error && m_items.isEmpty()) {
        column->addSpacing(24);
        column->addWidget(
            new IconView(AppIcon::named(QStringLiteral("error_outline")), 52, QColor::fromRgba(AppPalette::error)), 0,
            Qt::AlignHCenter);
        auto *text = new StyledText(*m_error, kitTextStyle(14, 400, kitMainTextColor()));
        text->setObjectName(QStringLiteral("sms-notice"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        AppButton::Options retry;
        retry.label = ChatSmsTexts::retry;
        retry.variant = AppButtonVariant::outline;
        retry.onPressed = [self] {
            if (self) runDetached(self->refresh(), QStringLiteral("sms history"));
        };
        auto *button = new AppButton(std::move(retry));
        button->setObjectName(QStringLiteral("sms-retry"));
        column->addWidget(button, 0, Qt::AlignHCenter);
    } else if (!m_items.isEmpty()) {
        for (const SmsLogItem &item : m_items) column->addWidget(historyCard(item));
        if (m_loadingMore)
            column->addWidget(new ProgressRing(QColor::fromRgba(AppPalette::primary), 18), 0, Qt::AlignHCenter);
    } else {
        // Pushes the notice down by 16% of the window height but at least 24: a window 800 high
        // gives 128, one 100 high gives 24.
        column->addSpacing(qMax(24, int(window()->height() * 0.16)));
        column->addWidget(new IconView(AppIcon::named(QStringLiteral("history")), 64, kitSecondaryTextColor()), 0,
                          Qt::AlignHCenter);
        auto *text = new StyledText(ChatSmsTexts::empty, kitTextStyle(14, 400, kitSecondaryTextColor()));
        text->setObjectName(QStringLiteral("sms-notice"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    column->addStretch();
    // The same scroll position stays when rows are added below. Only the user's scrolling
    // asks for more: putting the position back is no scroll.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int position = bar->value();
    const QSignalBlocker quiet(bar);
    // The old content may hold the button whose click led here, so it is deleted later, from the
    // event loop. It is taken out first because setWidget deletes at once whatever widget the area
    // still holds.
    if (m_historyContent) m_historyContent->deleteLater();
    m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_historyContent = content;
    // A scroll bar limits its value to its range, and the range follows the content's height, so
    // the content is sized before the position is put back.
    content->adjustSize();
    bar->setValue(position);
}

// ---- sending and calling ----

void CustomerChatSmsTab::setSending(bool sending) {
    // The flag stops a second send in sendFlow, and the disabled field keeps the text unchanged
    // until the result is known.
    m_sending = sending;
    m_text->setEnabled(!sending);
    m_send->setLabel(sending ? ChatSmsTexts::sending : ChatSmsTexts::send);
    m_send->setLoading(sending);
}

QCoro::Task<void> CustomerChatSmsTab::sendSms() { return sendFlow(QPointer<CustomerChatSmsTab>(this)); }

// Finds the chat room, sends the text through it, then reports the result. Blank text or a send
// already under way ends it without a message.
QCoro::Task<void> CustomerChatSmsTab::sendFlow(QPointer<CustomerChatSmsTab> self) {
    if (!self) co_return;
    const QString text = self->m_text->toPlainText().trimmed();
    if (text.isEmpty() || self->m_sending) co_return;
    if (QWidget *focused = self->focusWidget()) focused->clearFocus();
    self->setSending(true);
    // Copied to locals because the steps after the account is initialised do not go through self
    // again.
    ProviderContainer *container = self->m_container;
    const domain::Contact contact = self->m_contact;
    bool roomMissing = false;
    std::exception_ptr failure;
    try {
        // The room is looked up on the first send and kept for later ones. An empty result is
        // stored as well, so the next send looks it up again.
        std::optional<qint64> room = self->m_roomId;
        if (!room) {
            QCoro::Task<std::optional<qint64>> resolving = resolveChatRoomForCounterparty(container, contact);
            room = co_await std::move(resolving);
            if (!self) co_return;
            self->m_roomId = room;
        }
        if (!room) {
            // The flag lets the shared failure path below tell a missing room from any other
            // error.
            roomMissing = true;
            throw StateError(kRoomUnavailable);
        }
        // Initialisation is awaited before the active account is read. With no active account the
        // sender name is empty.
        co_await AccountManager::instance().init();
        const std::optional<LocalAccount> account = AccountManager::instance().activeAccount();
        const QString sender = account ? account->displayName.trimmed() : QString();
        const std::shared_ptr<ChatApi> api = container->read(chatApiProvider);
        QCoro::Task<void> sending = api->sendChatSMS(*room, sender, text);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        showSnackBar(self, roomMissing ? ChatSmsTexts::roomUnavailable : ChatSmsTexts::sendFailed);
        // On failure the field is only unlocked, not cleared, so the user can send the same text
        // again.
        self->setSending(false);
        co_return;
    }
    // Clearing emits textChanged, which also sets the counter back to zero.
    self->m_text->clear();
    showSnackBar(self, ChatSmsTexts::sent);
    self->setSending(false);
    co_await self->refresh();
}

QCoro::Task<void> CustomerChatSmsTab::callContact() { return callFlow(QPointer<CustomerChatSmsTab>(this)); }

// Uses the contact's own phone and asks the resolver only when that is blank. All failures end in
// a notice, with separate texts for a failed lookup, no usable number and a call that could not be
// opened.
QCoro::Task<void> CustomerChatSmsTab::callFlow(QPointer<CustomerChatSmsTab> self) {
    if (!self) co_return;
    QString phone = self->m_contact.phone.value_or(QString()).trimmed();
    try {
        if (phone.isEmpty() && self->m_container) {
            const std::shared_ptr<InvoicePartyResolver> resolver =
                self->m_container->read(invoicePartyResolverProvider);
            if (resolver) {
                const InvoicePartyDetails details = co_await resolver->resolve(self->m_contact.hashId);
                // The tab may have gone during the lookup, and the code below reads it again.
                if (!self) co_return;
                phone = details.buyerPhone.value_or(QString()).trimmed();
            }
        }
    } catch (...) {
        if (self) showSnackBar(self, ChatSmsTexts::phoneLookupFailed);
        co_return;
    }
    if (!self) co_return;
    // Only a number that reads as an Iranian mobile becomes a link.
    const std::optional<QUrl> link = telLink(phone);
    if (!link) {
        showSnackBar(self, ChatSmsTexts::noPhone);
        co_return;
    }
    // A launcher that throws and one that returns false are treated alike and lead to the same
    // notice.
    bool opened = false;
    try {
        opened = co_await UrlLauncher::instance().open(*link);
    } catch (...) {
        opened = false;
    }
    if (self && !opened) showSnackBar(self, ChatSmsTexts::cannotCall);
}
