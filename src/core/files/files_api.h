#pragma once

#include "core/exceptions/app_exceptions.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

class AccountWork;
class HttpClient;

// An upload that is not a JPEG, PNG, GIF or WEBP image; thrown before anything is sent.
class ImageOnlyUploadException : public TessaroException {
public:
    ImageOnlyUploadException();
    const QString &message() const { return m_message; }
    // The one instance every caller throws.
    static const ImageOnlyUploadException &instance();

private:
    QString m_message;
};

// Stores images on the server and finds them again, over the shared HTTP client or one bound
// to an account (AccountWork::client). Its client stays its own: callers go through its calls.
class FilesApi {
public:
    explicit FilesApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // The same API with every request bound to that account.
    std::shared_ptr<FilesApi> boundTo(const AccountWork &work) const;

    // Uploads the image as a payment proof (multipart "file_type" = "payment_proof" and
    // "file" = "receipt.<ext>") and answers the server's file id. Bytes of no known image
    // type throw ImageOnlyUploadException; an answer without a numeric "file_id" throws
    // StateError("file_upload_failed").
    QCoro::Task<qint64> uploadPaymentProof(QByteArray bytes);
    // Reads the whole file (a read failure throws) and uploads it as above.
    QCoro::Task<qint64> uploadPaymentProofFromPath(QString path);
    // An absolute URL at which the file can be loaded; an answer without a non-empty "url"
    // throws StateError("file_download_url_failed").
    QCoro::Task<QString> fetchFileViewUrl(qint64 fileId);
    // The decoded image at a view address (as fetchFileViewUrl answers), as
    // AttachmentImageLoader loads it through this API's client: the API's own origin with its
    // token, another origin over https without credentials.
    QCoro::Task<QImage> loadViewImage(QUrl url) const;

    // An http(s) URL as it is; otherwise the path joined to the client's base URL with
    // exactly one "/" between them (unchanged when the client has no base URL).
    static QString resolveFileUrl(const HttpClient &client, const QString &url);

    // The content type of an image told by its first bytes, or an empty text.
    static QString imageContentType(const QByteArray &bytes);

private:
    std::shared_ptr<HttpClient> m_dio;
};
