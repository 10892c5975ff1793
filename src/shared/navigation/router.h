#pragma once

#include "shared/navigation/route_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class PageStackView;
class RoutePage;
class Router;

// The router's handle on one shell: the container of its branch navigators, the index of
// the branch shown, and the way to switch branches. Each branch keeps its own page stack
// while another is shown; a branch is built on its first visit.
class NavigationShell : public QObject {
    Q_OBJECT
public:
    NavigationShell(Router *router, int entryIndex, QObject *parent = nullptr);
    ~NavigationShell() override;

    int currentIndex() const { return m_current; }
    int branchCount() const;
    // The view holding the branch navigators; the shell screen places it.
    QWidget *branchContainer() const;
    // Switches to a branch. The branch shows its last page again, or its first page when
    // `initialLocation` is true (or it was never visited).
    void goBranch(int index, bool initialLocation = false);

    // The locations stacked on a branch, bottom first (empty before its first visit).
    QStringList branchLocations(int index) const;
    PageStackView *branchView(int index) const;
    int entryIndex() const { return m_entryIndex; }
    Router *router() const { return m_router; }

Q_SIGNALS:
    void currentIndexChanged(int index);

private:
    friend class Router;
    PageStackView *ensureBranch(int index);
    void setCurrent(int index);

    Router *m_router;
    int m_entryIndex;
    int m_current = 0;
    QPointer<QWidget> m_container;
    QList<QPointer<PageStackView>> m_branches;
};

// The application's router: matches locations against its table, runs the global
// asynchronous redirect and the routes' redirects, and shows the pages on a root navigator
// and on the navigators of its shells.
class Router : public QObject {
    Q_OBJECT
public:
    using GlobalRedirect = std::function<QCoro::Task<std::optional<QString>>(RouterState)>;
    using ErrorBuilder = std::function<QWidget *(const RouterState &)>;

    explicit Router(RouteTable table, QObject *parent = nullptr);
    ~Router() override;

    void setGlobalRedirect(GlobalRedirect redirect) { m_redirect = std::move(redirect); }
    void setErrorBuilder(ErrorBuilder builder) { m_errorBuilder = std::move(builder); }
    void setRedirectLimit(int limit) { m_redirectLimit = limit; }
    int redirectLimit() const { return m_redirectLimit; }
    const RouteTable &table() const { return m_table; }

    // The view of the root navigator; created on first use, owned by the router until a
    // parent takes it.
    QWidget *view();

    // Navigation. Each runs the redirects first; the result is applied when they finish,
    // unless a navigation started later has been applied meanwhile (then it is dropped).
    void go(const QString &location, const QVariant &extra = {});
    void push(const QString &location, const QVariant &extra = {});
    void replace(const QString &location, const QVariant &extra = {});
    // Removes the top page of the active navigator; false when there is nothing to pop.
    bool pop();
    bool canPop() const;

    enum class NavigationKind { Go, Push, Replace, RestoreBranch };
    // The awaitable form of the calls above; true when a page (possibly the error page)
    // was shown, false when the navigation was dropped.
    QCoro::Task<bool> navigate(NavigationKind kind, QString location, QVariant extra = {});

    // The location now shown (the top page of the active navigator).
    QString currentLocation() const;
    // The state of the page now shown.
    RouterState currentState() const;
    // The screen widget now shown (inside its routed page), for tests and dialogs.
    QWidget *currentScreen() const;
    // The routed page now shown (the top page of the active navigator).
    RoutePage *currentPage() const;
    // Number of pages on the root navigator.
    int rootDepth() const;
    // The shell now shown, if any.
    NavigationShell *currentShell() const;

    // The router whose pages hold `widget` (none outside every router's view).
    static Router *of(const QWidget *widget);

    // Navigations whose redirects are still running.
    int pendingNavigations() const { return m_pending; }

Q_SIGNALS:
    void locationChanged(const QString &location);

private:
    struct RootRecord {
        QPointer<RoutePage> page;        // the page on the root navigator
        QPointer<NavigationShell> shell; // set when that page is a shell
        int entryIndex = -1;
    };

    static QCoro::Task<bool> run(QPointer<Router> self, quint64 sequence, NavigationKind kind, QString location,
                                 QVariant extra);
    void apply(NavigationKind kind, const QString &location, const QVariant &extra, const RouteMatch &match,
               const QVariantMap &arguments, const QString &error);
    void applyPages(NavigationKind kind, const QString &location, const QVariant &extra, const RouteMatch &match,
                    const QVariantMap &arguments, const QString &error);
    bool popPage();
    // The keyboard across a navigation: taken from the pages before they change, and given
    // to the page shown once they have.
    void releaseFocus();
    void settleFocus();
    // A dialog or sheet held the keyboard through a navigation: the page shown gets it once
    // the last one has closed.
    void settleFocusAfterRoutes();
    RoutePage *buildPage(const RouteDefinition *route, const RouterState &state, const QVariantMap &arguments);
    RoutePage *buildErrorPage(const RouterState &state);
    RouterState levelState(const RouteMatch &match, int level, const QVariant &extra) const;
    void showBranchChain(NavigationShell *shell, const RouteMatch &match, const QVariant &extra,
                         const QVariantMap &arguments);
    NavigationShell *createShell(int entryIndex, PageStackView *root);
    void clearRoot();
    void ensureView();

    friend class NavigationShell;
    RouteTable m_table;
    GlobalRedirect m_redirect;
    ErrorBuilder m_errorBuilder;
    int m_redirectLimit = 5;
    int m_pending = 0;
    // Navigations are numbered as they start; a result older than the last one applied is dropped.
    quint64 m_lastStarted = 0;
    quint64 m_lastApplied = 0;
    QPointer<PageStackView> m_rootView;
    QList<RootRecord> m_root;
    bool m_focusWaitsForRoutes = false;
};
