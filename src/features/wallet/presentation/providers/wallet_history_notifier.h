#pragma once

#include "core/providers/async_value.h"
#include "core/providers/provider.h"
#include "features/wallet/data/wallet_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

class HttpClient;
class ProviderContainer;

// The wallet history, one page of 20 at a time. A failed page puts the holder in its error
// state; the retry starts again at page 1.
class WalletHistoryNotifier : public Notifier<AsyncValue<WalletHistoryState>> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit WalletHistoryNotifier(std::shared_ptr<HttpClient> client, QObject *parent = nullptr);

    // Starts loading page 1 (the registry calls it once when it creates the holder).
    void build();
    // Page 1 again.
    QCoro::Task<void> refresh();
    // Another page; nothing while a page loads, for the page shown, or outside 1..totalPages.
    QCoro::Task<void> goToPage(int page);
    // The server's CSV of the whole history (empty when the answer has no body); a failed
    // request reaches the caller.
    QCoro::Task<QByteArray> downloadExport();
    void dispose() { m_alive = false; }

    // GET /api/v1/wallet/history?page=p&page_size=20; a body that does not fit throws.
    static QCoro::Task<WalletHistoryState> fetchPage(std::shared_ptr<HttpClient> client, int page);

private:
    struct Loaded {
        std::optional<WalletHistoryState> page;
        std::exception_ptr error;
    };
    static QCoro::Task<Loaded> fetchGuarded(std::shared_ptr<HttpClient> client, int page);
    static QCoro::Task<void> loadFlow(QPointer<WalletHistoryNotifier> self, int page, bool markLoading);
    static QCoro::Task<void> pageFlow(QPointer<WalletHistoryNotifier> self, int page);
    void setLoaded(const Loaded &loaded);

    std::shared_ptr<HttpClient> m_client;
    bool m_alive = true;
};

extern NotifierProvider<WalletHistoryNotifier> walletHistoryProvider;

enum class WalletExportResult { saved, cancelled, failed };

// The history's CSV through the save dialog ("wallet_transactions.csv"): no bytes, a failed
// request or a failed write fail; a closed dialog is cancelled.
QCoro::Task<WalletExportResult> exportWalletHistory(std::shared_ptr<WalletHistoryNotifier> notifier);
