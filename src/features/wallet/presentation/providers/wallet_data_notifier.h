#pragma once

#include "core/providers/async_value.h"
#include "core/providers/provider.h"
#include "features/wallet/data/wallet_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

class HttpClient;
class ProviderContainer;
class RemoteConfig;

// The wallet screen's data. Its load never fails: a balance that cannot be read gives 0
// and no rows, a history that cannot be read gives the balance with no rows.
class WalletDataNotifier : public Notifier<AsyncValue<WalletData>> {
    Q_OBJECT
public:
    static constexpr int kFirstPageSize = 10;

    WalletDataNotifier(ProviderContainer *container, std::shared_ptr<HttpClient> client,
                       std::shared_ptr<RemoteConfig> config, QObject *parent = nullptr);

    // Starts the first load (the registry calls it once when it creates the holder).
    void build();
    // Loads again (the data shown stays meanwhile), then drops the dashboards' balance so
    // they read it again.
    QCoro::Task<void> refresh();
    // The registry dropped the holder: loads still on their way set nothing.
    void dispose() { m_alive = false; }

    // The threshold ("wallet.low_balance_threshold", else 10,000 Toman), the balance, then
    // the first history page of 10.
    static QCoro::Task<WalletData> load(std::shared_ptr<HttpClient> client, std::shared_ptr<RemoteConfig> config);
    static WalletPricing loadPricing(const RemoteConfig *config);

private:
    static QCoro::Task<void> loadFlow(QPointer<WalletDataNotifier> self);
    static QCoro::Task<void> refreshFlow(QPointer<WalletDataNotifier> self);

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<RemoteConfig> m_config;
    bool m_alive = true;
};

extern NotifierProvider<WalletDataNotifier> walletDataProvider;

// Refreshes the wallet screen's data in place when it is held, else lets it load afresh;
// the dashboards' balance is read again either way.
void refreshWalletData(ProviderContainer &container);
