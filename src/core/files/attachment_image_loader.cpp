/*
 * Turns image bytes, image files and view addresses into decoded images of bounded size. Bytes and
 * files each get their own reader and meet in one capped decoder. An address is first sorted into
 * a route, which decides the client that fetches it; the body of the response then goes through
 * the same decoder.
 */
#include "core/files/attachment_image_loader.h"

#include "core/config/plain_http_client.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/network/request_options.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace {

QImage readCapped(QImageReader &reader) {
    // The header tells the size; nothing larger than the limit is decoded.
    const QSize size = reader.size();
    // A reader that cannot tell the size from the header gives an invalid size, so such data is
    // refused here instead of being decoded unmeasured.
    if (!size.isValid() || size.isEmpty())
        throw AttachmentImageException(QStringLiteral("not an image: ") + reader.errorString());
    // Widened before multiplying, since an int product could overflow: 60000 x 60000 is 3.6
    // billion. An image of 8000 x 6000 (48 million) passes.
    if (qint64(size.width()) * size.height() > AttachmentImageLimits::kMaxSourcePixels)
        throw AttachmentImageException(QStringLiteral("image too large"));
    const int longer = qMax(size.width(), size.height());
    // The scaled size has to be set before the read to take effect. 8000 x 6000 becomes 4096 x
    // 3072; smaller images keep their size, as nothing is scaled up.
    if (longer > AttachmentImageLimits::kMaxDecodedSide) {
        reader.setScaledSize(size.scaled(AttachmentImageLimits::kMaxDecodedSide, AttachmentImageLimits::kMaxDecodedSide,
                                         Qt::KeepAspectRatio));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw AttachmentImageException(QStringLiteral("undecodable image: ") + reader.errorString());
    return image;
}

} // namespace

AttachmentImageException::AttachmentImageException(QString reason)
    : TessaroException(QStringLiteral("AttachmentImageException: ") + reason) {}

// The origin test comes before the https test, so an API served over plain http still loads its
// own images while http elsewhere is refused. A relative address has no host and is refused too.
ViewUrlRoute viewUrlRoute(const QUrl &url, const QUrl &apiBase) {
    if (!url.isValid() || url.host().isEmpty()) return ViewUrlRoute::refused;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return ViewUrlRoute::refused;
    if (isSameOrigin(url, apiBase)) return ViewUrlRoute::apiOrigin;
    return scheme == QLatin1String("https") ? ViewUrlRoute::externalHttps : ViewUrlRoute::refused;
}

QImage decodeCappedImage(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readCapped(reader);
}

QImage readCappedImageFile(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile()) throw AttachmentImageException(QStringLiteral("no such file"));
    if (info.size() > AttachmentImageLimits::kMaxFileBytes)
        throw AttachmentImageException(QStringLiteral("file too large"));
    QImageReader reader(path);
    return readCapped(reader);
}

QCoro::Task<QImage> AttachmentImageLoader::load(QUrl url) const {
    const QUrl base = m_api ? m_api->baseUrl() : QUrl();
    switch (viewUrlRoute(url, base)) {
    case ViewUrlRoute::refused: throw AttachmentImageException(QStringLiteral("refused address"));
    case ViewUrlRoute::apiOrigin: {
        // The shared client's stages attach the bearer token: the address is the API's own.
        RequestOptions request;
        request.path = url.toString(QUrl::FullyEncoded);
        const HttpResponse response = co_await m_api->fetch(std::move(request));
        co_return decodeCappedImage(response.body);
    }
    case ViewUrlRoute::externalHttps: {
        // Only scheme, host and port are carried over, so a user name or password in the address
        // is dropped. A port that is not given stays unset.
        QUrl origin;
        origin.setScheme(url.scheme());
        origin.setHost(url.host());
        origin.setPort(url.port());
        PlainHttpClient client(origin, {});
        // Path and query stay percent-encoded, so an escaped character in them reaches the server
        // as it was written. The fragment is left out.
        QString path = url.path(QUrl::FullyEncoded);
        if (url.hasQuery()) path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
        const PlainHttpResponse response = co_await client.get(path);
        // No usable response is a connection error; a response with a failing status is reported
        // separately below, with its status and body.
        if (!response.ok)
            throw NetworkError(NetworkError::Kind::connectionError, response.error)
                .withRequest(QStringLiteral("GET"), url);
        if (!response.isSuccess()) {
            NetworkError error(NetworkError::Kind::badResponse);
            error.withRequest(QStringLiteral("GET"), url).withResponse(response.status, response.body);
            throw error;
        }
        co_return decodeCappedImage(response.body);
    }
    }
    throw AttachmentImageException(QStringLiteral("refused address"));
}
