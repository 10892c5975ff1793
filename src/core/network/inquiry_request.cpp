/*
 * Matches fixed lowercase fragments anywhere in a URL's path, for a bare path or a failed
 * request's URL.
 */
#include "core/network/inquiry_request.h"

#include "core/network/network_error.h"

#include <array>

bool isInquiryApiPath(const QString &path) {
    static const std::array<QLatin1String, 5> kMarks = {
        QLatin1String("/credit/lookup"), QLatin1String("/credit/advanced-inquiry"), QLatin1String("/credit/report/"),
        QLatin1String("/identity/inquiry"), QLatin1String("/identity/shahkar")};
    // Lowercased to suit the marks: "/v1/Credit/Lookup" matches "/credit/lookup".
    const QString lower = path.toLower();
    for (const auto &mark : kMarks)
        if (lower.contains(mark)) return true;
    return false;
}

bool isInquiryDioError(const NetworkError &error) { return isInquiryApiPath(error.url().path()); }
