#pragma once

#include <QHash>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

#include <optional>

// What a route sees of one navigation: the location, its path and query, the values bound
// by ":name" segments and the object handed over with the navigation.
struct RouterState {
    QString location;    // as navigated: path with optional query
    QString path;        // decoded path, without the query
    QString matchedPath; // the route pattern that matched, "" when none did
    QHash<QString, QString> pathParameters;
    QList<QPair<QString, QString>> queryItems; // decoded, in order
    QVariant extra;
    QString pageKey;
    QString error; // set on the error page

    // The first value of a query key, decoded; none when the key is absent.
    std::optional<QString> queryValue(const QString &key) const;
    std::optional<QString> pathParameter(const QString &name) const;

    // Parses a location ("/a/b?x=1") into path and query items.
    static RouterState fromLocation(const QString &location, QVariant extra = {});
};

// Helpers for building location strings; every value is percent-encoded.
namespace locations {
// Path followed by "?" and the items, omitted when there are none.
QString withQuery(const QString &path, const QList<QPair<QString, QString>> &items);
// One path segment (a hash, an id) encoded so it cannot break the path.
QString segment(const QString &value);
// The path of a location without its query or fragment.
QString pathOf(const QString &location);
} // namespace locations
