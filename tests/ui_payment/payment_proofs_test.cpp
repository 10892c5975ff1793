/*
 * Exercises picking, uploading, removing and viewing payment proofs against a scripted HTTP
 * server, a manual clock and a fake platform picker. The upload and gallery tests build a fixture,
 * script the routes they need and then create the widget with the fixture's container. From there
 * the widget's own coroutines drive the requests while the test pumps the event loop until a state
 * or a recorded request appears. Delayed answers are released by advancing the clock, so the state
 * in the middle of a request can be inspected without real waiting. Other tests call the address
 * routing and the image decoding directly, or open the viewers over a bare window.
 */
#include "payment_test_kit.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/files/attachment_image_loader.h"
#include "core/files/files_api.h"
#include "network/network_fixture.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/attachment_viewer.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/installment_payment_sheet.h"
#include "shared/widgets/payment_attachments.h"
#include "shared/widgets/payment_proof_picker.h"
#include "shared/widgets/payment_texts.h"
#include "shared/widgets/remote_attachment_image.h"
#include "shared/widgets/styled_text.h"
#include "support/account_switch_probe.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Ids = QList<qint64>;

// Encodes a one-colour image as PNG in memory. Equal arguments give equal bytes within a run,
// which lets the upload test look for pngBytes() word for word in the recorded request body.
QByteArray pngBytes(int width = 40, int height = 30, QColor color = Qt::blue) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes the bytes into the temporary directory and returns the path. The QFile closes when it
// leaves scope, so the content is on disk before a picker hands the path on. The directory owns
// the file, so it must outlive every use of the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The platform's picker as the test says: a path, nothing, or a platform failure.
class FakeImagePicker final : public ImagePicker {
public:
    // Registers itself for the whole process, and the destructor sets the instance to null instead
    // of restoring an earlier one. Two fakes therefore cannot be nested.
    FakeImagePicker() { ImagePicker::setInstance(this); }
    ~FakeImagePicker() override { ImagePicker::setInstance(nullptr); }
    // The call is counted and its hints are stored before the failure check, so a failing pick
    // shows up in picks as well. The exception is kept in the returned task and reaches whoever
    // awaits it.
    QCoro::Task<std::optional<QString>> pickImage(QWidget *, int maxSide, int quality) override {
        ++picks;
        hints = {maxSide, quality};
        if (!failure.isEmpty()) throw ImagePickerException(failure);
        co_return std::optional<QString>(answer); // a copy: the answer serves every pick
    }
    // Left unset, a pick ends with nothing chosen. Tests set it before clicking, because it is
    // read during the pick.
    std::optional<QString> answer;
    // The platform's error code. Empty means no failure, and it takes precedence over answer when
    // set.
    QString failure;
    int picks = 0;
    // The longest side and the quality passed to the last pick, in that order.
    QPair<int, int> hints;
};

// A signed-in account on the stand-in server, the registry's files API over its shared client.
struct ProofsFixture : nettest::NetworkFixture {
    // The token expires an hour after the fixture's clock, not the system's, so advancing that
    // clock by a second to release an answer leaves the session valid.
    ProofsFixture() {
        signIn(QStringLiteral("h1"), nettest::tokenExpiringAt(clock.now().addSecs(3600)), QStringLiteral("r1"));
        dio();
    }
    // File `id` has a view address on the server itself, which answers with an image.
    void serveImage(qint64 id) {
        // The address handed out is relative to the server. For id 7, /api/v1/files/7/url answers
        // with /media/7.png, and a second request fetches the image from there.
        const QString media = QStringLiteral("/media/%1.png").arg(id);
        server.on("GET", QStringLiteral("/api/v1/files/%1/url").arg(id),
                  ScriptedResponse::json(QJsonObject{{QStringLiteral("url"), media}}));
        server.on("GET", media, ScriptedResponse::bytes(pngBytes(), "image/png"));
    }
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first. In the tests the fixture itself is declared
    // before the host, so the widgets go before the picker, the directory and the container they
    // use.
    FakeImagePicker picker;
};

const QString kFirstAccount = QStringLiteral("h1");
const QString kSecondAccount = QStringLiteral("h2");

