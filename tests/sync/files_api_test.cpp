#include "core/exceptions/app_exceptions.h"
#include "core/files/attachment_file_ids.h"
#include "core/files/files_api.h"
#include "core/network/dio_client.h"
#include "support/await_task.h"
#include "support/stand_in_server.h"
#include "support/test_registry.h"
#include "sync_test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kUploadPath = QStringLiteral("/api/v1/files/upload");

// The smallest header that passes as WebP: "RIFF", four size bytes, then "WEBP" at offset 8. The
// zero bytes are built by count because a plain string literal would be cut at the first zero.
QByteArray webp() { return QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WEBPVP8 ") + QByteArray(20, 'x'); }

struct FilesFixture : synctest::StandInClient {
    // The base class is constructed before this member, so its client already exists when the api
    // is created.
    std::unique_ptr<FilesApi> api = std::make_unique<FilesApi>(client);
};

// The header block and content of the multipart field `name`.
QPair<QByteArray, QByteArray> part(const RecordedRequest &request, const QByteArray &name) {
    const QByteArray type = request.header("Content-Type");
    // The 9 is the length of "boundary=". In the body each delimiter carries two extra dashes in
    // front. The boundary is taken as unquoted and as the last parameter of the header.
    const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
    qsizetype at = 0;
    while ((at = request.body.indexOf(boundary, at)) >= 0) {
        // Steps over the delimiter and its line break, to the first header of the part.
        at += boundary.size() + 2;
        const qsizetype headerEnd = request.body.indexOf("\r\n\r\n", at);
        // The line break before the next delimiter belongs to the delimiter, not to the content.
        // Searching for both together keeps it out of the bytes returned.
        const qsizetype next = request.body.indexOf("\r\n" + boundary, headerEnd);
        // After the closing delimiter there is no further header block, so the search ends here
        // when the field is absent.
        if (headerEnd < 0 || next < 0) break;
        const QByteArray headers = request.body.mid(at, headerEnd - at);
        // The closing quote matters: without it a search for "file" would also match the
        // "file_type" field.
        if (headers.contains("name=\"" + name + "\""))
            return {headers, request.body.mid(headerEnd + 4, next - headerEnd - 4)};
    }
    // A missing field gives two empty arrays, which the callers' comparisons then report as a
    // failure.
    return {};
}

} // namespace

class FilesApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only the bytes are passed to the upload, so the expected file name and part type have to be
    // derived from the leading bytes.
    void imagesAreUploadedAsPaymentProofs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QByteArray>("partType");
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0 jfif") << QByteArray("receipt.jpg")
                              << QByteArray("image/jpeg");
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n....") << QByteArray("receipt.png")
                             << QByteArray("image/png");
        QTest::newRow("gif") << QByteArray("GIF89a") << QByteArray("receipt.gif") << QByteArray("image/gif");
        QTest::newRow("webp") << webp() << QByteArray("receipt.webp") << QByteArray("image/webp");
    }
    void imagesAreUploadedAsPaymentProofs() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, fileName);
        QFETCH(QByteArray, partType);
        FilesFixture f;
        f.server.on("POST", kUploadPath, ScriptedResponse::json(QJsonObject{{QStringLiteral("file_id"), 17.0}}));
        QCOMPARE(awaitTask(f.api->uploadPaymentProof(bytes)), 17);

        const RecordedRequest request = f.server.requests().last();
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(part(request, "file_type").second, QByteArray("payment_proof"));
        const auto [headers, content] = part(request, "file");
        QVERIFY2(headers.contains("filename=\"" + fileName + "\""), headers.constData());
        QVERIFY2(headers.contains("Content-Type: " + partType), headers.constData());
        // The bytes must arrive unchanged, including the line breaks inside the PNG signature,
        // which part() must not take for the end of a part.
        QCOMPARE(content, bytes);
    }

    void otherFilesAreRefusedBeforeAnyRequest_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The length is given because the data contains zeros: three characters and five zero
        // bytes make 8.
        QTest::newRow("bmp") << QByteArray("BM6\x00\x00\x00\x00\x00", 8);
        QTest::newRow("pdf") << QByteArray("%PDF-1.7 ...");
        QTest::newRow("two bytes of a jpeg") << QByteArray("\xFF\xD8");
        // Eleven bytes, one short of a complete "WEBP" mark at offsets 8 to 11. The check must not
        // read past the end or accept a partial match.
        QTest::newRow("short riff") << QByteArray("RIFF....WEB");
        QTest::newRow("empty") << QByteArray();
    }
    void otherFilesAreRefusedBeforeAnyRequest() {
        QFETCH(QByteArray, bytes);
        FilesFixture f;
        try {
            awaitTask(f.api->uploadPaymentProof(bytes));
            // Reached only if nothing was thrown. QFAIL also returns from the test, so the request
            // count below is checked only after a refusal.
            QFAIL("the upload should be refused");
        } catch (const ImageOnlyUploadException &e) {
            QCOMPARE(e.message(), QStringLiteral("فقط فایل‌های تصویری (JPG، PNG، WEBP، GIF) پذیرفته می‌شوند"));
        }
        QCOMPARE(f.server.requests().size(), 0);
    }

    // An expected value of -1 marks the rows that must end in an error. A fraction is cut, 17.9
    // giving 17, but a number sent as text is not converted.
    void theFileIdMustBeANumber_data() {
        QTest::addColumn<QJsonValue>("fileId");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole") << QJsonValue(17.0) << qint64(17);
        QTest::newRow("fraction") << QJsonValue(17.9) << qint64(17);
        QTest::newRow("text") << QJsonValue(QStringLiteral("17")) << qint64(-1);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
    }
    void theFileIdMustBeANumber() {
        QFETCH(QJsonValue, fileId);
        QFETCH(qint64, expected);
        FilesFixture f;
        QJsonObject answer;
        // The "missing" row leaves the key out of the answer altogether, so the upload sees an
        // empty object.
        if (!fileId.isUndefined()) answer.insert(QStringLiteral("file_id"), fileId);
        f.server.on("POST", kUploadPath, ScriptedResponse::json(answer));
        if (expected < 0)
            QCOMPARE(synctest::stateErrorOf(f.api->uploadPaymentProof(QByteArray("GIF89a"))),
                     QStringLiteral("file_upload_failed"));
        else
            QCOMPARE(awaitTask(f.api->uploadPaymentProof(QByteArray("GIF89a"))), expected);
    }

    void aFileIsUploadedFromItsPath() {
        FilesFixture f;
        f.server.on("POST", kUploadPath, ScriptedResponse::json(QJsonObject{{QStringLiteral("file_id"), 5}}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("proof.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\nbody");
        // Closing writes out the buffered bytes, so the upload reads the complete file.
        file.close();
        QCOMPARE(awaitTask(f.api->uploadPaymentProofFromPath(path)), 5);
        QVERIFY_THROWS_EXCEPTION(TessaroException,
                                 awaitTask(f.api->uploadPaymentProofFromPath(dir.filePath(QStringLiteral("none")))));
        // Still one request: the path that does not exist failed before anything was sent.
        QCOMPARE(f.server.requests().size(), 1);
    }

    void fileUrlsAreMadeAbsolute() {
        FilesFixture f;
        // The server answers with a relative path without a leading slash; the result must have
        // the base address and exactly one slash in front of it.
        f.server.enqueue("GET", "/api/v1/files/42/url",
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("url"), QStringLiteral("media/a.png")}}));
        QCOMPARE(awaitTask(f.api->fetchFileViewUrl(42)),
                 f.server.baseUrl().toString() + QStringLiteral("/media/a.png"));
        f.server.enqueue("GET", "/api/v1/files/42/url",
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("url"), QString()}}));
        try {
            awaitTask(f.api->fetchFileViewUrl(42));
            QFAIL("an empty url should fail");
        } catch (const StateError &e) {
            QCOMPARE(e.code(), QStringLiteral("file_download_url_failed"));
        }

        // This base ends in a slash. Paths with and without a leading slash must both join to a
        // single one, while a full address is returned unchanged. No request is made with this
        // client.
        HttpClient slash(DioClient::baseOptions(QStringLiteral("https://api.example.test/")));
        QCOMPARE(FilesApi::resolveFileUrl(slash, QStringLiteral("files/1.png")),
                 QStringLiteral("https://api.example.test/files/1.png"));
        QCOMPARE(FilesApi::resolveFileUrl(slash, QStringLiteral("/files/1.png")),
                 QStringLiteral("https://api.example.test/files/1.png"));
        QCOMPARE(FilesApi::resolveFileUrl(slash, QStringLiteral("http://cdn.test/x")),
                 QStringLiteral("http://cdn.test/x"));
        // Without a base address there is nothing to put in front, so the path comes back as it
        // was given.
        HttpClient bare(HttpClient::Options{});
        QCOMPARE(FilesApi::resolveFileUrl(bare, QStringLiteral("files/1.png")), QStringLiteral("files/1.png"));
    }

    // Reading never fails: entries that are not numbers are skipped and fractions cut, so
    // [1,"x",2.9] gives 1 and 2. Anything other than a JSON array gives an empty list.
    void attachmentIdsAreReadLeniently() {
        QCOMPARE(parseAttachmentFileIdsJson(QStringLiteral("[1,\"x\",2.9]")), (QList<qint64>{1, 2}));
        QCOMPARE(parseAttachmentFileIdsJson(QStringLiteral("{\"a\":1}")), QList<qint64>());
        QCOMPARE(parseAttachmentFileIdsJson(QStringLiteral("not json")), QList<qint64>());
        QCOMPARE(parseAttachmentFileIdsJson(QString()), QList<qint64>());
        QCOMPARE(encodeAttachmentFileIds({}), QStringLiteral("[]"));
        QCOMPARE(encodeAttachmentFileIds({3, 14}), QStringLiteral("[3,14]"));
    }
};

TESSARO_TEST(FilesApiTest)

#include "files_api_test.moc"
