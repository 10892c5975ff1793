/*
 * Finds the route for a location and follows its redirects. match() splits the location into
 * decoded segments and tries the entries in the order they were added, descending through child
 * routes until all segments are used up. resolve() repeats that for each redirect target and, once
 * a leaf stays put, builds its arguments. Failures are reported in the result's error text, and a
 * match holds pointers into the table's own routes, so the table must outlive it unchanged.
 */
#include "shared/navigation/route_table.h"

#include <QUrl>

namespace {

QStringList segmentsOf(const QString &path) {
    // Raw segments of an already decoded path; empty segments (double or trailing "/")
    // are dropped, so "/a/" and "/a" are one location.
    QStringList out;
    for (const auto &s : path.split(QLatin1Char('/'))) {
        if (!s.isEmpty()) out.append(s);
    }
    return out;
}

// Tries `route` (and its children) against `segments` from `offset`.
bool matchRoute(const RouteDefinition &route, const QStringList &segments, int offset, QHash<QString, QString> &params,
                QList<const RouteDefinition *> &chain, QStringList &chainLocations, QString prefix) {
    // A route at "/" has no segments, so it uses none up and matches either the bare root or,
    // through its children, longer paths.
    const QStringList pattern = segmentsOf(route.path);
    if (offset + pattern.size() > segments.size()) return false;
    QHash<QString, QString> bound;
    for (int i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern[i];
        const QString &s = segments[offset + i];
        if (p.startsWith(QLatin1Char(':'))) {
            // Bindings stay local until the whole match succeeds, so a failed attempt leaves no
            // parameters behind for the next sibling.
            bound.insert(p.mid(1), s);
        } else if (p != s) {
            return false;
        }
        // The segment is encoded again, so a "/" inside a value cannot pass for a separator:
        // "/a/x%2Fy" is matched as "a" and "x/y", and its location becomes "/a/x%2Fy" again.
        prefix += QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(s));
    }
    const int next = offset + int(pattern.size());
    chain.append(&route);
    chainLocations.append(prefix.isEmpty() ? QStringLiteral("/") : prefix);
    // A route matches only when no segment is left over; otherwise its children must use up the
    // rest.
    if (next == segments.size()) {
        for (auto it = bound.cbegin(); it != bound.cend(); ++it) params.insert(it.key(), it.value());
        return true;
    }
    for (const auto &child : route.children) {
        QHash<QString, QString> childParams;
        if (matchRoute(child, segments, next, childParams, chain, chainLocations, prefix)) {
            for (auto it = bound.cbegin(); it != bound.cend(); ++it) params.insert(it.key(), it.value());
            // Inserted after this route's own bindings, so the deeper value wins when parent and
            // child use the same parameter name.
            for (auto it = childParams.cbegin(); it != childParams.cend(); ++it) params.insert(it.key(), it.value());
            return true;
        }
    }
    // Takes back what this level added, because the caller goes on to try siblings with the same
    // lists.
    chain.removeLast();
    chainLocations.removeLast();
    return false;
}

// The path segments of a location as sent: split first, then each one decoded, so an
// encoded "/" inside a value (a hash, an id) stays inside its segment.
QStringList decodedSegmentsOf(const QString &location) {
    int end = int(location.size());
    // Cuts at whichever mark comes first: "/login?signup=1#x" ends at index 6, leaving "/login".
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = location.indexOf(stop);
        if (at >= 0) end = std::min(end, at);
    }
    QStringList out;
    for (const auto &raw : location.left(end).split(QLatin1Char('/'))) {
        if (!raw.isEmpty()) out.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    }
    return out;
}

// The query is returned still encoded and without the fragment: "/login?signup=1#x" gives
// "signup=1".
QString rawQueryOf(const QString &location) {
    const int q = location.indexOf(QLatin1Char('?'));
    if (q < 0) return {};
    QString rest = location.mid(q + 1);
    const int h = rest.indexOf(QLatin1Char('#'));
    return h >= 0 ? rest.left(h) : rest;
}

} // namespace

void RouteTable::add(RouteDefinition route) { m_entries.append(RouteEntry{std::move(route), nullptr}); }

