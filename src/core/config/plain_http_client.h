#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

// The answer to one request. `ok` means an HTTP answer arrived at all (any status);
// `status` is 0 when none did (no connection, time-out, aborted).
struct PlainHttpResponse {
    bool ok = false;
    int status = 0;
    QByteArray body;
    QString error; // why no answer arrived; never holds request data

    bool isSuccess() const { return ok && status >= 200 && status < 300; }
};

// A small HTTP client without interceptors, headers or retries, for the few requests that
// must not depend on the application's main client (remote configuration fetches and
// crash reports). Time-outs are per phase and measured on Clock::instance(): `connect`
// runs until the request has been sent, `receive` while waiting for each piece of the answer.
class PlainHttpClient : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        std::chrono::milliseconds connect{15000};
        std::chrono::milliseconds receive{30000};
    };

    explicit PlainHttpClient(QUrl baseUrl, Timeouts timeouts, QObject *parent = nullptr);
    ~PlainHttpClient() override;

    QUrl baseUrl() const { return m_baseUrl; }
    Timeouts timeouts() const { return m_timeouts; }

    // `path` is appended to the base URL as it is; callers encode their segments.
    QCoro::Task<PlainHttpResponse> get(QString path);
    QCoro::Task<PlainHttpResponse> postJson(QString path, QByteArray body);

private:
    QUrl urlFor(const QString &path) const;

    QUrl m_baseUrl;
    Timeouts m_timeouts;
    QNetworkAccessManager *m_manager;
};
