#include "shared/navigation/router.h"

#include "core/async/detached.h"
#include "shared/navigation/page_snack_bars.h"
#include "shared/navigation/route_pages.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

// ---- NavigationShell ----

NavigationShell::NavigationShell(Router *router, int entryIndex, QObject *parent)
    : QObject(parent), m_router(router), m_entryIndex(entryIndex) {
    auto *container = new QStackedWidget();
    container->setObjectName(QStringLiteral("shellBranchContainer"));
    m_container = container;
    const int n = branchCount();
    for (int i = 0; i < n; ++i) m_branches.append(QPointer<PageStackView>());
}

NavigationShell::~NavigationShell() {
    // The container normally belongs to the shell screen; delete it only when nobody took it.
    if (m_container && !m_container->parent()) delete m_container.data();
}

int NavigationShell::branchCount() const {
    return int(m_router->table().entries().at(m_entryIndex).shell->branches.size());
}

QWidget *NavigationShell::branchContainer() const { return m_container; }

PageStackView *NavigationShell::branchView(int index) const { return m_branches.value(index); }

PageStackView *NavigationShell::ensureBranch(int index) {
    if (!m_branches[index]) {
        auto *view = new PageStackView();
        view->setObjectName(QStringLiteral("branch%1").arg(index));
        m_branches[index] = view;
        // Branches sit in the container in their own order, whatever the order of visits.
        auto *stack = static_cast<QStackedWidget *>(m_container.data());
        int at = 0;
        for (int i = 0; i < index; ++i)
            if (m_branches[i]) ++at;
        stack->insertWidget(at, view);
    }
    return m_branches[index];
}

void NavigationShell::setCurrent(int index) {
    auto *view = ensureBranch(index);
    static_cast<QStackedWidget *>(m_container.data())->setCurrentWidget(view);
    if (m_current != index) {
        m_current = index;
        Q_EMIT currentIndexChanged(index);
    }
}

QStringList NavigationShell::branchLocations(int index) const {
    QStringList out;
    PageStackView *view = m_branches.value(index);
    if (!view) return out;
    for (int i = 0; i < view->count(); ++i)
        if (auto *p = view->pageAt(i)) out.append(p->state().location);
    return out;
}

void NavigationShell::goBranch(int index, bool initialLocation) {
    if (index < 0 || index >= branchCount()) return;
    const QStringList stack = branchLocations(index);
    if (initialLocation || stack.isEmpty()) {
        m_router->go(m_router->table().branchRootLocation(m_entryIndex, index));
    } else {
        runDetached(m_router->navigate(Router::NavigationKind::RestoreBranch, stack.last()),
                    QStringLiteral("navigation"));
    }
}

// ---- Router ----

Router::Router(RouteTable table, QObject *parent) : QObject(parent), m_table(std::move(table)) {}

Router::~Router() {
    for (auto &r : m_root)
        if (r.shell) delete r.shell.data();
    if (m_rootView && !m_rootView->parent()) delete m_rootView.data();
}

void Router::ensureView() {
    if (!m_rootView) {
        m_rootView = new PageStackView();
        m_rootView->setObjectName(QStringLiteral("rootNavigator"));
        m_rootView->setProperty("tessaroRouter", QVariant::fromValue<QObject *>(this));
    }
}

QWidget *Router::view() {
    ensureView();
    return m_rootView;
}

void Router::go(const QString &location, const QVariant &extra) {
    runDetached(navigate(NavigationKind::Go, location, extra), QStringLiteral("navigation"));
}

void Router::push(const QString &location, const QVariant &extra) {
    runDetached(navigate(NavigationKind::Push, location, extra), QStringLiteral("navigation"));
}

void Router::replace(const QString &location, const QVariant &extra) {
    runDetached(navigate(NavigationKind::Replace, location, extra), QStringLiteral("navigation"));
}

QCoro::Task<bool> Router::navigate(NavigationKind kind, QString location, QVariant extra) {
    return run(QPointer<Router>(this), ++m_lastStarted, kind, std::move(location), std::move(extra));
}

