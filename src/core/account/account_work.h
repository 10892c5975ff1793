#pragma once

#include "core/exceptions/app_exceptions.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HttpClient;
class ProviderContainer;
class Ref;
struct RequestOptions;

// Work that waits between requests belongs to the account that started it. A flow takes
// one AccountWork when it starts (or is handed the one of the service or state holder that
// runs it, which was built for one account), makes every request through client() or
// stamp(), and calls ensureCurrent() after each wait, before it writes or sends anything.
//
// Every request made so carries the account's hash id (AuthInterceptor::accountExtra):
// it goes out with that account's token while the account is active and is not sent at all
// once another account is active, so another account's token is never used for it.
//
// After a switch a flow does one of two things, as its own documentation says:
// - it stops at its next wait: ensureCurrent() throws AccountChangedError and nothing more
//   is written or sent (the default: later requests would not be sent anyway);
// - it finishes, when what is left only touches the started account's own storage (its
//   database, its keys, its entry in the account list), addressed by account() and never
//   through "the active account".
//
// The flows bound so:
//  stop    LedgerSyncService: every request carries the account of the database it was
//          built for; pushAllPending and pushImportedTransactions (and so the full sync)
//          stop with AccountChangedError
//  stop    the transaction repository and the seller's remote data source (bound to the
//          account of their database where they are built), the credit score notifier
//  stop    chat key registration and publishing (ensureChatPublicKeyRegistered), a chat
//          conversation (ChatConversation), finding or creating a chat room
//          (resolveChatRoomForCounterparty), the linked accounts' tokens
//          (provisionLinkedAccountTokens)
//  stop    a chat room's outbox (ChatOutbox): a message is posted only while its account is
//          active; after a switch the rest are kept, failed, with their text, for that account
//  stop    the contacts pull (ContactsSyncService::pullAndMerge): every page carries the
//          account whose contacts table it fills, and nothing more is fetched or written
//  stop    a walk over the relations list (UserRelationsApi::fetchAllMyRelations): its pages
//          carry the account whose list it makes (the API's bound one, else the one active
//          when it began), and only that account's cache keeps it
//  stop    a server-stored image (RemoteAttachmentImage): after the address request it asks
//          for no image and shows none once another account is active
//  stop    the check of unsent work before an account is left (UnsentWorkGuard): once
//          another account is active it answers false, and the road that asked changes
//          nothing; the push it started stops like any of the service's
//  discard the wallet's balance and history (an answer for another account is not shown)
//  discard the buyer's dashboard (BuyerDashboardServices): its requests and its relations read
//          carry the account whose database it reads; the holder of an account no longer
//          active sets nothing
//  restart the realtime connection (RealtimeService: a switch during its waits connects the
//          account active then, never the earlier one's connection for the later account)
//  finish  account deletion and a new display name (SettingsActions::deleteAccount,
//          saveDisplayName): the server's answer is applied to the account that asked,
//          whichever is active by then
//
// A flow that runs off the UI thread keeps its AccountWork as a plain value; isCurrent() and
// ensureCurrent() read the account store and are called on the UI thread.
class AccountWork {
public:
    // The work of that account (its hash id; empty for the single-session keys, used while no
    // account is active).
    explicit AccountWork(QString account);

    // The work of the account active now; the single-session keys while none is active. Only
    // once the account store is open (before, it always gives the single-session keys):
    // flows that may start earlier take begin().
    static AccountWork ofActive();
    // Opens the account store when needed, then as ofActive().
    static QCoro::Task<AccountWork> begin();

    const QString &account() const { return m_account; }

    // Whether the account is still the active one.
    bool isCurrent() const;
    // Throws AccountChangedError once another account is active.
    void ensureCurrent() const;

    // Binds the request to the account unless it is bound already.
    void stamp(RequestOptions &request) const;
    // A client that sends through `shared` with every request bound to the account.
    std::shared_ptr<HttpClient> client(std::shared_ptr<HttpClient> shared) const;
    // The application's shared HTTP client bound to the account: the only way code outside
    // core reaches the network. The first watches the shared client (a registry entry is
    // built again when it changes), the second reads it.
    std::shared_ptr<HttpClient> client(Ref &ref) const;
    std::shared_ptr<HttpClient> client(ProviderContainer &container) const;
    // The work a client made by client() sends for; none for a client bound to no account.
    static std::optional<AccountWork> boundOf(const HttpClient &client);

    // The work of a registry entry: the account active when the entry is built. The entry
    // watches the active account, so a switch builds it again for the next one, while a
    // flow that took the earlier value keeps sending as the account that started it.
    static AccountWork ofEntry(Ref &ref);

    friend bool operator==(const AccountWork &, const AccountWork &) = default;

private:
    QString m_account;
};

// The flow of one account stopped because another account became active meanwhile.
class AccountChangedError : public StateError {
public:
    explicit AccountChangedError(QString account);
    // The account the flow belonged to.
    const QString &account() const { return m_account; }

    static inline const QString kCode = QStringLiteral("account_changed");

private:
    QString m_account;
};
