#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// What a paid call took from the wallet, measured on the balance read before and after it:
// the server may charge for an answer that fails or comes back empty, and the user is told
// either way.
namespace paid_action_cost {

// The wallet's balance in Toman (fetchWalletBalanceToman), or none when it cannot be read.
// Never fails.
QCoro::Task<std::optional<int>> readBalance(std::shared_ptr<HttpClient> client);
// The fall of the balance between two readings; none when either is missing or it did not
// fall.
std::optional<int> taken(std::optional<int> before, std::optional<int> after);

// "هزینه: " and the amount in Tolan, for a result that was paid for.
QString costLine(int toman);
// The amount in Tolan taken for an answer that failed or came back empty.
QString chargedForFailureLine(int toman);
// `message` with the cost on a line of its own: the cost line after a result, the charged
// line after a failure; the message alone without a charge.
QString withCost(const QString &message, std::optional<int> toman, bool succeeded);

} // namespace paid_action_cost
