/*
 * Reads a seller's SMS copy switches and the price of one SMS from the server, and holds the
 * switch positions the settings show. SellerCopySwitches keeps the shown state for each category:
 * follow() brings in the server's map, and change() moves a switch first and saves it afterwards.
 * A saved change invalidates sellerSmsCopiesProvider, so the map is read again and can come back
 * through follow(). The price goes its own way and ends as 0 instead of an error.
 */
#include "features/notifications/presentation/providers/notification_settings_providers.h"

#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/account/account_work.h"
#include "core/async/with_timeout.h"
#include "core/network/http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/json_fields.h"

#include <chrono>

Provider<std::shared_ptr<SellerSmsCopyApi>> sellerSmsCopyApiProvider("sellerSmsCopyApiProvider", [](Ref &ref) {
    return std::make_shared<SellerSmsCopyApi>(AccountWork::ofEntry(ref).client(ref));
});

namespace {

// The API is taken by value so that the coroutine frame keeps it alive while the request is
// awaited.
QCoro::Task<QMap<QString, bool>> copiesOf(std::shared_ptr<SellerSmsCopyApi> api) {
    co_return co_await api->getCopies();
}

QCoro::Task<HttpResponse> pricingRequest(std::shared_ptr<HttpClient> client) {
    QString path = QStringLiteral("/api/v1/wallet/pricing");
    co_return co_await client->get(path);
}

} // namespace

FutureProvider<QMap<QString, bool>> sellerSmsCopiesProvider("sellerSmsCopiesProvider", [](Ref &ref) {
    return copiesOf(ref.watch(sellerSmsCopyApiProvider));
});

// The general "sms_cost" is read only when the role's key yields no number; a role price of 0
// stays 0. The division drops the remainder, so 1259 rials give 125 Toman.
QCoro::Task<int> fetchSmsCostToman(std::shared_ptr<HttpClient> client, bool seller) {
    try {
        if (!client) co_return 0;
        const std::optional<HttpResponse> response =
            co_await withTimeout(pricingRequest(client), std::chrono::milliseconds(6000));
        if (!response) co_return 0;
        const QJsonObject body = response->data.toObject();
        const QString key = seller ? QStringLiteral("sms_cost_seller") : QStringLiteral("sms_cost_buyer");
        std::optional<qint64> rials = json_fields::optionalTruncatedInt(body, key);
        if (!rials) rials = json_fields::optionalTruncatedInt(body, QStringLiteral("sms_cost"));
        co_return int(rials.value_or(0) / 10);
    } catch (...) {
        co_return 0;
    }
}

FutureProvider<int> smsCostTomanProvider("smsCostTomanProvider", [](Ref &ref) {
    const bool seller = ref.watch(activeAccountIsSellerProvider);
    return fetchSmsCostToman(AccountWork::ofEntry(ref).client(ref.container()), seller);
});

// The variable exists only to make this call during static initialisation. It must stay below the
// provider's definition, because objects in one source file are initialised from top to bottom.
[[maybe_unused]] static const bool copiesScoped = AccountScope::registerPerAccount(sellerSmsCopiesProvider);

// Each known category gets an entry here. changeFlow refuses a category that has none, and follow
// fills only the entries that exist.
SellerCopySwitches::SellerCopySwitches(ProviderContainer *container, QObject *parent)
    : Notifier({}, parent), m_container(container) {
    QMap<QString, CopySwitchState> initial;
    for (const SellerSmsCopyCategory &c : seller_sms_copies::categories()) initial.insert(c.key, CopySwitchState{});
    setState(std::move(initial));
}

void SellerCopySwitches::set(const QString &category, CopySwitchState s) {
    QMap<QString, CopySwitchState> next = state();
    next.insert(category, s);
    if (next != state()) setState(std::move(next));
}

// A category absent from the server's map counts as on, and server keys without an entry are
// ignored. A busy switch keeps its position, so a map that arrives during a save cannot move it
// back.
void SellerCopySwitches::follow(const QMap<QString, bool> &server) {
    QMap<QString, CopySwitchState> next = state();
    for (auto it = next.begin(); it != next.end(); ++it)
        if (!it->busy) it->value = server.value(it.key(), true);
    if (next != state()) setState(std::move(next));
}

QCoro::Task<bool> SellerCopySwitches::change(QString category, bool enabled) {
    return changeFlow(QPointer(this), category, enabled);
}

// Static, with a QPointer, because the notifier may be destroyed while the save is awaited; self
// has to be tested again after that. Marking the switch busy before the await is what stops a
// second change.
QCoro::Task<bool> SellerCopySwitches::changeFlow(QPointer<SellerCopySwitches> self, QString category, bool enabled) {
    if (!self || !self->m_container || !self->state().contains(category)) co_return false;
    const CopySwitchState before = self->state().value(category);
    if (before.busy) co_return true; // a change is on its way: the switch does not move
    self->set(category, CopySwitchState{enabled, true});
    std::shared_ptr<SellerSmsCopyApi> api = self->m_container->read(sellerSmsCopyApiProvider);
    bool saved = true;
    try {
        co_await api->setCopy(category, enabled);
    } catch (...) {
        saved = false;
    }
    if (!self) co_return saved;
    // Busy is cleared before the provider is invalidated, so the map read next may set this switch
    // too. A failure restores the position held before the change.
    self->set(category, CopySwitchState{saved ? enabled : before.value, false});
    if (saved && self->m_container) self->m_container->invalidate(sellerSmsCopiesProvider);
    co_return saved;
}