QCoro::Task<bool> Router::run(QPointer<Router> self, quint64 sequence, NavigationKind kind, QString location,
                              QVariant extra) {
    if (!self) co_return false;
    ++self->m_pending;
    QStringList history{location};
    QString error;
    RouteMatch match;
    auto redirectTo = [&](const QString &next) -> bool {
        // Follows one redirect; false (with `error` set) when the chain loops or is too long.
        if (history.size() > self->m_redirectLimit || history.contains(next)) {
            error = QStringLiteral("redirect loop detected %1").arg((history << next).join(QStringLiteral(" => ")));
            return false;
        }
        history.append(next);
        location = next;
        return true;
    };
    for (;;) {
        if (self->m_redirect) {
            RouteMatch probe = self->m_table.match(location, extra);
            std::optional<QString> next;
            try {
                next = co_await self->m_redirect(probe.state);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QStringLiteral("redirect failed");
            }
            if (!self) co_return false;
            if (!error.isEmpty()) break;
            if (next && *next != location) {
                if (!redirectTo(*next)) break;
                continue;
            }
        }
        match = self->m_table.match(location, extra);
        if (!match.found) {
            error = QStringLiteral("no route for location: %1").arg(location);
            break;
        }
        if (const auto *leaf = match.leaf(); leaf->redirect) {
            const auto next = leaf->redirect(match.state);
            if (next && *next != location) {
                if (!redirectTo(*next)) break;
                continue;
            }
        }
        break;
    }
    QVariantMap arguments;
    if (error.isEmpty() && match.leaf()->arguments) {
        try {
            arguments = match.leaf()->arguments(match.state);
        } catch (const RouteArgumentError &e) {
            error = e.message;
        }
    }
    --self->m_pending;
    // A later navigation already shows its page: this older result would undo it.
    if (sequence < self->m_lastApplied) co_return false;
    self->m_lastApplied = sequence;
    self->apply(kind, location, extra, match, arguments, error);
    co_return true;
}

RouterState Router::levelState(const RouteMatch &match, int level, const QVariant &extra) const {
    if (level == match.chain.size() - 1) return match.state;
    RouterState s = m_table.match(match.chainLocations[level], {}).state;
    Q_UNUSED(extra);
    return s;
}

RoutePage *Router::buildPage(const RouteDefinition *route, const RouterState &state, const QVariantMap &arguments) {
    QWidget *screen = route->builder ? route->builder(state, arguments) : new QWidget();
    return route->page == PageKind::App ? buildAppPage(state, screen) : buildNoTransitionPage(state, screen);
}

RoutePage *Router::buildErrorPage(const RouterState &state) {
    QWidget *screen = m_errorBuilder ? m_errorBuilder(state) : plainLabel(state.location);
    return buildAppPage(state, screen);
}

NavigationShell *Router::createShell(int entryIndex, PageStackView *root) {
    auto *shell = new NavigationShell(this, entryIndex);
    const auto &def = m_table.entries().at(entryIndex).shell;
    QWidget *screen = def->builder ? def->builder(shell) : nullptr;
    if (!screen) {
        screen = new QWidget();
        auto *l = new QVBoxLayout(screen);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(shell->branchContainer());
    }
    RouterState state;
    state.matchedPath = def->screen;
    auto *page = new RoutePage(PageKind::Plain, state, screen);
    m_root.append(RootRecord{QPointer<RoutePage>(page), QPointer<NavigationShell>(shell), entryIndex});
    root->push(page, false);
    return shell;
}

void Router::clearRoot() {
    for (auto &r : m_root)
        if (r.shell) r.shell->deleteLater();
    m_root.clear();
    if (m_rootView) m_rootView->truncate(0);
}

