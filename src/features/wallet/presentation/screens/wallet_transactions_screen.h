#pragma once

#include "core/providers/async_value.h"
#include "features/wallet/data/wallet_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class CompactIconButton;
class ProviderContainer;
class QScrollArea;
class QVBoxLayout;

// The whole wallet history, 20 rows a page, with its CSV export. The page last shown stays
// until the history is refreshed or dropped.
class WalletTransactionsScreen : public QWidget {
    Q_OBJECT
public:
    explicit WalletTransactionsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // "loading", "error" or "data".
    QString shownState() const { return m_shownState; }
    bool isExporting() const { return m_exporting; }
    QScrollArea *rowList() const;

    QCoro::Task<void> exportCsv();

private:
    static QCoro::Task<void> exportOf(QPointer<WalletTransactionsScreen> self);
    static QCoro::Task<void> refreshOf(QPointer<WalletTransactionsScreen> self);
    static QCoro::Task<void> goToPageOf(QPointer<WalletTransactionsScreen> self, int page);
    void render(const AsyncValue<WalletHistoryState> &value);
    QWidget *pageBody(const WalletHistoryState &state);
    void setExporting(bool exporting);

    ProviderContainer *m_container;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QScrollArea> m_list;
    CompactIconButton *m_exportButton = nullptr;
    QWidget *m_exportSpinner = nullptr;
    QString m_shownState;
    bool m_exporting = false;
};