// Two signed-in accounts on the stand-in server, the first active, each with a token of its
// own: the registry's shared client sends a request with the token of its account.
struct TwoAccountsFixture : nettest::NetworkFixture {
    TwoAccountsFixture() {
        QStringList listed;
        // Writes both accounts straight into the stores instead of signing in twice, since the
        // tests need two sessions to exist side by side with a chosen one active.
        for (const QString &hash : {kFirstAccount, kSecondAccount}) {
            listed.append(QStringLiteral("{\"hashId\":\"%1\",\"role\":\"seller\",\"displayName\":\"فروشگاه\","
                                         "\"phoneLast4\":\"1234\",\"isLoggedIn\":true,\"lastLoginAt\":null}")
                              .arg(hash));
            // The hash is passed to the token as well, so the two tokens differ although they
            // expire at the same time. That difference is what shows whose token a request
            // carried.
            tokens.insert(hash, nettest::tokenExpiringAt(clock.now().addSecs(3600), hash));
            store.secrets.values.insert(AccountManager::accessKey(hash), tokens.value(hash));
            store.secrets.values.insert(AccountManager::refreshKey(hash), QStringLiteral("r-") + hash);
        }
        auto box = store.emptyAccountsBox();
        // The account list is stored as a single JSON array in text form, and the active account
        // under a key of its own. Both are in place before dio() is called.
        box->put(AccountManager::accountsKey, QLatin1Char('[') + listed.join(QLatin1Char(',')) + QLatin1Char(']'));
        box->put(AccountManager::activeAccountKey, kFirstAccount);
        dio();
    }
    // The exact Authorization value expected for an account. An unknown hash gives only the
    // prefix, which matches neither account.
    QByteArray bearerOf(const QString &hash) const { return "Bearer " + tokens.value(hash).toUtf8(); }
    // Access tokens by account hash, the same values that were put in the secret store.
    QHash<QString, QString> tokens;
};

// An image without an error view gives an empty string, so a comparison fails with a readable
// value instead of dereferencing null.
QString tooltipOf(RemoteAttachmentImage *image) {
    return image->errorView() ? image->errorView()->toolTip() : QString();
}

// True once none of the images is loading. An error counts as settled too, and so does an empty
// list, so a caller who needs pictures checks the count and the states separately.
bool settled(const QList<RemoteAttachmentImage *> &images) {
    return std::all_of(images.begin(), images.end(),
                       [](RemoteAttachmentImage *i) { return i->state() != RemoteAttachmentImage::State::loading; });
}

} // namespace

