/*
 * Publishes the source's connection kinds as one online flag: a queued first read, then the
 * changed signal, both through the same deliver closure.
 */
#include "core/connectivity/connectivity_status.h"

#include "core/connectivity/connectivity_service.h"

#include <QPointer>

#include <memory>
#include <optional>

StreamProvider<ConnectivityStatus> connectivityStatusProvider(
    "connectivityStatusProvider", [](Ref &ref, StreamSink<ConnectivityStatus> sink) {
        QPointer<ConnectivitySource> source = &ConnectivityService::instance();
        // Shared by both copies of deliver. It starts empty, so the first flag passes even when
        // offline; later, Wifi to Ethernet is true again and adds nothing.
        auto last = std::make_shared<std::optional<bool>>();
        auto deliver = [sink, last](const QList<ConnectivityKind> &kinds) {
            const bool online = ConnectivitySource::isConnected(kinds);
            if (*last == online) return;
            *last = online;
            sink.add(ConnectivityStatus{online});
        };
        auto connection = QObject::connect(source, &ConnectivitySource::changed, sink.context(), deliver);
        QMetaObject::invokeMethod(
            sink.context(),
            [source, deliver] {
                if (source) deliver(source->current());
            },
            Qt::QueuedConnection);
        ref.onDispose([connection] { QObject::disconnect(connection); });
    });
