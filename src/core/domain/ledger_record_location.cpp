/*
 * Appends a counterparty hash to a location's query and reads it back, percent-encoding on writing
 * and decoding on reading so that characters such as '&' or '=' inside the hash do not split the
 * query.
 */
#include "core/domain/ledger_record_location.h"

#include <QUrl>
#include <QUrlQuery>

namespace ledger_location {

namespace {
const QString kCounterpartyKey = QStringLiteral("cp");
} // namespace

QString withCounterparty(const QString &location, const QString &counterpartyHash) {
    const QString hash = counterpartyHash.trimmed();
    if (hash.isEmpty()) return location;
    // An existing query gets a further pair: "/t/5?a=1" becomes "/t/5?a=1&cp=h".
    const QChar joint = location.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return location + joint + kCounterpartyKey + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(hash));
}

QString counterpartyOf(const QString &location) {
    const QString withoutFragment = location.section(QLatin1Char('#'), 0, 0);
    const int q = withoutFragment.indexOf(QLatin1Char('?'));
    if (q < 0) return QString();
    const QUrlQuery query(withoutFragment.mid(q + 1));
    return query.queryItemValue(kCounterpartyKey, QUrl::FullyDecoded).trimmed();
}

} // namespace ledger_location
