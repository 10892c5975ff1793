#pragma once

#include "core/providers/async_value.h"
#include "features/buyer/presentation/providers/buyer_providers.h"
#include "shared/navigation/per_account_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class PullToRefresh;
class QScrollArea;
class QVBoxLayout;

// The buyer's home: what he must pay and is to receive, the wallet balance, four quick
// tiles, the installments due today or earlier, his credit score and the installments of
// the next seven days. Narrow windows get one column with the payment button under the
// tiles; windows with side navigation carry the button in the header; desktop-wide windows
// lay the lists and the quick actions in two columns. The skeleton stays while an account
// switch runs. A dashboard error is shown with a retry, whatever it is: only the token stage
// (a refresh the server refused) and the session check (a session the server proved over)
// end the session.
class BuyerHomeScreen : public QWidget {
    Q_OBJECT
public:
    enum Form { narrow = 0, sideNav = 1, desktop = 2 };

    struct Options {
        // Whether the stored session still holds (the session checker by default).
        std::function<QCoro::Task<bool>()> sessionCheck;
        // Opens a location: pushed above the shell, or the branch switched (the router by default).
        std::function<void(const QString &location, bool push)> navigate;
    };

    explicit BuyerHomeScreen(ProviderContainer *container = nullptr, Options options = {}, QWidget *parent = nullptr);

    Form form() const { return m_form; }
    // What the page shows now: "skeleton", "error" or "data".
    QString shownState() const { return m_shown; }
    bool bootLoadDone() const { return m_bootDone; }
    // The pull-to-refresh, the keys and the retry: the dashboard's full refresh.
    QCoro::Task<void> refresh();
    QScrollArea *scrollArea() const { return m_scroll; }
    PullToRefresh *pullToRefresh() const { return m_pull; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> bootLoad(QPointer<BuyerHomeScreen> self);
    static QCoro::Task<void> signOutAndLeave(QPointer<BuyerHomeScreen> self);
    void followState(const AsyncValue<BuyerDashboard> &value);
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildContent(const BuyerDashboard &board);
    QWidget *summary(const BuyerDashboard &board);
    QWidget *mobileContent(const BuyerDashboard &board);
    QWidget *desktopContent(const BuyerDashboard &board);
    QWidget *priorityBlock(const BuyerDashboard &board);
    QWidget *creditBlock(const BuyerDashboard &board, bool desktopLayout);
    QWidget *upcomingBlock(const BuyerDashboard &board);
    QWidget *installmentTile(const BuyerInstallmentItem &item);
    QWidget *creditTile(int score, const QString &grade);
    Form formForWidth() const;
    void open(const QString &location, bool push);

    ProviderContainer *m_container;
    Options m_options;
    std::optional<QString> m_account;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_header;
    QScrollArea *m_scroll = nullptr;
    PullToRefresh *m_pull = nullptr;
    AsyncValue<BuyerDashboard> m_state = AsyncValue<BuyerDashboard>::loading();
    std::optional<QString> m_walletText;
    bool m_switching = false;
    Form m_form = narrow;
    bool m_built = false;
    bool m_bootScheduled = false;
    bool m_bootDone = false;
    bool m_signingOut = false;
    QString m_shown;
};

// The page of the buyer's home branch: a home per active account (a new account gets a
// new screen with its own boot).
class BuyerHomeTab : public PerAccountPage {
    Q_OBJECT
public:
    explicit BuyerHomeTab(ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    BuyerHomeScreen *home() const { return qobject_cast<BuyerHomeScreen *>(content()); }
};