void RouteTable::addShell(ShellRouteDefinition shell) {
    m_entries.append(RouteEntry{std::nullopt, std::make_shared<ShellRouteDefinition>(std::move(shell))});
}

RouteMatch RouteTable::match(const QString &location, const QVariant &extra) const {
    RouteMatch result;
    result.state = RouterState::fromLocation(location, extra);
    const QStringList segments = decodedSegmentsOf(location);
    const QString query = rawQueryOf(location);
    for (int e = 0; e < m_entries.size(); ++e) {
        const RouteEntry &entry = m_entries[e];
        QList<const RouteDefinition *> candidates;
        QList<int> branches;
        if (entry.route) {
            candidates.append(&*entry.route);
            // Plain routes carry branch -1; shell routes carry the index of their branch. Both
            // lists grow together, so one index serves both.
            branches.append(-1);
        } else if (entry.shell) {
            for (int b = 0; b < entry.shell->branches.size(); ++b)
                for (const auto &r : entry.shell->branches[b].routes) {
                    candidates.append(&r);
                    branches.append(b);
                }
        }
        // The first match wins, so a fixed path such as "/orders/new" has to be added before
        // "/orders/:id" to be reachable.
        for (int c = 0; c < candidates.size(); ++c) {
            QHash<QString, QString> params;
            QList<const RouteDefinition *> chain;
            QStringList chainLocations;
            if (matchRoute(*candidates[c], segments, 0, params, chain, chainLocations, QString())) {
                result.found = true;
                result.entryIndex = e;
                result.branchIndex = branches[c];
                result.chain = chain;
                result.chainLocations = chainLocations;
                // The leaf's page key carries the query, so two queries are two pages.
                if (!query.isEmpty()) result.chainLocations.last() += QLatin1Char('?') + query;
                result.state.pathParameters = params;
                QString matched;
                // Joins the patterns, not the values, from parent to leaf: "/orders" and ":id"
                // give "/orders/:id", and a parent "/" adds no second slash.
                for (const auto *r : chain) {
                    if (r->path.startsWith(QLatin1Char('/')))
                        matched = r->path;
                    else
                        matched += (matched.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + r->path;
                }
                result.state.matchedPath = matched;
                result.state.pageKey = result.chainLocations.last();
                return result;
            }
        }
    }
    return result;
}

RouteResolution RouteTable::resolve(const QString &location, const QVariant &extra, int redirectLimit) const {
    RouteResolution res;
    res.location = location;
    // The start counts as seen, so a redirect back to it is caught.
    QStringList seen{location};
    for (;;) {
        res.match = match(res.location, extra);
        if (!res.match.found) {
            res.error = QStringLiteral("no route for location: %1").arg(res.location);
            return res;
        }
        const RouteDefinition *leaf = res.match.leaf();
        std::optional<QString> next;
        // Only the leaf's redirect is asked; those of its parents in the chain are not consulted.
        if (leaf->redirect) next = leaf->redirect(res.match.state);
        // A redirect may return nothing or the current location to say that the user stays.
        if (!next || *next == res.location) break;
        // With a limit of 5, five redirects pass and a sixth fails under the same message. A cycle
        // from "/a" to "/b" and back reports "/a => /b => /a".
        if (seen.size() > redirectLimit || seen.contains(*next)) {
            res.error = QStringLiteral("redirect loop: %1").arg((seen << *next).join(QStringLiteral(" => ")));
            return res;
        }
        seen.append(*next);
        res.location = *next;
    }
    const RouteDefinition *leaf = res.match.leaf();
    try {
        if (leaf->arguments) res.arguments = leaf->arguments(res.match.state);
    } catch (const RouteArgumentError &e) {
        // The match stays found here, so a caller has to look at the error as well. Other
        // exception types pass through to the caller.
        res.error = e.message;
    }
    return res;
}

// Needs the index of an entry added with addShell() and a branch with at least one route. The path
// is returned as the pattern stands, so a branch's first route should take no parameters.
QString RouteTable::branchRootLocation(int entryIndex, int branchIndex) const {
    const auto &shell = m_entries.at(entryIndex).shell;
    return shell->branches.at(branchIndex).routes.first().path;
}
