/*
 * Fetches the server's download links, keeps the usable entries and picks the link to share. An
 * entry needs a platform and at least one link that is not blank to stay in the list. Opening and
 * sharing use the same two links in opposite order of preference, and firstFilled takes that order
 * from its arguments.
 */
#include "core/version/app_downloads_api.h"

#include "core/network/http_client.h"
#include "core/utils/json_fields.h"

#include <QJsonArray>

using namespace std::chrono_literals;

namespace {

std::optional<QString> downloadsOptionalText(const QJsonObject &json, const char *key) {
    return json_fields::optionalString(json, QLatin1String(key));
}

std::optional<QString> trimmedOptional(const QJsonObject &json, const char *key) {
    auto text = downloadsOptionalText(json, key);
    if (text) *text = text->trimmed();
    return text;
}

std::optional<QString> firstFilled(const std::optional<QString> &a, const std::optional<QString> &b) {
    // Blank counts as absent, since trimming in fromJson can leave an empty string behind.
    if (a && !a->trimmed().isEmpty()) return a;
    if (b && !b->trimmed().isEmpty()) return b;
    return std::nullopt;
}

} // namespace

AppDownloadLink AppDownloadLink::fromJson(const QJsonObject &json) {
    AppDownloadLink link;
    link.platform = downloadsOptionalText(json, "platform").value_or(QString()).trimmed().toLower();
    link.storeUrl = trimmedOptional(json, "store_url");
    link.downloadUrl = trimmedOptional(json, "download_url");
    // Read for the type check alone: a value that is not a text throws here, and the result is not
    // used.
    downloadsOptionalText(json, "mode");
    downloadsOptionalText(json, "store_label");
    return link;
}

std::optional<QString> AppDownloadLink::preferredUrl() const { return firstFilled(downloadUrl, storeUrl); }

std::optional<QString> AppDownloadLink::shareUrl() const { return firstFilled(storeUrl, downloadUrl); }

AppDownloadsApi::AppDownloadsApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

QCoro::Task<QList<AppDownloadLink>> AppDownloadsApi::fetch() {
    // The local copy keeps the client alive across the await even if this object is destroyed
    // meanwhile.
    std::shared_ptr<HttpClient> dio = m_dio;
    RequestOptions request;
    request.path = QStringLiteral("/api/v1/auth/downloads");
    request.receiveTimeout = 8s;
    const HttpResponse response = co_await dio->fetch(std::move(request));
    QList<AppDownloadLink> links;
    const QJsonValue platforms =
        response.data.isObject() ? response.data.toObject().value(QStringLiteral("platforms")) : QJsonValue();
    if (!platforms.isArray()) co_return links;
    for (const QJsonValue &element : platforms.toArray()) {
        // An element that is no object is skipped, whereas an object with a wrongly typed field
        // throws and ends the whole fetch.
        if (!element.isObject()) continue;
        AppDownloadLink link = AppDownloadLink::fromJson(element.toObject());
        if (!link.platform.isEmpty() && link.preferredUrl()) links.append(std::move(link));
    }
    co_return links;
}

std::optional<QString> resolveShareUrl(const QList<AppDownloadLink> &links) {
    // Two passes, so a "windows" entry late in the list still wins over an earlier entry of
    // another platform.
    for (const AppDownloadLink &link : links) {
        if (link.platform == QLatin1String("windows") && link.shareUrl()) return link.shareUrl();
    }
    for (const AppDownloadLink &link : links) {
        if (link.shareUrl()) return link.shareUrl();
    }
    return std::nullopt;
}
