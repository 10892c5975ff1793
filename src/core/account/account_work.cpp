/*
 * Ties requests to one account through a hash id fixed at construction, with the empty id standing
 * for no active account. The id travels as a request extra, set on a single request or on a client
 * that stamps what it sends, and is compared with the account store whenever a flow asks whether
 * it may go on.
 */
#include "core/account/account_work.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/auth_interceptor.h"
#include "core/network/unbound_http_client.h"
#include "core/providers/provider_container.h"

AccountWork::AccountWork(QString account) : m_account(std::move(account)) {}

namespace {

// A store that throws reads as no active account, so isCurrent() then answers false for a named
// account and true for the empty id, and does not throw itself.
QString activeAccountOrNone() {
    try {
        return AccountManager::instance().activeAccountId().value_or(QString());
    } catch (...) {
        return {};
    }
}

} // namespace

AccountWork AccountWork::ofActive() { return AccountWork(activeAccountOrNone()); }

QCoro::Task<AccountWork> AccountWork::begin() {
    co_await AccountManager::instance().init();
    co_return ofActive();
}

bool AccountWork::isCurrent() const { return activeAccountOrNone() == m_account; }

void AccountWork::ensureCurrent() const {
    if (!isCurrent()) throw AccountChangedError(m_account);
}

void AccountWork::stamp(RequestOptions &request) const {
    // A binding already present wins: a request bound to account A stays A's when B's work stamps
    // it.
    if (!request.extra.contains(AuthInterceptor::accountExtra))
        request.extra.insert(AuthInterceptor::accountExtra, m_account);
}

std::shared_ptr<HttpClient> AccountWork::client(std::shared_ptr<HttpClient> shared) const {
    if (!shared) return shared;
    return HttpClient::stamping(std::move(shared), QVariantMap{{AuthInterceptor::accountExtra, m_account}});
}

std::shared_ptr<HttpClient> AccountWork::client(Ref &ref) const { return client(ref.watch(dioProvider)); }

std::shared_ptr<HttpClient> AccountWork::client(ProviderContainer &container) const {
    return client(container.read(dioProvider));
}

std::optional<AccountWork> AccountWork::boundOf(const HttpClient &client) {
    const QVariant account = client.stampedExtra(AuthInterceptor::accountExtra);
    // An invalid value means the extra was never stamped; a client stamped with the empty id still
    // yields a work.
    if (!account.isValid()) return std::nullopt;
    return AccountWork(account.toString());
}

AccountWork AccountWork::ofEntry(Ref &ref) {
    return AccountWork(ref.watch(activeAccountHashProvider).value_or(QString()));
}

AccountChangedError::AccountChangedError(QString account) : StateError(kCode), m_account(std::move(account)) {}
