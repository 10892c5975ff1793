/*
 * Works out what the page after a wallet charge shows, from the status and ids it was opened with
 * and from the order the server returns. start() launches loadFlow once; it fetches the order, has
 * the wallet data read again and puts the result into the state. outcome() and lines() read that
 * state and fall back to the constructor's values while there is no order. A status handed to the
 * page is only a claim, so success is shown once the order itself reports it. The flow runs
 * detached and may outlive the notifier.
 */
#include "features/wallet/presentation/providers/charge_result_notifier.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/jalali_date.h"
#include "core/utils/json_fields.h"
#include "core/utils/number_format.h"
#include "features/wallet/presentation/providers/wallet_data_notifier.h"
#include "features/wallet/presentation/wallet_texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The client is held by value, so it stays alive in the coroutine until the response has arrived.
QCoro::Task<HttpResponse> orderRequest(std::shared_ptr<HttpClient> client, qint64 orderId) {
    co_return co_await client->get(QStringLiteral("/api/v1/wallet/charge/order/") + QString::number(orderId));
}

// The text of any JSON value ("12" for a number, the text itself, compact JSON for a list or
// an object, "" for null).
QString chargeResultTextOf(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double n = value.toDouble();
        // JSON numbers are doubles, and below 9.0e15 each whole number is held exactly and fits
        // qint64, so an id prints as "42" without an exponent. Other values use 17 significant
        // digits, enough to give the same double back.
        const bool whole = std::fabs(n) < 9.0e15 && std::trunc(n) == n;
        return whole ? QString::number(qint64(n)) : QString::number(n, 'g', 17);
    }
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A missing field arrives as an undefined value and ends here as well, like null.
    return QString();
}

QString outcomeWord(ChargeOutcome outcome) {
    switch (outcome) {
    case ChargeOutcome::success: return WalletTexts::statusSuccess;
    case ChargeOutcome::pending: return WalletTexts::statusPending;
    case ChargeOutcome::failure: return WalletTexts::statusFailure;
    }
    // The switch names every outcome without a default; this return only serves a value outside
    // the enumerators.
    return WalletTexts::statusFailure;
}

} // namespace

// The state's first field starts true only when there is an order to fetch, and loadFlow sets it
// to false at the end. The base is built before the members, so it reads the parameter orderId and
// not m_orderId.
ChargeResultNotifier::ChargeResultNotifier(ProviderContainer *container, QString status, std::optional<qint64> orderId,
                                           std::optional<QString> refId, QObject *parent)
    : Notifier(ChargeResultState{orderId.has_value(), std::nullopt}, parent), m_container(container),
      m_status(std::move(status)), m_orderId(orderId), m_refId(std::move(refId)) {}

ChargeOutcome ChargeResultNotifier::outcomeOfStatus(const QString &status) {
    // Letter case is ignored, so "PAID" is a success. Any word not listed, the empty one included,
    // counts as a failure.
    const QString s = status.toLower();
    if (s == QLatin1String("paid") || s == QLatin1String("success") || s == QLatin1String("ok"))
        return ChargeOutcome::success;
    if (s == QLatin1String("pending")) return ChargeOutcome::pending;
    return ChargeOutcome::failure;
}

ChargeOutcome ChargeResultNotifier::outcome() const {
    const std::optional<ChargeOrder> &order = state().order;
    // The order's status outranks the claim in both directions. An order that carries no status
    // leaves the decision to the claim below, where "ok" reads as pending and "failed" stays a
    // failure.
    if (order && order->status) return outcomeOfStatus(*order->status);
    const ChargeOutcome claimed = outcomeOfStatus(m_status);
    // Only the server's word on the order makes a payment successful.
    return claimed == ChargeOutcome::success ? ChargeOutcome::pending : claimed;
}

ChargeOrder ChargeResultNotifier::parseOrder(const QJsonObject &body) {
    ChargeOrder order;
    order.status = json_fields::optionalString(body, QStringLiteral("status"));
    // The id may come as a number or as text, and both end up as the same string.
    order.orderId = chargeResultTextOf(body.value(QStringLiteral("order_id")));
    order.amountToman = json_fields::optionalTruncatedInt(body, QStringLiteral("amount_toman")).value_or(0);
    const QJsonValue gateway = body.value(QStringLiteral("gateway"));
    order.gateway = gateway.isUndefined() || gateway.isNull() ? QStringLiteral("-") : chargeResultTextOf(gateway);
    const QJsonValue ref = body.value(QStringLiteral("ref_id"));
    // A reference of another kind is passed over and leaves the field empty, for which lines()
    // shows no row.
    if (ref.isString()) order.refId = ref.toString();
    // A missing balance becomes 0, and lines() shows the balance only above 0.
    order.balanceRialsAfter =
        json_fields::optionalTruncatedInt(body, QStringLiteral("balance_rials_after")).value_or(0);
    const QJsonValue created = body.value(QStringLiteral("created_at"));
    if (created.isString())
        if (const std::optional<QDateTime> at = parseIsoDateTime(created.toString()))
            order.createdDay = at->toLocalTime().date();
    return order;
}

