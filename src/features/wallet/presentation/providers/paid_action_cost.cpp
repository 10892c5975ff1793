/*
 * Turns two wallet balance readings into the cost text shown with a paid call's answer. A caller
 * takes readBalance before and after the call, gives both to taken, and passes the difference to
 * withCost, which picks the wording by success or failure. A reading that is missing travels as
 * nullopt, so the message then stays as it was.
 */
#include "features/wallet/presentation/providers/paid_action_cost.h"

#include "core/utils/number_format.h"
#include "core/utils/price_format.h"
#include "features/wallet/presentation/providers/wallet_providers.h"
#include "features/wallet/presentation/wallet_texts.h"

namespace paid_action_cost {

QCoro::Task<std::optional<int>> readBalance(std::shared_ptr<HttpClient> client) {
    try {
        if (!client) co_return std::nullopt;
        const int toman = co_await fetchWalletBalanceToman(client);
        co_return toman;
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<int> taken(std::optional<int> before, std::optional<int> after) {
    // A balance that rose, say by a top-up between the readings, counts as no charge: 5000 then
    // 4200 gives 800, 4200 then 5000 gives none.
    if (!before || !after || *after >= *before) return std::nullopt;
    return *before - *after;
}

QString costLine(int toman) { return WalletTexts::costPrefix + formatPriceCoinsFromToman(toman); }

QString chargedForFailureLine(int toman) {
    return WalletTexts::chargedForFailure.arg(formatPriceCoinsFromToman(toman));
}

QString withCost(const QString &message, std::optional<int> toman, bool succeeded) {
    if (!toman) return message;
    return message + QLatin1Char('\n') + (succeeded ? costLine(*toman) : chargedForFailureLine(*toman));
}

} // namespace paid_action_cost