void Router::showBranchChain(NavigationShell *shell, const RouteMatch &match, const QVariant &extra,
                             const QVariantMap &arguments) {
    PageStackView *view = shell->ensureBranch(match.branchIndex);
    // Keep the pages the new chain shares with the branch's stack (same page key); the
    // leaf is built again when the navigation carries an object for it.
    const int levels = int(match.chain.size());
    int keep = 0;
    while (keep < view->count() && keep < levels && view->pageAt(keep)->state().pageKey == match.chainLocations[keep])
        ++keep;
    if (keep == levels && extra.isValid()) keep = levels - 1;
    view->truncate(keep);
    for (int level = keep; level < levels; ++level) {
        const RouterState state = levelState(match, level, extra);
        const QVariantMap args = level == levels - 1             ? arguments
                                 : match.chain[level]->arguments ? match.chain[level]->arguments(state)
                                                                 : QVariantMap();
        const bool animate = level == levels - 1 && view->count() > 0;
        view->push(buildPage(match.chain[level], state, args), animate);
    }
    shell->setCurrent(match.branchIndex);
}

void Router::apply(NavigationKind kind, const QString &location, const QVariant &extra, const RouteMatch &match,
                   const QVariantMap &arguments, const QString &error) {
    ensureView();
    releaseFocus();
    applyPages(kind, location, extra, match, arguments, error);
    settleFocus();
    Q_EMIT locationChanged(currentLocation());
}

void Router::applyPages(NavigationKind kind, const QString &location, const QVariant &extra, const RouteMatch &match,
                        const QVariantMap &arguments, const QString &error) {
    if (!error.isEmpty()) {
        RouterState state = RouterState::fromLocation(location, extra);
        state.error = error;
        clearRoot();
        auto *page = buildErrorPage(state);
        m_root.append(RootRecord{QPointer<RoutePage>(page), {}, -1});
        m_rootView->push(page, false);
        return;
    }

    if (kind == NavigationKind::Replace) {
        // Replace = take the top page of the active navigator away, then push.
        NavigationShell *shell = currentShell();
        if (shell && match.inShell() && match.entryIndex == shell->entryIndex() &&
            shell->branchView(shell->currentIndex()) && shell->branchView(shell->currentIndex())->count() > 1) {
            shell->branchView(shell->currentIndex())->pop(false);
        } else if (!m_root.isEmpty()) {
            if (m_root.last().shell) m_root.last().shell->deleteLater();
            m_root.removeLast();
            m_rootView->pop(false);
        }
        kind = m_root.isEmpty() ? NavigationKind::Go : NavigationKind::Push;
    }

    if (match.inShell()) {
        if (kind == NavigationKind::RestoreBranch) {
            NavigationShell *shell = currentShell();
            if (shell && shell->entryIndex() == match.entryIndex && shell->branchView(match.branchIndex) &&
                shell->branchView(match.branchIndex)->count() > 0) {
                shell->setCurrent(match.branchIndex);
                return;
            }
            kind = NavigationKind::Go;
        }
        NavigationShell *shell = nullptr;
        if (kind == NavigationKind::Push) {
            if (!m_root.isEmpty() && m_root.last().shell && m_root.last().entryIndex == match.entryIndex)
                shell = m_root.last().shell;
        } else {
            // Go: keep the same shell (and with it every branch's stack) when it is already there.
            int at = -1;
            for (int i = 0; i < m_root.size(); ++i)
                if (m_root[i].shell && m_root[i].entryIndex == match.entryIndex) at = i;
            if (at >= 0) {
                while (m_root.size() > at + 1) {
                    if (m_root.last().shell) m_root.last().shell->deleteLater();
                    m_root.removeLast();
                }
                m_rootView->truncate(at + 1);
                shell = m_root[at].shell;
            } else {
                clearRoot();
            }
        }
        if (!shell) shell = createShell(match.entryIndex, m_rootView);
        if (kind == NavigationKind::Push) {
            PageStackView *view = shell->ensureBranch(match.branchIndex);
            if (view->count() == 0) {
                showBranchChain(shell, match, extra, arguments);
            } else {
                view->push(buildPage(match.leaf(), match.state, arguments), true);
                shell->setCurrent(match.branchIndex);
            }
        } else {
            showBranchChain(shell, match, extra, arguments);
        }
    } else {
        if (kind != NavigationKind::Push) clearRoot();
        RoutePage *last = nullptr;
        const int from = kind == NavigationKind::Push ? int(match.chain.size()) - 1 : 0;
        for (int level = from; level < match.chain.size(); ++level) {
            const RouterState state = levelState(match, level, extra);
            const QVariantMap args =
                level == match.chain.size() - 1
                    ? arguments
                    : (match.chain[level]->arguments ? match.chain[level]->arguments(state) : QVariantMap());
            last = buildPage(match.chain[level], state, args);
            m_root.append(RootRecord{QPointer<RoutePage>(last), {}, match.entryIndex});
            m_rootView->push(last, kind == NavigationKind::Push);
        }
    }
}

