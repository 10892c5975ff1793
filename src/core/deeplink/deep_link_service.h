#pragma once

#include "core/deeplink/deep_link_source.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Path of a link with the custom scheme's host taken as its first word and empty segments
// dropped: "tessaro://wallet//charge-result" gives "/wallet/charge-result".
QString normalizedDeepLinkPath(const QUrl &uri);

// The route that opens a wallet charge result for `uri` ("/wallet/charge-result" with the
// link's query), or absent for every other link.
std::optional<QString> chargeResultLocation(const QUrl &uri);

// Opens the charge-result page for wallet charge links: the one that launched the
// application and those that arrive while it runs. Every other link is ignored.
class DeepLinkService : public QObject {
    Q_OBJECT
public:
    // Replaces the router's current location (a "go", not a push).
    using Navigate = std::function<void(const QString &location)>;

    // `links` is not owned and must outlive the service or be destroyed with it.
    DeepLinkService(Navigate navigate, DeepLinkSource *links, QObject *parent = nullptr);
    ~DeepLinkService() override;

    // Handles the initial link, then listens for later ones. Never throws.
    QCoro::Task<void> start();
    // Stops listening; links already waiting for the next turn of the event loop are dropped.
    void dispose();

private:
    static QCoro::Task<void> run(QPointer<DeepLinkService> self, QPointer<DeepLinkSource> links);
    void subscribe();
    void handle(const QUrl &uri);

    Navigate m_navigate;
    QPointer<DeepLinkSource> m_links;
    QMetaObject::Connection m_subscription;
    bool m_started = false;
    bool m_disposed = false;
};
