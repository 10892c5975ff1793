/*
 * Provides the bot service, the messenger directory and the linked accounts, and runs the session
 * that links one messenger. startCode fetches a code and starts a timer whose ticks refresh the
 * countdown and poll the accounts until the messenger is verified or the code expires; saveId
 * links by chat id instead. The flows hold the session through a QPointer and check it again after
 * each await, since it may be closed or destroyed meanwhile.
 */
#include "features/settings/presentation/providers/bot_providers.h"

#include "core/account/account_scope.h"
#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/providers/core_providers.h"

#include <cmath>

Provider<std::shared_ptr<BotConnectionApi>> botConnectionApiProvider("botConnectionApiProvider", [](Ref &ref) {
    return std::make_shared<BotConnectionApi>(AccountWork::ofEntry(ref).client(ref));
});

namespace {

// The by-value pointer keeps the service alive until the request ends, even if the provider drops
// it.
QCoro::Task<QList<MessengerDirectoryEntry>> directoryOf(std::shared_ptr<BotConnectionApi> api) {
    co_return co_await api->listDirectory();
}

QCoro::Task<QList<BotAccount>> accountsOf(std::shared_ptr<BotConnectionApi> api) {
    co_return co_await api->listAccounts();
}

} // namespace

FutureProvider<QList<MessengerDirectoryEntry>> botDirectoryProvider("botDirectoryProvider", [](Ref &ref) {
    return directoryOf(ref.watch(botConnectionApiProvider));
});

FutureProvider<QList<BotAccount>> botAccountsProvider("botAccountsProvider", [](Ref &ref) {
    return accountsOf(ref.watch(botConnectionApiProvider));
});

// The constant exists for its initialiser, which registers the provider at start-up. It must stay
// below botAccountsProvider, because objects in one file are initialised in order.
[[maybe_unused]] static const bool botAccountsScoped = AccountScope::registerPerAccount(botAccountsProvider);

// An account not yet verified does not count, so polling goes on until the server marks it
// verified.
bool botIsLinked(const QList<BotAccount> &accounts, const QString &messenger) {
    for (const BotAccount &account : accounts)
        if (account.messenger == messenger && account.isVerified) return true;
    return false;
}

BotLinkSession::BotLinkSession(std::shared_ptr<BotConnectionApi> api, QString messenger, QObject *parent)
    : Notifier(BotLinkState{}, parent), m_api(std::move(api)), m_messenger(std::move(messenger)) {}

BotLinkSession::~BotLinkSession() = default;

bool BotLinkSession::isPolling() const { return m_timer && m_timer->isActive(); }

void BotLinkSession::update(const std::function<void(BotLinkState &)> &change) {
    BotLinkState next = state();
    change(next);
    // A change that leaves the state equal, such as choosing the current tab again, does not reach
    // setState.
    if (next != state()) setState(std::move(next));
}

int BotLinkSession::secondsTo(const QDateTime &when) const {
    // Whole seconds, truncated toward zero (a past expiry gives 0 or less).
    const qint64 ms = Clock::instance().now().msecsTo(when);
    // 1999 ms gives 1 and 999 ms gives 0, so a tick in the last partial second already treats the
    // code as expired.
    return int(ms / 1000);
}

void BotLinkSession::selectTab(int tab) {
    if (m_closed || tab < 0 || tab > 1) return;
    update([tab](BotLinkState &s) { s.selectedTab = tab; });
}

QCoro::Task<bool> BotLinkSession::startCode() { return startFlow(QPointer(this)); }

