#pragma once

#include "core/device/device_id.h"
#include "network/network_fixture.h"

#include <QJsonObject>
#include <QStringList>

namespace authtest {

// A far-off expiry, so the token stage never refreshes ahead of time.
inline QString validToken(const QString &tag) {
    return nettest::tokenExpiringAt(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC), tag);
}

// The keys of a recorded JSON body in the order they were sent.
inline QStringList sentKeys(const RecordedRequest &request) {
    // QJsonObject sorts its keys: read the order from the text itself.
    QStringList keys;
    const QJsonObject object = request.json().toObject();
    QList<QPair<qsizetype, QString>> positions;
    for (const QString &key : object.keys())
        positions.append({request.body.indexOf(QByteArray("\"") + key.toUtf8() + "\":"), key});
    std::sort(positions.begin(), positions.end());
    for (const auto &[position, key] : positions) keys.append(key);
    return keys;
}

inline QStringList deviceKeys() {
    QStringList keys;
    for (const auto &[key, value] : deviceFields()) keys.append(key);
    return keys;
}

} // namespace authtest
