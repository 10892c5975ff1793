/*
 * Uploads payment proof images, asks the server for the view address of a stored file and loads
 * the image behind it. An upload recognises the image by its leading bytes, wraps it in a
 * multipart form and returns the id from the reply. That id is what the view address is later
 * asked for with, and the address is made absolute before it is handed out.
 */
#include "core/files/files_api.h"

#include "core/account/account_work.h"
#include "core/files/attachment_image_loader.h"
#include "core/network/http_client.h"

#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>

// The base class is built before the member, so toString() already has its text when the message
// is copied from it.
ImageOnlyUploadException::ImageOnlyUploadException()
    : TessaroException(QStringLiteral(
          "فقط فایل‌های تصویری (JPG، PNG، WEBP، GIF) پذیرفته می‌شوند")),
      m_message(toString()) {}

const ImageOnlyUploadException &ImageOnlyUploadException::instance() {
    static const ImageOnlyUploadException only;
    return only;
}

namespace {

// `minimum` is the length the whole content must have, not the length of the prefix: five bytes
// beginning with "GIF" fail a minimum of 6. The prefix is a C string and must hold no zero byte.
bool startsWith(const QByteArray &bytes, qsizetype minimum, const char *prefix) {
    return bytes.size() >= minimum && bytes.startsWith(prefix);
}

QString extensionFor(const QString &contentType) {
    if (contentType.contains(QLatin1String("png"))) return QStringLiteral("png");
    if (contentType.contains(QLatin1String("webp"))) return QStringLiteral("webp");
    if (contentType.contains(QLatin1String("gif"))) return QStringLiteral("gif");
    // JPEG has no test of its own and arrives here as the fallback.
    return QStringLiteral("jpg");
}

// The boundary must not occur in the content it separates. Nothing searches for it; 16 random
// bytes, written as 32 hex digits, make a match wildly unlikely.
QByteArray newBoundary() {
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    return QByteArrayLiteral("tessaro-") + QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

// An empty line ends the headers of each part. The line break before a boundary belongs to the
// boundary, so the image bytes arrive unchanged. The file name is put between the quotes as it
// stands and must hold no quote or line break.
QByteArray multipartBody(const QByteArray &boundary, const QByteArray &fileName, const QByteArray &contentType,
                         const QByteArray &bytes) {
    QByteArray body;
    body.reserve(bytes.size() + 512);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file_type\"\r\n\r\n";
    body += "payment_proof\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n";
    body += "Content-Type: " + contentType + "\r\n\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

} // namespace

QString FilesApi::imageContentType(const QByteArray &bytes) {
    if (startsWith(bytes, 3, "\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
    if (startsWith(bytes, 8, "\x89PNG")) return QStringLiteral("image/png");
    if (startsWith(bytes, 6, "GIF")) return QStringLiteral("image/gif");
    // In a RIFF file, bytes 4 to 7 hold a length, so the format name is compared at offset 8 and
    // 12 bytes are needed.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

QCoro::Task<qint64> FilesApi::uploadPaymentProof(QByteArray bytes) {
    // The coroutine holds its own reference, so the client outlives the wait even if this object
    // does not.
    const std::shared_ptr<HttpClient> dio = m_dio;
    const QString contentType = imageContentType(bytes);
    if (contentType.isEmpty()) throw ImageOnlyUploadException::instance();
    const QString extension = extensionFor(contentType);
    const QByteArray fileName = "receipt." + extension.toLatin1();
    // The part's type follows the file name's extension.
    const QByteArray partType =
        extension == QLatin1String("jpg") ? QByteArrayLiteral("image/jpeg") : "image/" + extension.toLatin1();
    const QByteArray boundary = newBoundary();

    RequestOptions request;
    request.method = "POST";
    request.path = QStringLiteral("/api/v1/files/upload");
    request.body = multipartBody(boundary, fileName, partType, bytes);
    // Has to name the same boundary as the body, or the server cannot split the parts.
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    const HttpResponse response = co_await dio->fetch(std::move(request));

    // A reply that is not an object reads as an empty one, so it fails the check below just like a
    // missing or non-numeric id.
    const QJsonValue fileId = response.data.toObject().value(QStringLiteral("file_id"));
    if (!fileId.isDouble()) throw StateError(QStringLiteral("file_upload_failed"));
    co_return fileId.toInteger(qint64(fileId.toDouble()));
}

QCoro::Task<qint64> FilesApi::uploadPaymentProofFromPath(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw TessaroException(file.errorString());
    QByteArray bytes = file.readAll();
    // A failed read can still return some bytes, so the error is checked before they are uploaded.
    if (file.error() != QFileDevice::NoError) throw TessaroException(file.errorString());
    file.close();
    co_return co_await uploadPaymentProof(std::move(bytes));
}

QCoro::Task<QString> FilesApi::fetchFileViewUrl(qint64 fileId) {
    const std::shared_ptr<HttpClient> dio = m_dio;
    const HttpResponse response =
        co_await dio->get(QStringLiteral("/api/v1/files/") + QString::number(fileId) + QStringLiteral("/url"));
    const QJsonValue url = response.data.toObject().value(QStringLiteral("url"));
    if (!url.isString() || url.toString().isEmpty()) throw StateError(QStringLiteral("file_download_url_failed"));
    co_return resolveFileUrl(*dio, url.toString());
}

QCoro::Task<QImage> FilesApi::loadViewImage(QUrl url) const {
    // The loader lives in this coroutine's frame, which lasts until the awaited load has finished
    // with it.
    const AttachmentImageLoader loader(m_dio);
    co_return co_await loader.load(std::move(url));
}

// Gives a separate object using the client that `work` supplies; this one keeps its own.
std::shared_ptr<FilesApi> FilesApi::boundTo(const AccountWork &work) const {
    return std::make_shared<FilesApi>(work.client(m_dio));
}

// Joins with exactly one slash when the base ends in at most one: base "B/" with "files/7" or
// "/files/7" gives "B/files/7". Absolute addresses, and any address when the client has no base,
// come back unchanged.
QString FilesApi::resolveFileUrl(const HttpClient &client, const QString &url) {
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) return url;
    QString base = client.baseUrl().toString();
    if (base.isEmpty()) return url;
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return url.startsWith(QLatin1Char('/')) ? base + url : base + QLatin1Char('/') + url;
}