bool Router::canPop() const {
    if (NavigationShell *shell = currentShell()) {
        auto *view = shell->branchView(shell->currentIndex());
        if (view && view->count() > 1) return true;
    }
    return m_root.size() > 1;
}

bool Router::pop() {
    if (!canPop()) return false;
    releaseFocus();
    popPage();
    settleFocus();
    Q_EMIT locationChanged(currentLocation());
    return true;
}

bool Router::popPage() {
    if (NavigationShell *shell = currentShell()) {
        auto *view = shell->branchView(shell->currentIndex());
        if (view && view->count() > 1) {
            view->pop(true);
            return true;
        }
    }
    if (m_root.size() > 1) {
        if (m_root.last().shell) m_root.last().shell->deleteLater();
        m_root.removeLast();
        m_rootView->pop(true);
        return true;
    }
    return false;
}

namespace {

// The innermost routed page under `view` that holds `widget` (a dialog or sheet of the window
// is in none, even when the router's view is the window itself).
RoutePage *pageHolding(const QWidget *view, QWidget *widget) {
    for (QWidget *w = widget; w && w != view; w = w->parentWidget())
        if (auto *page = qobject_cast<RoutePage *>(w)) return view->isAncestorOf(page) ? page : nullptr;
    return nullptr;
}

// What a screen reader says when the page itself takes the keyboard: the title of its app bar,
// else the name of the navigator it stands in (a shell's branches are named after the
// destination shown).
QString pageTitle(const QWidget *view, const RoutePage *page) {
    if (auto *bar = page->findChild<GlassAppBar *>())
        if (QWidget *title = bar->title())
            if (QAccessibleInterface *text = QAccessible::queryAccessibleInterface(title)) {
                const QString name = text->text(QAccessible::Name).trimmed();
                if (!name.isEmpty()) return name;
            }
    for (const QWidget *w = page->parentWidget(); w; w = w->parentWidget()) {
        if (!w->accessibleName().isEmpty()) return w->accessibleName();
        if (w == view) break;
    }
    return {};
}

} // namespace

// The toolkit hands the keyboard on by itself when the widget holding it is hidden, disabled
// or switched away: to the next widget in creation order, which may be a button of the page
// below one fading in (still in sight, and a space typed then presses it) or of a hidden page.
// So the keyboard is taken off the pages before they change, and the page it was on keeps the
// widget that had it for when it is shown again.
void Router::releaseFocus() {
    if (!m_rootView) return;
    QWidget *focus = m_rootView->window()->focusWidget();
    RoutePage *page = focus ? pageHolding(m_rootView, focus) : nullptr;
    if (!page) return;
    page->keepFocus(focus);
    focus->clearFocus();
}

