#pragma once

#include "core/providers/notifier.h"
#include "features/settings/domain/wallet_charge_packages.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class HttpClient;

struct WalletChargeState {
    bool busy = false; // a payment order is being opened

    bool operator==(const WalletChargeState &) const = default;
};

// The charge button's flow: asks the server for a payment order of one package and opens
// its payment page in the system browser. The user comes back through the return link.
class WalletChargeFlow : public Notifier<WalletChargeState> {
    Q_OBJECT
public:
    enum class Result {
        opened,         // the payment page is open in the browser
        ignored,        // a charge was already under way: nothing sent
        failed,         // no order, or no usable payment address
        browserRefused, // the browser did not open the payment page
    };

    explicit WalletChargeFlow(std::shared_ptr<HttpClient> client, QObject *parent = nullptr);

    // POST /api/v1/wallet/charge/init for `package`, then opens the answer's "redirect_url".
    QCoro::Task<Result> charge(WalletChargePackage package);

    // {"amount_rials": Toman × 10, "product_id": …}
    static QByteArray requestBody(const WalletChargePackage &package);
    // The payment page the server named, when the browser may open it: an https address,
    // or one on the API server's own origin (a payment page the API serves itself).
    static std::optional<QUrl> paymentPageOf(const QString &redirectUrl, const QUrl &apiBase);

    // The service's web site, where any amount can be charged.
    static QUrl webPanelUrl();
    // Opens the web site; false when the browser did not.
    static QCoro::Task<bool> openWebPanel();

private:
    static QCoro::Task<Result> chargeFlow(QPointer<WalletChargeFlow> self, std::shared_ptr<HttpClient> client,
                                          WalletChargePackage package);

    std::shared_ptr<HttpClient> m_client;
};