// Qt Test runs each slot on its own, and a slot ending in _data supplies the rows for the slot it
// is named after. Fixtures are locals of the test body, so every row starts with a fresh server,
// store and clock.
class PaymentProofsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one upload through three stages: the thumbnails before it, the locked widget while
    // the server holds its answer, and the reported ids afterwards. The request is checked at the
    // end from the server's record.
    void pngUploadsAsMultipart() {
        ProofsFixture f;
        QVERIFY(f.serverListening);
        f.serveImage(7);
        f.serveImage(9);
        // The answer is held for one second of the manual clock. It cannot arrive before the test
        // advances that clock, which leaves a stable window for checking the busy state.
        f.server.on(
            "POST", QStringLiteral("/api/v1/files/upload"),
            ScriptedResponse::json(QJsonObject{{QStringLiteral("file_id"), 41}}).after(std::chrono::seconds(1)));
        QList<Ids> reported;
        auto *picker = new PaymentProofPicker(
            {7, 9}, [&reported](const Ids &ids) { reported.append(ids); }, &f.container);
        auto host = activeHost(picker, 390);

        // The two ids show as thumbnails loaded from the server, with the account's bearer.
        QList<RemoteAttachmentImage *> thumbs = picker->findChildren<RemoteAttachmentImage *>();
        // Checked before the wait below, because settled() would also accept an empty list.
        QCOMPARE(thumbs.size(), 2);
        QVERIFY(processEventsUntil([&] { return settled(thumbs); }));
        for (RemoteAttachmentImage *thumb : thumbs) QCOMPARE(thumb->state(), RemoteAttachmentImage::State::image);
        QVERIFY(
            f.server.requestsTo(QStringLiteral("/media/7.png")).first().header("Authorization").startsWith("Bearer "));

        f.picker.answer = writeFile(f.dir, QStringLiteral("photo.png"), pngBytes());
        picker->addButton()->click();
        // Waits for the request to reach the server, not for its answer. From here on the upload
        // is certainly in flight.
        QVERIFY(processEventsUntil([&] { return f.server.countOf(QStringLiteral("/api/v1/files/upload")) == 1; }));
        QCOMPARE(f.picker.hints, (QPair<int, int>(2048, 85)));
        // One upload at a time: the buttons wait and the remove buttons are hidden.
        QVERIFY(picker->isUploading());
        QVERIFY(!picker->addButton()->isEnabled());
        QCOMPARE(picker->addButton()->text(), PaymentTexts::uploading);
        QVERIFY(!picker->clearButton()->isEnabled());
        QVERIFY(!picker->previewRow()->removeButtonAt(0)->isVisible());
        // Calls the method directly, past the disabled button, to show that the method itself
        // refuses a second run. The pick count stays at 1.
        picker->pickAndUpload();
        QCOMPARE(f.picker.picks, 1);

        // Releases the held answer.
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(processEventsUntil([&] { return !reported.isEmpty(); }));
        // The new id goes after the existing ones: {7, 9} becomes {7, 9, 41}. The callback
        // receives the whole list, not just the addition.
        QCOMPARE(reported.last(), (Ids{7, 9, 41}));
        // An attachment uploaded here keeps its local path next to the server's id.
        QCOMPARE(picker->attachments().last(), (PaymentProofAttachment{41, f.picker.answer}));
        QCOMPARE(shownSnackBar(*host), PaymentTexts::receiptUploaded);
        QVERIFY(!picker->isUploading());
        // Index 2 is the new attachment. Its button is polled for, since the ids are reported
        // before the row is certain to show its buttons again.
        QVERIFY(processEventsUntil([&] { return picker->previewRow()->removeButtonAt(2)->isVisible(); }));

        const RecordedRequest upload = f.server.requestsTo(QStringLiteral("/api/v1/files/upload")).first();
        QVERIFY(upload.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(upload.header("Authorization").startsWith("Bearer "));
        // The blank line ends the part's headers and the last line break ends its value, so this
        // matches the value exactly and not just a beginning of it.
        QVERIFY(upload.body.contains("Content-Disposition: form-data; name=\"file_type\"\r\n\r\npayment_proof\r\n"));
        // The picked file is called photo.png, yet the name sent is receipt.png: the user's own
        // file name does not leave the device.
        QVERIFY(upload.body.contains("name=\"file\"; filename=\"receipt.png\""));
        // The picked bytes travel unchanged, without being encoded again.
        QVERIFY(upload.body.contains(pngBytes()));
    }

    void refusedFilesSendNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size"); // grown to this size when above 0
        QTest::addColumn<QString>("message");
        QTest::newRow("a text file") << QStringLiteral("note.txt") << QByteArrayLiteral("just some text\n") << qint64(0)
                                     << mutationErrorMessage(ImageOnlyUploadException::instance());
        // One byte above the limit, the smallest size that must be refused. The file begins with a
        // valid PNG, so its size is the only reason for refusal.
        QTest::newRow("larger than the limit")
            << QStringLiteral("huge.png") << pngBytes() << AttachmentImageLimits::kMaxFileBytes + 1
            << PaymentTexts::receiptTooLarge;
    }
    // Both refusals happen on the client. The picker starts without ids and so has no thumbnails
    // to load, which is why the total number of requests can be compared with zero.
    void refusedFilesSendNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        ProofsFixture f;
        f.picker.answer = writeFile(f.dir, name, bytes);
        // Extends the file on disk, so the oversized content never has to be built in memory.
        if (size > 0) QVERIFY(QFile::resize(*f.picker.answer, size));
        int reports = 0;
        auto *picker = new PaymentProofPicker(
            {}, [&reports](const Ids &) { ++reports; }, &f.container);
        auto host = activeHost(picker);
        picker->addButton()->click();
        // The message marks the end of the attempt. The checks after it need no further waiting.
        QVERIFY(processEventsUntil([&] { return !shownSnackBar(*host).isEmpty(); }));
        QCOMPARE(shownSnackBar(*host), message);
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(reports, 0);
        QVERIFY(picker->attachments().isEmpty());
        QVERIFY(!picker->isUploading());
        QVERIFY(picker->addButton()->isEnabled());
    }

    void pickerFailures_data() {
        QTest::addColumn<QString>("code"); // empty: the user picks nothing
        QTest::addColumn<QString>("message");
        // An empty code leaves the fake without a failure and without an answer, and the expected
        // message is empty: cancelling is not reported to the user.
        QTest::newRow("nothing picked") << QString() << QString();
        QTest::newRow("photos denied") << QStringLiteral("photo_access_denied") << PaymentTexts::galleryAccessDenied;
        QTest::newRow("camera denied") << QStringLiteral("camera_access_denied") << PaymentTexts::galleryAccessDenied;
        QTest::newRow("permission denied") << QStringLiteral("permission_denied") << PaymentTexts::galleryAccessDenied;
        // A code that is not one of the denied permissions falls back to the general message.
        QTest::newRow("other platform failure") << QStringLiteral("already_active") << PaymentTexts::cannotPickPhoto;
    }
    void pickerFailures() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        ProofsFixture f;
        f.picker.failure = code;
        // The change callback is left empty, since none of these picks gets as far as an upload.
        auto *picker = new PaymentProofPicker({}, {}, &f.container);
        auto host = activeHost(picker);
        picker->addButton()->click();
        QVERIFY(processEventsUntil([&] { return !picker->isUploading(); }));
        // isUploading() may already be false when first asked, so this short extra wait gives a
        // message time to appear. For the cancelled pick it is also what would reveal a message
        // that should not be there.
        processEventsFor(10);
        QCOMPARE(shownSnackBar(*host), message);
        QCOMPARE(f.server.requests().size(), 0);
    }

    // No image routes are scripted. The test only needs the thumbnails to stop loading, whether
    // they show a picture or an error.
    void removingKeepsTheOrderAndDeletesNothing() {
        ProofsFixture f;
        QList<Ids> reported;
        auto *picker = new PaymentProofPicker(
            {1, 2, 3}, [&reported](const Ids &ids) { reported.append(ids); }, &f.container);
        auto host = activeHost(picker);
        QVERIFY(processEventsUntil([&] { return settled(picker->findChildren<RemoteAttachmentImage *>()); }));
        // Taken after the thumbnails have settled, so that later requests can be told apart from
        // the first loading.
        const int requestsBefore = int(f.server.requests().size());
        QCOMPARE(picker->previewRow()->removeButtonAt(1)->toolTip(), PaymentTexts::removeThisAttachment);
        static_cast<QAbstractButton *>(picker->previewRow()->removeButtonAt(1))->click();
        // Removing index 1 from {1, 2, 3} takes out id 2 and leaves {1, 3} in their old order.
        QCOMPARE(reported.last(), (Ids{1, 3}));
        picker->clearButton()->click();
        QCOMPARE(reported.last(), Ids{});
        // With no attachments left, the row is gone altogether and previewRow() returns null, so
        // callers must check it before use.
        QVERIFY(!picker->previewRow());
        QVERIFY(!picker->clearButton()->isVisible());
        // Three view addresses were asked for again when the strip was rebuilt, nothing else.
        for (const RecordedRequest &r : f.server.requests().mid(requestsBefore)) QCOMPARE(r.method, QByteArray("GET"));
    }

    void failedImagesShowThePlaceholder_data() {
        QTest::addColumn<int>("urlStatus");
        QTest::addColumn<QString>("url"); // the view address the server gives
        // 0 means that the image route is not scripted and that no request for it is expected.
        QTest::addColumn<int>("imageStatus");
        QTest::addColumn<QString>("tooltip");
        // Only a 404 on the view address gives the "not synced" text. A 404 on the image itself,
        // further down, is an ordinary load failure.
        QTest::newRow("view address 404") << 404 << QString() << 0 << PaymentTexts::attachmentNotSynced;
        QTest::newRow("view address 500") << 500 << QString() << 0 << PaymentTexts::attachmentLoadFailed;
        QTest::newRow("no address") << 200 << QString() << 0 << PaymentTexts::attachmentLoadFailed;
        QTest::newRow("the image 404") << 200 << QStringLiteral("/media/5.png") << 404
                                       << PaymentTexts::attachmentLoadFailed;
        // The request succeeds, but the body is plain text, so the failure comes from decoding and
        // not from the status.
        QTest::newRow("not an image") << 200 << QStringLiteral("/media/5.png") << 200
                                      << PaymentTexts::attachmentLoadFailed;
        // Another origin over plain http is never loaded.
        QTest::newRow("foreign http") << 200 << QStringLiteral("http://localhost:1/x.png") << 0
                                      << PaymentTexts::attachmentLoadFailed;
    }
    void failedImagesShowThePlaceholder() {
        QFETCH(int, urlStatus);
        QFETCH(QString, url);
        QFETCH(int, imageStatus);
        QFETCH(QString, tooltip);
        ProofsFixture f;
        // An empty url column leaves the key out of the JSON object instead of sending an empty
        // string.
        const QJsonObject body = url.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("url"), url}};
        f.server.on("GET", QStringLiteral("/api/v1/files/5/url"), ScriptedResponse::json(body, urlStatus));
        if (imageStatus)
            f.server.on("GET", QStringLiteral("/media/5.png"), ScriptedResponse::text("oops", imageStatus));
        auto *gallery = new PaymentAttachmentGallery({5}, &f.container);
        auto host = activeHost(gallery);
        auto *image = gallery->findChild<RemoteAttachmentImage *>();
        QVERIFY(image);
        QVERIFY(processEventsUntil([&] { return image->state() == RemoteAttachmentImage::State::error; }));
        QVERIFY(qobject_cast<AttachmentThumbPlaceholder *>(image->errorView()));
        QCOMPARE(tooltipOf(image), tooltip);
        // The image is asked for exactly once where it has a scripted answer, so a failure is not
        // retried. In the other rows loading ends before that request.
        QCOMPARE(f.server.countOf(QStringLiteral("/media/5.png")), imageStatus ? 1 : 0);
    }

    // A stored image belongs to the account that showed it: its address and the image itself
    // are asked for with that account's token, and once another account is active (during
    // either wait) the image is neither asked for with the other's token nor shown.
    void anImageStaysWithTheAccountThatAskedForIt_data() {
        QTest::addColumn<int>("switchAt"); // the request during which the second account becomes active; 0: none
        QTest::addColumn<int>("imageRequests");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no switch") << 0 << 1 << true;
        // The first account's address request is still open when the switch lands. Its answer is
        // then not followed up, so there are 0 image requests.
        QTest::newRow("a switch during the address request") << 1 << 0 << false;
        // Here the image request has already left with the first account's token, so it counts as
        // 1, but the picture that comes back is dropped.
        QTest::newRow("a switch during the image request") << 2 << 1 << false;
    }
    void anImageStaysWithTheAccountThatAskedForIt() {
        QFETCH(int, switchAt);
        QFETCH(int, imageRequests);
        QFETCH(bool, shown);
        TwoAccountsFixture f;
        QVERIFY(f.serverListening);
        // Each answer waits a second of the manual clock, so that a switch made meanwhile lands first.
        const QString media = QStringLiteral("/media/5.png");
        f.server.on("GET", QStringLiteral("/api/v1/files/5/url"),
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("url"), media}}).after(std::chrono::seconds(1)));
        f.server.on("GET", media, ScriptedResponse::bytes(pngBytes(), "image/png").after(std::chrono::seconds(1)));
        // Optional, so that the row without a switch creates no probe at all.
        std::optional<SwitchAtRequest> at;
        if (switchAt) at.emplace(f.server, kSecondAccount, switchAt);

        auto *gallery = new PaymentAttachmentGallery({5}, &f.container);
        auto host = activeHost(gallery);
        auto *image = gallery->findChild<RemoteAttachmentImage *>();
        QVERIFY(image);
        const auto loading = [image] { return image->state() == RemoteAttachmentImage::State::loading; };
        // One round for the address request and one for the image request. Round n waits for the
        // nth request, lets a switch planned for it land, then advances a second to release that
        // answer.
        for (qsizetype n = 1; n <= 2; ++n) {
            // The second condition matters after a switch in round 1: no second request comes,
            // loading ends, and the wait stops at once instead of timing out.
            QVERIFY(processEventsUntil([&] { return f.server.requests().size() >= n || !loading(); }));
            if (!loading()) break;
            // The switch must be complete before the clock moves. Otherwise the answer could be
            // handled while the first account is still active, and the row would test nothing.
            if (switchAt == n) QVERIFY(processEventsUntil([] { return AccountWork(kSecondAccount).isCurrent(); }));
            f.clock.advance(std::chrono::seconds(1));
        }
        QVERIFY(processEventsUntil([&] { return !loading(); }));
        // Holds for requests made after the switch as well: none may carry the second account's
        // token.
        for (const RecordedRequest &r : f.server.requests())
            QCOMPARE(r.header("Authorization"), f.bearerOf(kFirstAccount));
        QCOMPARE(f.server.countOf(media), imageRequests);
        QCOMPARE(image->state() == RemoteAttachmentImage::State::image, shown);
    }

    void viewAddressRoutes_data() {
        QTest::addColumn<QString>("url");
        // The enum travels as an int, so it needs no registration with Qt's type system and
        // failures print a number.
        QTest::addColumn<int>("route");
        const QString api = QStringLiteral("https://api.tessaro.ir");
        QTest::newRow("the API itself") << QStringLiteral("https://api.tessaro.ir/media/1.png?sig=a%2Fb")
                                        << int(ViewUrlRoute::apiOrigin);
        // The origin is compared in normal form: letter case in the host does not matter, and 443
        // is the default port of https.
        QTest::newRow("the API, port written")
            << QStringLiteral("https://API.tessaro.ir:443/m") << int(ViewUrlRoute::apiOrigin);
        QTest::newRow("a storage host") << QStringLiteral("https://cdn.example.com/1.png")
                                        << int(ViewUrlRoute::externalHttps);
        // The scheme is part of the origin, so the API's own host over http is not the API, and
        // plain http is refused.
        QTest::newRow("the API's host on http")
            << QStringLiteral("http://api.tessaro.ir/m") << int(ViewUrlRoute::refused);
        // The same host on another port is another origin. It is still https, so it is treated
        // like a storage host.
        QTest::newRow("another port") << QStringLiteral("https://api.tessaro.ir:8443/m")
                                      << int(ViewUrlRoute::externalHttps);
        QTest::newRow("plain http") << QStringLiteral("http://cdn.example.com/1.png") << int(ViewUrlRoute::refused);
        QTest::newRow("a file") << QStringLiteral("file:///etc/passwd") << int(ViewUrlRoute::refused);
        // The routing function does not resolve addresses itself, so a relative one is refused as
        // it stands.
        QTest::newRow("relative") << QStringLiteral("/media/1.png") << int(ViewUrlRoute::refused);
    }
    void viewAddressRoutes() {
        QFETCH(QString, url);
        QFETCH(int, route);
        QCOMPARE(int(viewUrlRoute(QUrl(url), QUrl(QStringLiteral("https://api.tessaro.ir")))), route);
    }

    void decodedImagesAreCapped() {
        // A wide image is scaled down to the longest side allowed.
        const QImage wide = decodeCappedImage(pngBytes(5000, 100));
        // The factor is 4096 / 5000, so a height of 100 becomes 81.92, which is cut to 81 and not
        // rounded up.
        QCOMPARE(wide.size(), QSize(4096, 81));
        // A header that claims too many pixels is refused before decoding.
        QByteArray huge = pngBytes(1, 1);
        // IHDR width and height are the 4-byte big-endian numbers at offsets 16 and 20.
        const auto put = [&huge](int offset, quint32 value) {
            // The highest byte goes first: 20000 is 0x4E20, written as 00 00 4E 20.
            for (int i = 0; i < 4; ++i) huge[offset + i] = char((value >> (24 - 8 * i)) & 0xFF);
        };
        // The tiny file now claims 20000 × 20000, or 400 million pixels, which would take about
        // 1.6 GB at four bytes each.
        put(16, 20000);
        put(20, 20000);
        QVERIFY_THROWS_EXCEPTION(AttachmentImageException, decodeCappedImage(huge));
        QVERIFY_THROWS_EXCEPTION(AttachmentImageException, decodeCappedImage(QByteArrayLiteral("not an image")));
    }

    // Goes through three kinds of attachment over one window. Each viewer is closed before the
    // next opens, so a lookup by type cannot find the previous one.
    void viewers() {
        QTemporaryDir dir;
        auto window = activeHost(new QWidget, 390);
        // A PDF, in any letter case, opens the dialog with its name.
        openLocalAttachmentViewer(window.get(), QStringLiteral("C:\\Users\\me\\Receipt.PDF"));
        auto *dialog = openSheet<GlassAlertDialog>(*window);
        QVERIFY(dialog);
        // The title is what follows the last back-slash of the Windows path.
        QCOMPARE(static_cast<StyledText *>(dialog->titleView())->text(), QStringLiteral("Receipt.PDF"));
        QVERIFY(!window->findChild<AttachmentViewerScaffold *>());
        OverlayHost::of(window.get())->topRoute()->dismiss();

        // An image opens full screen under its name (the whole path when it has no back-slash).
        const QString path = writeFile(dir, QStringLiteral("r.png"), pngBytes());
        openLocalAttachmentViewer(window.get(), path);
        auto *page = window->findChild<AttachmentViewerScaffold *>();
        QVERIFY(page);
        QCOMPARE(page->title(), std::optional<QString>(path));
        QCOMPARE(page->geometry(), window->rect());
        // Relies on a local image being shown in a FittedImageView. The cast is unchecked, so
        // another content type needs a change here.
        QVERIFY(!static_cast<FittedImageView *>(page->content())->image().isNull());
        QCOMPARE(page->appBar()->backgroundColor(), QColor(Qt::black));
        page->backButton()->click();
        // The page leaves through the event loop, not during the click. The page pointer is not
        // used again until it is looked up anew.
        QVERIFY(processEventsUntil([&] { return !window->findChild<AttachmentViewerScaffold *>(); }));

        // A server attachment opens without a title.
        openPaymentAttachmentViewer(window.get(), PaymentProofAttachment{12, std::nullopt});
        page = window->findChild<AttachmentViewerScaffold *>();
        QVERIFY(page);
        QCOMPARE(page->title(), std::nullopt);
        QVERIFY(qobject_cast<RemoteAttachmentImage *>(page->content()));
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(processEventsUntil([&] { return !window->findChild<AttachmentViewerScaffold *>(); }));
    }

    // A maximum height of 0 keeps an empty strip from leaving a gap in the layout around it. Both
    // widgets live on the stack and are never shown.
    void emptyStripsTakeNoSpace() {
        PaymentAttachmentGallery gallery({});
        QCOMPARE(gallery.maximumHeight(), 0);
        PaymentAttachmentPreviewRow row({}, [](int) {});
        QCOMPARE(row.maximumHeight(), 0);
    }

    // Joins the two halves: a proof uploaded through the picker inside the sheet must come out in
    // the draft given to onSubmit.
    void sheetCarriesTheUploadedIds() {
        ProofsFixture f;
        f.server.on("POST", QStringLiteral("/api/v1/files/upload"),
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("file_id"), 88}}));
        f.picker.answer = writeFile(f.dir, QStringLiteral("p.png"), pngBytes());
        auto window = activeHost(new QWidget, 390);
        window->resize(390, 900);
        QList<InstallmentPaymentDraft> drafts;
        InstallmentPaymentSheet::Options options;
        options.container = &f.container;
        // The outer lambda is not a coroutine: it records the draft at once and returns the task
        // of an inner one. The inner lambda captures nothing, so its coroutine does not depend on
        // the closure staying alive.
        options.onSubmit = [&drafts](InstallmentPaymentDraft draft) -> QCoro::Task<void> {
            drafts.append(draft);
            return []() -> QCoro::Task<void> { co_return; }();
        };
        // Detached, because the test has to go on and use the sheet while the task of show() is
        // still pending.
        runDetached(InstallmentPaymentSheet::show(window.get(), options));
        auto *sheet = awaitSheet<InstallmentPaymentSheet>(*window);
        QVERIFY(sheet);
        sheet->proofPicker()->addButton()->click();
        // The upload must finish before submitting, since the draft takes the ids known at that
        // moment.
        QVERIFY(processEventsUntil([&] { return sheet->attachmentIds() == Ids{88}; }));
        // Needed for the submission to go through: a blank tracking number stops it.
        sheet->trackingField()->setText(QStringLiteral("REF"));
        sheet->submitButton()->press();
        QVERIFY(processEventsUntil([&] { return drafts.size() == 1; }));
        QCOMPARE(drafts.first().attachmentIds, Ids{88});
    }
};

// The .moc include that follows is required because the Q_OBJECT class is defined in a source file
// and not in a header.
TESSARO_TEST(PaymentProofsTest)
#include "payment_proofs_test.moc"