QCoro::Task<bool> BotLinkSession::startFlow(QPointer<BotLinkSession> self) {
    // False is kept for a failed request; a call ignored because one is already running answers
    // true.
    if (!self || self->m_closed || self->state().starting) co_return true;
    self->update([](BotLinkState &s) { s.starting = true; });
    std::shared_ptr<BotConnectionApi> api = self->m_api;
    QString messenger = self->m_messenger;
    const std::optional<BotLinkStart> start = co_await api->startLink(messenger);
    if (!self || self->m_closed) co_return true; // the sheet has gone: drop the answer
    if (!start) {
        self->update([](BotLinkState &s) { s.starting = false; });
        co_return false;
    }
    const int seconds = self->secondsTo(start->expiresAt);
    self->update([&](BotLinkState &s) {
        s.starting = false;
        s.linkStart = start;
        s.secondsLeft = seconds;
    });
    // Replaces the timer of an earlier code, so a second startCode does not leave two of them
    // ticking.
    self->m_timer = Clock::instance().createTimer();
    self->m_timer->setSingleShot(false);
    QObject::connect(self->m_timer.get(), &ClockTimer::timeout, self.data(), [self] {
        if (self) self->tick();
    });
    // The first poll comes one interval after the code arrives, not at once.
    self->m_timer->start(kPollInterval);
    co_return true;
}

void BotLinkSession::tick() {
    // A tick during a running poll is skipped, countdown included. The next one catches up because
    // the seconds are computed from the expiry, not counted down.
    if (m_closed || state().polling || !state().linkStart) return;
    // An expiry 3 seconds past shows as 0, not -3.
    const int seconds = std::max(0, secondsTo(state().linkStart->expiresAt));
    update([seconds](BotLinkState &s) { s.secondsLeft = seconds; });
    if (seconds <= 0) {
        if (m_timer) m_timer->stop();
        return;
    }
    runDetached(pollFlow(QPointer(this)), QStringLiteral("bot link poll"));
}

QCoro::Task<void> BotLinkSession::pollFlow(QPointer<BotLinkSession> self) {
    if (!self) co_return;
    // startCode may replace the code during the await, so the one asked about is kept for
    // comparison.
    const std::optional<BotLinkStart> asked = self->state().linkStart;
    self->update([](BotLinkState &s) { s.polling = true; });
    std::shared_ptr<BotConnectionApi> api = self->m_api;
    // A failed request gives an empty list, which reads as not linked yet, and the next tick tries
    // again.
    const QList<BotAccount> accounts = co_await api->listAccounts();
    if (!self) co_return;
    // Cleared before the checks below; returning with it set would make tick skip every later
    // poll.
    self->update([](BotLinkState &s) { s.polling = false; });
    // Only for the code asked about, and only while the sheet is open.
    if (self->m_closed || self->state().linkStart != asked || !botIsLinked(accounts, self->m_messenger)) co_return;
    if (self->m_timer) self->m_timer->stop();
    self->update([](BotLinkState &s) { s.linked = true; });
    runDetached(closeLater(self, kLinkedCloseDelay), QStringLiteral("bot link close"));
}

QCoro::Task<void> BotLinkSession::saveId(QString chatId) { return saveFlow(QPointer(this), chatId.trimmed()); }

QCoro::Task<void> BotLinkSession::saveFlow(QPointer<BotLinkSession> self, QString chatId) {
    if (!self || self->m_closed || chatId.isEmpty() || self->state().savingId) co_return;
    self->update([](BotLinkState &s) { s.savingId = true; });
    std::shared_ptr<BotConnectionApi> api = self->m_api;
    QString messenger = self->m_messenger;
    const bool saved = co_await api->directLink(messenger, chatId);
    if (!self || self->m_closed) co_return;
    // Clearing savingId on failure too lets the user try again.
    self->update([saved](BotLinkState &s) {
        s.savingId = false;
        s.idSaved = saved;
    });
    if (saved) runDetached(closeLater(self, kIdSavedCloseDelay), QStringLiteral("bot link close"));
}

QCoro::Task<void> BotLinkSession::closeLater(QPointer<BotLinkSession> self, std::chrono::milliseconds delay) {
    co_await sleepFor(delay);
    // Checked after the delay because the session may be closed by hand meanwhile. The signal only
    // asks; its receiver does the closing.
    if (self && !self->m_closed) Q_EMIT self->closeRequested();
}

void BotLinkSession::close() {
    // Requests in flight are not cancelled; this flag makes their flows ignore the answers.
    m_closed = true;
    if (m_timer) m_timer->stop();
    m_timer.reset();
}
