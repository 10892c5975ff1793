#pragma once

#include <QMetaType>

#include <QList>
#include <QObject>

// Kinds of network connection the device reports; an empty list or {None} means offline.
enum class ConnectivityKind { None, Wifi, Mobile, Ethernet, Vpn, Bluetooth, Other };

// Where connectivity comes from: the platform's network information, or a test's fake.
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<ConnectivityKind> current() const = 0;

    static bool isConnected(const QList<ConnectivityKind> &kinds) {
        for (auto k : kinds)
            if (k != ConnectivityKind::None) return true;
        return false;
    }

Q_SIGNALS:
    void changed(const QList<ConnectivityKind> &kinds);
};

Q_DECLARE_METATYPE(QList<ConnectivityKind>)
