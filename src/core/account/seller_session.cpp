/*
 * Settles on a signed-in seller with a stored token, preferring the active account and otherwise
 * switching to the first seller listed. Every path that cannot end with such an account active
 * gives none.
 */
#include "core/account/seller_session.h"

#include "core/account/account_manager.h"
#include "core/account/account_switch.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"

#include <QPointer>

#include <algorithm>

namespace {

bool isSignedInSeller(const LocalAccount &account) {
    return account.role == QLatin1String("seller") && account.isLoggedIn;
}

} // namespace

QCoro::Task<std::optional<LocalAccount>> ensureSellerAccountActive(ProviderContainer *ref) {
    QPointer<ProviderContainer> container(ref ? ref : AppContainer::instance().container);
    AccountManager &manager = AccountManager::instance();
    co_await manager.init();
    const std::optional<LocalAccount> active = manager.activeAccount();
    if (active && isSignedInSeller(*active) && co_await manager.accessToken(active->hashId)) co_return active;

    // Only an account whose own token is stored: no request may go out with one account's
    // token against another account's local data.
    const QList<LocalAccount> accounts = manager.accounts();
    // Only the first match is tried: if its token is missing the result is none, even when a later
    // seller has one.
    const auto seller = std::find_if(accounts.cbegin(), accounts.cend(), isSignedInSeller);
    if (seller == accounts.cend() || !container) co_return std::nullopt;
    const LocalAccount target = *seller;
    // Checked before the switch, which would otherwise ask the server for the missing tokens.
    if (!(co_await manager.accessToken(target.hashId))) co_return std::nullopt;
    // False covers every outcome that leaves the target inactive, such as a held account or unsent
    // work the user keeps.
    if (!(co_await activateLinkedAccount(*container, target))) co_return std::nullopt;
    co_return target;
}