QCoro::Task<ChargeOrder> ChargeResultNotifier::fetchOrder(std::shared_ptr<HttpClient> client, qint64 orderId) {
    // loadFlow catches this like any failed request, so a missing client ends the loading without
    // an order.
    if (!client) throw StateError(QStringLiteral("wallet_client_unavailable"));
    const HttpResponse response = co_await orderRequest(client, orderId);
    if (!response.data.isObject()) throw FormatError(QStringLiteral("charge order: body is not an object"));
    co_return parseOrder(response.data.toObject());
}

void ChargeResultNotifier::start() {
    // A second call must not send another request or refresh the wallet again.
    if (m_started) return;
    m_started = true;
    if (!m_orderId) {
        // Without an order id there is nothing to check, but a claimed success may have changed
        // the balance, so the wallet is read again.
        if (outcomeOfStatus(m_status) == ChargeOutcome::success) refreshWallet();
        return;
    }
    // The client is taken from the account active at this moment and handed to the flow, which
    // uses it to the end. Without a container it is null, and the flow finishes without an order.
    std::shared_ptr<HttpClient> client = m_container ? AccountWork::ofActive().client(*m_container) : nullptr;
    runDetached(loadFlow(QPointer(this), client), QStringLiteral("charge result"));
}

void ChargeResultNotifier::refreshWallet() {
    if (m_container) refreshWalletData(*m_container);
}

QCoro::Task<void> ChargeResultNotifier::loadFlow(QPointer<ChargeResultNotifier> self,
                                                 std::shared_ptr<HttpClient> client) {
    // Whatever is needed after the request is copied before the co_await, because the notifier may
    // be destroyed meanwhile. The id is present here, as start() returns earlier without one.
    const qint64 id = *self->m_orderId;
    const bool claimedSuccess = outcomeOfStatus(self->m_status) == ChargeOutcome::success;
    const QPointer<ProviderContainer> container = self->m_container;
    std::optional<ChargeOrder> order;
    try {
        order = co_await fetchOrder(client, id);
    } catch (...) {
        // Any failure ends as "no order": the page stops loading, and a claimed success keeps
        // reading as pending.
        order.reset();
    }
    // A loaded order, or a claimed success that could not be checked, has the wallet read
    // again, even when the page has been left meanwhile.
    if ((order || claimedSuccess) && container) refreshWalletData(*container);
    if (!self) co_return;
    self->setState(ChargeResultState{false, order});
}

// Gives the rows of the loaded order, or a shorter list made from the page's own values while
// loading and after a failure. Opened with "paid" and an order id but no reference, the page shows
// the order id and the pending word until the order arrives.
QList<QPair<QString, QString>> ChargeResultNotifier::lines() const {
    QList<QPair<QString, QString>> out;
    if (const std::optional<ChargeOrder> &order = state().order) {
        out.append({WalletTexts::transactionId, QStringLiteral("#") + toPersianNumeral(order->orderId)});
        out.append({WalletTexts::amount, formatCoinsFromToman(double(order->amountToman))});
        out.append({WalletTexts::gateway, order->gateway});
        if (!order->refId.isEmpty()) out.append({WalletTexts::trackingCode, toPersianNumeral(order->refId)});
        // The balance is in rials while the amount above is in Toman, hence the two formatters;
        // swapping them would be wrong by a factor of ten.
        if (order->balanceRialsAfter > 0)
            out.append({WalletTexts::walletBalance, formatCoinsFromRials(double(order->balanceRialsAfter))});
        if (order->createdDay) out.append({WalletTexts::date, formatJalali(JalaliDate::fromDate(*order->createdDay))});
        return out;
    }
    if (m_orderId) out.append({WalletTexts::orderId, QStringLiteral("#") + formatPersianInt(*m_orderId)});
    if (m_refId && !m_refId->isEmpty()) out.append({WalletTexts::trackingCode, toPersianNumeral(*m_refId)});
    out.append({WalletTexts::status, outcomeWord(outcome())});
    return out;
}
