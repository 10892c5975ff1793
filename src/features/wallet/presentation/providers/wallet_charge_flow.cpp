/*
 * Runs one wallet charge from the button to the browser: it posts the order, checks the address
 * the server answers with and hands it to the system browser. The busy flag in the state is raised
 * before the request and lowered after the browser step, and a second charge in between is
 * ignored. The flow is a static coroutine that holds its own client and a guarded pointer, so it
 * can finish after the notifier is gone.
 */
#include "features/wallet/presentation/providers/wallet_charge_flow.h"

#include "core/network/http_client.h"
#include "core/settings/runtime_settings.h"
#include "core/utils/url_launcher.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QCoro::Task<HttpResponse> postChargeInit(std::shared_ptr<HttpClient> client, QByteArray body) {
    RequestOptions request;
    request.method = QByteArrayLiteral("POST");
    request.path = QStringLiteral("/api/v1/wallet/charge/init");
    request.body = std::move(body);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    co_return co_await client->fetch(std::move(request));
}

QCoro::Task<bool> openInBrowser(QUrl url) { co_return co_await UrlLauncher::instance().open(std::move(url)); }

// port(-1) gives -1 where no port is written, so an address with port 80 spelled out does not
// match the same host without it.
bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

} // namespace

WalletChargeFlow::WalletChargeFlow(std::shared_ptr<HttpClient> client, QObject *parent)
    : Notifier(WalletChargeState{}, parent), m_client(std::move(client)) {}

QByteArray WalletChargeFlow::requestBody(const WalletChargePackage &package) {
    // QJsonObject writes its keys sorted, which is the order the server documents.
    const QJsonObject body{{QStringLiteral("amount_rials"), qint64(package.amountToman) * 10},
                           {QStringLiteral("product_id"), package.productId}};
    // The amount is widened to qint64 before the multiplication: 250,000,000 Toman becomes
    // 2,500,000,000 Rials, which a 32-bit int cannot hold.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<QUrl> WalletChargeFlow::paymentPageOf(const QString &redirectUrl, const QUrl &apiBase) {
    // Strict parsing rejects a malformed address instead of repairing it; a relative path parses
    // but has no host, so it is refused as well.
    const QUrl url(redirectUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) return url;
    if (apiBase.isValid() && !apiBase.host().isEmpty() && sameOrigin(url, apiBase)) return url;
    return std::nullopt;
}

QUrl WalletChargeFlow::webPanelUrl() { return QUrl(runtime_settings::supportSiteUrl()); }

QCoro::Task<bool> WalletChargeFlow::openWebPanel() { co_return co_await openInBrowser(webPanelUrl()); }

QCoro::Task<WalletChargeFlow::Result> WalletChargeFlow::charge(WalletChargePackage package) {
    return chargeFlow(QPointer(this), m_client, std::move(package));
}

QCoro::Task<WalletChargeFlow::Result> WalletChargeFlow::chargeFlow(QPointer<WalletChargeFlow> self,
                                                                   std::shared_ptr<HttpClient> client,
                                                                   WalletChargePackage package) {
    if (!self || self->state().busy) co_return Result::ignored;
    // Set before the first co_await, so a second tap handled while the request is out already
    // finds the flow busy.
    self->setState(WalletChargeState{true});
    Result result = Result::failed;
    std::optional<QUrl> page;
    try {
        if (client) {
            const HttpResponse response = co_await postChargeInit(client, requestBody(package));
            const QJsonValue redirect = response.data.toObject().value(QStringLiteral("redirect_url"));
            if (redirect.isString()) page = paymentPageOf(redirect.toString(), client->baseUrl());
        }
    } catch (...) {
        // A request that throws leaves no page, so the result keeps its initial value, failed.
        page.reset();
    }
    if (page) {
        bool opened = false;
        try {
            opened = co_await openInBrowser(*page);
        } catch (...) {
            opened = false;
        }
        result = opened ? Result::opened : Result::browserRefused;
    }
    // Failures above are caught, so control gets here whatever happened and the button is freed;
    // the notifier may have been destroyed during the waits.
    if (self) self->setState(WalletChargeState{false});
    co_return result;
}
