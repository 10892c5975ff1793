/*
 * Turns a navigation's location into a decoded path and query items, and builds such strings from
 * parts. fromLocation cuts off the fragment, then the query, and decodes last, so an encoded '?'
 * in "/a%3Fb" stays in the path. withQuery and segment do the encoding that fromLocation and
 * pathOf undo.
 */
#include "shared/navigation/router_state.h"

#include <QUrl>

// Scans in stored order: for "x=1&x=2" the key "x" gives "1". A key with an empty value gives an
// empty string, not nullopt.
std::optional<QString> RouterState::queryValue(const QString &key) const {
    for (const auto &item : queryItems)
        if (item.first == key) return item.second;
    return std::nullopt;
}

std::optional<QString> RouterState::pathParameter(const QString &name) const {
    auto it = pathParameters.constFind(name);
    if (it == pathParameters.constEnd()) return std::nullopt;
    return *it;
}

RouterState RouterState::fromLocation(const QString &location, QVariant extra) {
    RouterState state;
    state.location = location;
    state.extra = std::move(extra);
    const int hash = location.indexOf(QLatin1Char('#'));
    // The fragment must go first, or the '?' in "/a#b?c" would start a query.
    const QString withoutFragment = hash >= 0 ? location.left(hash) : location;
    const int q = withoutFragment.indexOf(QLatin1Char('?'));
    const QString rawPath = q >= 0 ? withoutFragment.left(q) : withoutFragment;
    state.path = QUrl::fromPercentEncoding(rawPath.toUtf8());
    if (q >= 0) {
        const QUrlQuery query(withoutFragment.mid(q + 1));
        for (const auto &item : query.queryItems(QUrl::FullyDecoded)) state.queryItems.append(item);
    }
    state.pageKey = location;
    return state;
}

namespace locations {

QString withQuery(const QString &path, const QList<QPair<QString, QString>> &items) {
    if (items.isEmpty()) return path;
    QString out = path + QLatin1Char('?');
    bool first = true;
    for (const auto &[key, value] : items) {
        if (!first) out += QLatin1Char('&');
        first = false;
        // Encoding both sides leaves the '&' and '=' added here as the sole separators: ("q",
        // "a&b") on "/s" gives "/s?q=a%26b". The path itself is taken as it is.
        out += QString::fromUtf8(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
               QString::fromUtf8(QUrl::toPercentEncoding(value));
    }
    return out;
}

QString segment(const QString &value) { return QString::fromUtf8(QUrl::toPercentEncoding(value)); }

QString pathOf(const QString &location) {
    int end = int(location.size());
    const int q = location.indexOf(QLatin1Char('?'));
    const int h = location.indexOf(QLatin1Char('#'));
    if (q >= 0) end = std::min(end, q);
    // The earlier mark wins: in "/a#b?c" the '?' is at 4 and the '#' at 2, so "/a" remains.
    if (h >= 0) end = std::min(end, h);
    return QUrl::fromPercentEncoding(location.left(end).toUtf8());
}

} // namespace locations
