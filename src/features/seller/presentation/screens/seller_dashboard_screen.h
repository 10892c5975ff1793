#pragma once

#include "core/providers/async_value.h"
#include "features/seller/presentation/providers/seller_dashboard_provider.h"
#include "shared/navigation/per_account_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QScrollArea;
class QVBoxLayout;

// The seller's home page: the receivable and payable totals, the wallet balance, four
// quick tiles, the installments due today or earlier and the newest transactions. It
// refreshes everything from the server once after it is first shown; a reload keeps the
// data on screen (a failed one says so in a snack bar). Narrow windows get one column and
// the new-transaction button under the summary; windows with side navigation carry the
// button in the header; desktop-wide windows lay the two lists side by side.
class SellerDashboardScreen : public QWidget {
    Q_OBJECT
public:
    // The page layouts: narrow, with side navigation, desktop wide.
    enum Form { narrow = 0, sideNav = 1, desktop = 2 };

    // Follows `container`, or the application's registry when none is given.
    explicit SellerDashboardScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    Form form() const { return m_form; }
    // What the page shows now: "skeleton", "error" or "data".
    QString shownState() const { return m_shown; }
    // The boot load's full refresh has ended.
    bool bootLoadDone() const { return m_bootDone; }
    // The pull-to-refresh and the retry: the full refresh.
    QCoro::Task<void> refresh();

    // The subtitle of the "قسط امروز" tile for today's rows.
    static QString todaySubtitle(const TodayInstallmentHomeStats &stats);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> bootLoad(QPointer<SellerDashboardScreen> self);
    void followState(const AsyncValue<DashboardData> &value);
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildContent(const DashboardData &data);
    QWidget *summary(const DashboardData &data);
    QWidget *mobileColumn(const DashboardData &data);
    QWidget *desktopRow(const DashboardData &data);
    QWidget *priorityBlock(const DashboardData &data, bool desktop);
    QWidget *recentBlock(const DashboardData &data);
    QWidget *installmentTile(const InstallmentWithTransaction &row);
    QWidget *transactionTile(const Transaction &tx);
    Form formForWidth() const;
    void open(const QString &location, bool push, const QVariant &extra = {});
    void openCreateSheet();

    ProviderContainer *m_container;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_body;
    QPointer<QScrollArea> m_scroll;
    AsyncValue<DashboardData> m_state = AsyncValue<DashboardData>::loading();
    std::optional<QString> m_walletText;
    Form m_form = narrow;
    bool m_built = false;
    bool m_bootScheduled = false;
    bool m_bootDone = false;
    std::exception_ptr m_reportedError;
    QString m_shown;
};

// The page of the seller's home branch: a dashboard per active account (a new account gets
// a new dashboard with its own boot load).
class SellerHomeTab : public PerAccountPage {
    Q_OBJECT
public:
    explicit SellerHomeTab(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    SellerDashboardScreen *dashboard() const { return qobject_cast<SellerDashboardScreen *>(content()); }
};
