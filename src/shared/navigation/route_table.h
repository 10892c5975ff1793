#pragma once

#include "shared/navigation/router_state.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class NavigationShell;

// How a routed page appears: fading in over the backdrop, or at once.
enum class PageKind { App, Plain };

// One route: a path pattern (absolute for top-level routes, relative under a parent),
// the screen it builds, the arguments it hands the screen, and an optional redirect.
struct RouteDefinition {
    using Arguments = std::function<QVariantMap(const RouterState &)>;
    using Builder = std::function<QWidget *(const RouterState &, const QVariantMap &arguments)>;
    using Redirect = std::function<std::optional<QString>(const RouterState &)>;

    QString path;
    QString screen; // the screen's type name; empty for a redirect-only route
    PageKind page = PageKind::App;
    Arguments arguments;
    Builder builder;
    Redirect redirect;
    QList<RouteDefinition> children;
};

// One branch of a shell: its routes, the first being the branch's root page.
struct ShellBranch {
    QList<RouteDefinition> routes;
};

// A route that holds several branches, each with its own page stack.
struct ShellRouteDefinition {
    QString screen;
    std::function<QWidget *(NavigationShell *shell)> builder;
    QList<ShellBranch> branches;
};

// A top-level entry of the table: a route or a shell.
struct RouteEntry {
    std::optional<RouteDefinition> route;
    std::shared_ptr<ShellRouteDefinition> shell;
};

// The result of matching one location against the table.
struct RouteMatch {
    bool found = false;
    int entryIndex = -1;  // top-level entry that matched
    int branchIndex = -1; // branch of a shell entry, -1 for plain routes
    // The routes from the top-level (or branch) route down to the leaf that matched.
    QList<const RouteDefinition *> chain;
    // The matched location of each level of the chain (its page key).
    QStringList chainLocations;
    RouterState state;

    const RouteDefinition *leaf() const { return chain.isEmpty() ? nullptr : chain.last(); }
    bool inShell() const { return branchIndex >= 0; }
};

// What a location resolves to once every route redirect has been followed (the global
// redirect is not part of this).
struct RouteResolution {
    QString location; // final location after route redirects
    RouteMatch match;
    QVariantMap arguments;
    QString error; // non-empty when the location fails (no route, redirect loop, bad argument)
    bool ok() const { return error.isEmpty(); }
};

class RouteTable {
public:
    RouteTable() = default;
    explicit RouteTable(QList<RouteEntry> entries) : m_entries(std::move(entries)) {}

    void add(RouteDefinition route);
    void addShell(ShellRouteDefinition shell);

    const QList<RouteEntry> &entries() const { return m_entries; }

    // Matches a location, siblings in table order.
    RouteMatch match(const QString &location, const QVariant &extra = {}) const;
    // Matches and follows route redirects (at most `redirectLimit` redirects).
    RouteResolution resolve(const QString &location, const QVariant &extra = {}, int redirectLimit = 5) const;

    // The location that shows the root page of a shell branch.
    QString branchRootLocation(int entryIndex, int branchIndex) const;

private:
    QList<RouteEntry> m_entries;
};

// Thrown by an argument parser when a location cannot build its page.
struct RouteArgumentError {
    QString message;
};
