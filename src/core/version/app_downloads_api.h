#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// One platform's entry of the server's download list.
struct AppDownloadLink {
    QString platform; // trimmed, lower case: "android", "ios", "windows"
    std::optional<QString> storeUrl;
    std::optional<QString> downloadUrl;

    // Reads one element of "platforms". The keys platform, store_url, download_url, mode
    // and store_label must hold texts when present; another type throws TypeError.
    static AppDownloadLink fromJson(const QJsonObject &json);

    // The download link, else the store link (blank ones skipped): to open on this device.
    std::optional<QString> preferredUrl() const;
    // The store link, else the download link: to invite somebody else.
    std::optional<QString> shareUrl() const;

    bool operator==(const AppDownloadLink &) const = default;
};

// The client of the download-links endpoint.
class AppDownloadsApi {
public:
    explicit AppDownloadsApi(std::shared_ptr<HttpClient> dio);

    // GET /api/v1/auth/downloads (8 s to receive the answer): the entries with a platform
    // and a link, in the server's order; an empty list when the answer has no "platforms"
    // list. Failures of the request or of the reading reach the caller.
    QCoro::Task<QList<AppDownloadLink>> fetch();

private:
    std::shared_ptr<HttpClient> m_dio;
};

// The link of an install invitation: the first "windows" entry's share link, else the
// first share link of any entry; none for an empty list or when no entry has one.
std::optional<QString> resolveShareUrl(const QList<AppDownloadLink> &links);
