#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider.h"
#include "features/notifications/data/seller_sms_copy_api.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>

#include <memory>

extern Provider<std::shared_ptr<SellerSmsCopyApi>> sellerSmsCopyApiProvider;
// The seller's copy switches as the server holds them.
extern FutureProvider<QMap<QString, bool>> sellerSmsCopiesProvider;
// The price of one notification SMS in Toman for the active account's role (0 when it cannot
// be read); worked out again when the role changes.
extern FutureProvider<int> smsCostTomanProvider;

// GET /api/v1/wallet/pricing within 6 s: "sms_cost_seller" or "sms_cost_buyer" by role, else
// "sms_cost", truncated, in rials, then / 10. Any failure gives 0.
QCoro::Task<int> fetchSmsCostToman(std::shared_ptr<HttpClient> client, bool seller);

// One copy switch as shown: its position and whether its change is on its way.
struct CopySwitchState {
    bool value = true;
    bool busy = false;
    bool operator==(const CopySwitchState &) const = default;
};

// The copy switches of the notification settings: a switch moves at once, cannot move again
// while its change is on its way, goes back when the change fails and follows the server's
// map otherwise.
class SellerCopySwitches : public Notifier<QMap<QString, CopySwitchState>> {
    Q_OBJECT
public:
    explicit SellerCopySwitches(ProviderContainer *container, QObject *parent = nullptr);

    // The server's map arrived (again): every switch that is not busy takes its value.
    void follow(const QMap<QString, bool> &server);
    // Moves a switch; false when the change could not be saved (the switch is back).
    QCoro::Task<bool> change(QString category, bool enabled);

private:
    static QCoro::Task<bool> changeFlow(QPointer<SellerCopySwitches> self, QString category, bool enabled);
    void set(const QString &category, CopySwitchState s);

    QPointer<ProviderContainer> m_container;
};