// The page shown gets the keyboard: where the page put it while it came (its own first
// field), else where it stood when the page was last left, else the page itself, from which
// the first Tab reaches its first control. A dialog, a sheet or the lock that holds the
// keyboard keeps it; after the last dialog or sheet the page gets it.
void Router::settleFocus() {
    m_focusWaitsForRoutes = false;
    RoutePage *page = currentPage();
    if (!page || !m_rootView) return;
    QWidget *window = m_rootView->window();
    QWidget *focus = window->focusWidget();
    if (focus && focus != window && focus != m_rootView) {
        RoutePage *holder = pageHolding(m_rootView, focus);
        if (!holder) {
            OverlayHost *overlays = OverlayHost::of(window);
            if (overlays->topRoute()) {
                m_focusWaitsForRoutes = true;
                connect(overlays, &OverlayHost::routesClosed, this, &Router::settleFocusAfterRoutes,
                        Qt::UniqueConnection);
            }
            return;
        }
        if ((holder == page || page->isAncestorOf(holder)) && focus->isVisibleTo(page)) {
            page->takeKeptFocus();
            return;
        }
    }
    QWidget *kept = page->takeKeptFocus();
    QWidget *target = kept && page->isAncestorOf(kept) && kept->isVisibleTo(page) && kept->isEnabled() ? kept : page;
    if (target == page) page->setAccessibleName(pageTitle(m_rootView, page));
    target->setFocus(Qt::OtherFocusReason);
}

void Router::settleFocusAfterRoutes() {
    if (m_focusWaitsForRoutes) settleFocus();
}

NavigationShell *Router::currentShell() const {
    if (m_root.isEmpty()) return nullptr;
    return m_root.last().shell;
}

RouterState Router::currentState() const {
    if (m_root.isEmpty()) return {};
    if (NavigationShell *shell = m_root.last().shell) {
        auto *view = shell->branchView(shell->currentIndex());
        if (view && view->top()) return view->top()->state();
        return {};
    }
    return m_root.last().page ? m_root.last().page->state() : RouterState{};
}

QString Router::currentLocation() const { return currentState().location; }

RoutePage *Router::currentPage() const {
    if (m_root.isEmpty()) return nullptr;
    if (NavigationShell *shell = m_root.last().shell) {
        auto *view = shell->branchView(shell->currentIndex());
        return view ? view->top() : nullptr;
    }
    return m_root.last().page;
}

QWidget *Router::currentScreen() const {
    RoutePage *page = currentPage();
    return page ? page->screen() : nullptr;
}

Router *Router::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property("tessaroRouter");
        if (v.isValid()) return qobject_cast<Router *>(v.value<QObject *>());
    }
    return nullptr;
}

int Router::rootDepth() const { return int(m_root.size()); }

// ---- snack bars of the pages ----

namespace {

// Follows the snack bar shown in one window: it belongs to the page the router shows once
// the bar has appeared (after the navigation it came with, such as a form closing itself
// as it reports its save) and ends when the router shows another page.
class SnackBarPageBinder : public QObject {
public:
    SnackBarPageBinder(Router *router, QWidget *window) : QObject(window), m_router(router), m_window(window) {
        window->installEventFilter(this);
        connect(router, &Router::locationChanged, this, &SnackBarPageBinder::check);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A bar is a new child of the window; it is looked at once the turn that made it ends.
        if (watched == m_window && event->type() == QEvent::ChildAdded)
            QMetaObject::invokeMethod(this, &SnackBarPageBinder::check, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    // The page shown, or none while a navigation is on its way.
    QObject *shownPage() const {
        if (!m_router || m_router->pendingNavigations() > 0) return nullptr;
        return m_router->currentScreen();
    }

    void check() {
        if (!m_window) return;
        OverlayHost *host = OverlayHost::of(m_window);
        GlassSnackBar *bar = host->currentSnackBar();
        if (bar != m_bar) {
            m_bar = bar;
            m_page = nullptr;
            m_pageKnown = false;
        }
        if (!bar) return;
        QObject *page = shownPage();
        if (!page) return;
        if (!m_pageKnown) {
            m_page = page;
            m_pageKnown = true;
        } else if (m_page != page) {
            host->hideCurrentSnackBar();
        }
    }

    QPointer<Router> m_router;
    QPointer<QWidget> m_window;
    QPointer<GlassSnackBar> m_bar;
    QPointer<QObject> m_page;
    bool m_pageKnown = false;
};

} // namespace

void bindSnackBarsToPages(Router *router, QWidget *window) {
    if (!router || !window) return;
    new SnackBarPageBinder(router, window);
}
