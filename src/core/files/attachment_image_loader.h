#pragma once

#include "core/exceptions/app_exceptions.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

class HttpClient;

// Limits on the images the application reads: a file is measured before it is read, and an
// image is measured (its header) before it is decoded.
struct AttachmentImageLimits {
    // The largest file read from the device for a receipt image (uploaded or previewed).
    static constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;
    // The most pixels an image may have to be decoded at all.
    static constexpr qint64 kMaxSourcePixels = 50'000'000;
    // The longer side of a decoded image; larger images are scaled down while decoding.
    static constexpr int kMaxDecodedSide = 4096;
};

// An image that could not be read: refused by the limits, by its address, or undecodable.
class AttachmentImageException : public TessaroException {
public:
    explicit AttachmentImageException(QString reason);
};

// How a view address of a server-stored image is loaded. The API's own origin goes through
// the shared HTTP client (whose stages attach the bearer token for that origin only);
// another origin is loaded only over https and with no credentials; anything else is refused.
enum class ViewUrlRoute { apiOrigin, externalHttps, refused };
ViewUrlRoute viewUrlRoute(const QUrl &url, const QUrl &apiBase);

// Decodes image bytes within the limits (scaled down to kMaxDecodedSide); throws
// AttachmentImageException for bytes that are no image or exceed the limits.
QImage decodeCappedImage(const QByteArray &bytes);
// Reads an image file within the limits: a file above kMaxFileBytes is refused before a
// byte of it is read.
QImage readCappedImageFile(const QString &path);

// Loads the images of view addresses.
class AttachmentImageLoader {
public:
    explicit AttachmentImageLoader(std::shared_ptr<HttpClient> apiClient) : m_api(std::move(apiClient)) {}

    // The decoded image at `url`; throws the HTTP client's error, a NetworkError for a
    // failed foreign request, or AttachmentImageException for a refused address or image.
    QCoro::Task<QImage> load(QUrl url) const;

private:
    std::shared_ptr<HttpClient> m_api;
};
