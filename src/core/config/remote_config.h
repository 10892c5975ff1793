#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KeyValueBox;
class PlainHttpClient;

// Gives the server's text for a configuration key, or none (no answer, an error status,
// an unexpected body). Must not throw for network failures; a throw is treated as none.
using RemoteConfigFetcher = std::function<QCoro::Task<std::optional<QString>>(QString key)>;

// Server-side settings fetched one key at a time and cached for 300 s in the box
// "remote_config" (the value under the key, its fetch time in UTC under key + "__ts"),
// with built-in defaults for twelve keys.
class RemoteConfig {
public:
    static inline const QString kBoxName = QStringLiteral("remote_config");
    static inline const QString kTimeSuffix = QStringLiteral("__ts");
    static constexpr qint64 kCacheSeconds = 300;

    explicit RemoteConfig(RemoteConfigFetcher fetcher);

    // Opens the box; does nothing when already open. Fails when the box cannot be opened.
    QCoro::Task<void> init();
    bool isInitialised() const { return m_box != nullptr; }

    // Fresh cached value, else the server's, else the stale cached value, else the built-in
    // default, else an empty text.
    QCoro::Task<QString> get(QString key);
    // Fresh cached value, else the built-in default, else `fallback`. Never fetches and never
    // uses a stale value.
    QString getWithDefault(const QString &key, const QString &fallback) const;
    // getWithDefault with the fallback in decimal, parsed as a whole number; `fallback` when
    // the text is not one.
    qint64 getInt(const QString &key, qint64 fallback) const;

    static const QList<QPair<QString, QString>> &builtInDefaults();
    static std::optional<QString> builtInDefault(const QString &key);

private:
    std::optional<QString> freshValue(const QString &key) const;

    RemoteConfigFetcher m_fetcher;
    std::shared_ptr<KeyValueBox> m_box;
};

// The fetcher: GET /api/v1/config/<key> (the key percent-encoded as one path segment);
// the answer is the body's "value" when the body is a JSON object and "value" a string.
class RemoteConfigApi {
public:
    explicit RemoteConfigApi(std::shared_ptr<PlainHttpClient> client);

    QCoro::Task<std::optional<QString>> fetch(QString key);
    RemoteConfigFetcher fetcher();

    static QString pathFor(const QString &key);
    static std::optional<QString> parseValue(const QByteArray &body);

private:
    std::shared_ptr<PlainHttpClient> m_client;
};
