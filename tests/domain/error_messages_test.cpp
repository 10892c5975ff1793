/*
 * Checks which Persian text a user gets to see for raw server strings, network errors, internal
 * state codes and arbitrary thrown values. Most cases are tables: a slot ending in _data declares
 * columns and rows, and Qt Test then runs the slot of the same name once per row. Raw strings go
 * through an ordered list of rules where the first match decides, so many rows are chosen to fit
 * two rules at once. The coroutine helpers send results and throws through tryForUserText, with
 * awaitTask waiting for the outcome. Comparisons are exact, so a changed dash or zero-width
 * non-joiner in the mapping fails here too.
 */
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/errors/user_text_attempt.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/network_error.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QCoro/QCoroTimer>
#include <QJsonObject>
#include <QTest>

#include <stdexcept>

namespace {

// Written out rather than read from ErrorTexts, so that the rows hold the wording itself.
// exceptionsShareOneBase compares ErrorTexts::connection() with this literal, which ties the two
// together.
const QString kConnection = QStringLiteral("اتصال شما با مشکل مواجه شده؛ لطفاً از سلامت اتصال خود مطمئن شوید");
// The text for input that no rule recognises and for failures that carry no usable message, such
// as a null exception_ptr.
const QString kGeneric = QStringLiteral("خطای سرور — لطفاً دوباره تلاش کنید");

// Builds an error that did get an answer. withResponse is what gives statusCode() and
// responseData() something to return; the constructor's message only repeats the status as text
// and matters when the body yields nothing.
NetworkError httpError(int status, const QByteArray &body, NetworkError::Kind kind = NetworkError::Kind::badResponse) {
    NetworkError e(kind, QStringLiteral("Http status error [%1]").arg(status));
    e.withResponse(status, body);
    return e;
}

// Suspends once on a zero-length timer, so the result or the throw arrives after the event loop
// has resumed the coroutine and not during the initial call. Both parameters are taken by value
// because the coroutine frame must own them across that suspension.
QCoro::Task<int> answerOrThrow(int answer, std::exception_ptr error) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // A null pointer stands for success here. The check is required, since std::rethrow_exception
    // on a null exception_ptr is undefined behaviour.
    if (error) std::rethrow_exception(error);
    co_return answer;
}

// The same for an action without a result, which takes tryForUserText through its
// UserAttempt<void> form.
QCoro::Task<void> doneOrThrow(std::exception_ptr error) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (error) std::rethrow_exception(error);
}

} // namespace

class ErrorMessagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mapApiError_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        // The blanks at both ends are deliberate: the row that uses this string expects the
        // trimmed sentence back, with its wording otherwise untouched.
        const QString persian = QStringLiteral("  شماره کارت وارد شده صحیح نیست  ");
        // Rules 1 to 3.
        QTest::newRow("none") << QString() << kGeneric;
        QTest::newRow("empty") << QString(QLatin1String("")) << kGeneric;
        QTest::newRow("three spaces") << QStringLiteral("   ") << kGeneric;
        QTest::newRow("online_required") << QStringLiteral("online_required") << kConnection;
        QTest::newRow("OnlineRequiredException")
            << QStringLiteral("Instance of OnlineRequiredException") << kConnection;
        QTest::newRow("SocketException") << QStringLiteral("SocketException: OS Error") << kConnection;
        QTest::newRow("Read TIMEOUT") << QStringLiteral("Read TIMEOUT") << kConnection;
        QTest::newRow("Connection refused") << QStringLiteral("Connection refused") << kConnection;
        QTest::newRow("Failed host lookup") << QStringLiteral("Failed host lookup: api") << kConnection;
        QTest::newRow("Timed out") << QStringLiteral("Timed out") << kConnection;
        // A capitalised "Connection" is not enough by itself. "Connection refused" above is
        // recognised as a phrase and the lower-case "connection closed" below is recognised too,
        // but this text fits neither form and drops to the general one.
        QTest::newRow("Connection reset is case-sensitive") << QStringLiteral("Connection reset") << kGeneric;
        // Fits both the connection rule and the token rule. If the token rule ran first, a dropped
        // connection would tell the user to log in again.
        QTest::newRow("connection before the token rule")
            << QStringLiteral("connection closed: invalid token") << kConnection;
        // Rule 4: access level, before the token and Persian rules.
        QTest::newRow("not allowed at your current level")
            << QStringLiteral("Error 403: this action is not allowed at your current level")
            << QStringLiteral("به‌زودی");
        QTest::newRow("trust level") << QStringLiteral("Required trust level: 3") << QStringLiteral("به‌زودی");
        // The code is found in the raw JSON text with or without a space after the colon, which is
        // why the next row repeats the case with one.
        QTest::newRow("json code 403") << QStringLiteral("{\"code\":403}") << QStringLiteral("به‌زودی");
        QTest::newRow("json code 403 with a space")
            << QStringLiteral("{\"code\": 403}") << QStringLiteral("به‌زودی");
        // This row and the next are Persian sentences that the later pass-through would return as
        // they stand. They get the access-level text only because that rule runs earlier.
        QTest::newRow("persian access level")
            << QStringLiteral("سطح دسترسی شما کافی نیست") << QStringLiteral("به‌زودی");
        QTest::newRow("inquiry 403") << QStringLiteral("استعلام ناموفق — کد: 403") << QStringLiteral("به‌زودی");
        // Rule 5.
        QTest::newRow("Invalid Token") << QStringLiteral("Invalid Token")
                                       << QStringLiteral("نشست شما منقضی شده — دوباره وارد شوید");
        // Persian as well, but it names the token, so the session text has to win over returning
        // the sentence unchanged.
        QTest::newRow("persian token") << QStringLiteral("توکن منقضی شده است")
                                       << QStringLiteral("نشست شما منقضی شده — دوباره وارد شوید");
        // Rules 6 and 7.
        QTest::newRow("persian sentence trimmed") << persian << persian.trimmed();
        // Has 20 Latin letters against 5 Persian ones, so it does not count as mostly Persian. The
        // word فارسی in it is what lets the message through unchanged.
        QTest::newRow("mentions فارسی") << QStringLiteral("name must be فارسی only please")
                                        << QStringLiteral("name must be فارسی only please");
        // Rules 8 and later, in order.
        QTest::newRow("registration before expired") << QStringLiteral("Registration session expired")
                                                     << QStringLiteral("جلسه ثبت‌نام منقضی شده — دوباره کد تأیید را "
                                                                       "وارد کنید");
        QTest::newRow("already exists") << QStringLiteral("User already exists")
                                        << QStringLiteral("حساب با این کد ملی و نقش قبلاً ثبت شده است");
        QTest::newRow("maximum accounts")
            << QStringLiteral("Maximum accounts reached") << QStringLiteral("حداکثر دو حساب برای این کد ملی مجاز است");
        QTest::newRow("national code invalid")
            << QStringLiteral("NationalCode is invalid") << QStringLiteral("کد ملی معتبر نیست");
        QTest::newRow("birth date") << QStringLiteral("Birth date is invalid")
                                    << QStringLiteral("تاریخ تولد نامعتبر است");
        QTest::newRow("mobile invalid") << QStringLiteral("Mobile number is invalid")
                                        << QStringLiteral("شماره موبایل نامعتبر است");
        // Names two fields at once, which means a mismatch between them. Neither the text for a
        // bad mobile number nor the one for a bad national code may be chosen.
        QTest::newRow("mobile and national") << QStringLiteral("Mobile and national id do not match")
                                             << QStringLiteral("کد ملی و شماره موبایل مطابقت ندارند");
        QTest::newRow("person not found")
            << QStringLiteral("Person not found") << QStringLiteral("فردی با این مشخصات یافت نشد");
        QTest::newRow("checksum") << QStringLiteral("bad checksum") << QStringLiteral("کد ملی معتبر نیست");
        // With 28 Latin letters against 5 Persian ones this is not passed through as a Persian
        // sentence, yet the Persian field name inside it still leads to the national code text.
        QTest::newRow("mixed national id")
            << QStringLiteral("field کد ملی is invalid for this request") << QStringLiteral("کد ملی معتبر نیست");
        QTest::newRow("incorrect") << QStringLiteral("OTP incorrect") << QStringLiteral("کد تأیید نادرست است");
        // Shares the word "expired" with the registration row above. The two need different
        // advice: ask for a new code here, enter the code again there.
        QTest::newRow("OTP expired") << QStringLiteral("OTP expired")
                                     << QStringLiteral("کد تأیید منقضی شده — کد جدید دریافت کنید");
        QTest::newRow("rate limit") << QStringLiteral("Rate limit exceeded")
                                    << QStringLiteral("تعداد درخواست زیاد است — کمی بعد دوباره تلاش کنید");
        QTest::newRow("suspicious") << QStringLiteral("Account suspended for suspicious activity")
                                    << QStringLiteral(
                                           "رفتار مشکوک در حساب شما شناسایی شد. حساب شما موقتاً مسدود شده است.");
        QTest::newRow("Insufficient balance")
            << QStringLiteral("Insufficient balance") << QStringLiteral("موجودی کیف پول کافی نیست");
        // "not found" also occurs in the person and transaction rows, each with its own text, so
        // the subject has to take part in the match and not just the ending.
        QTest::newRow("user not found") << QStringLiteral("User not found") << QStringLiteral("کاربر یافت نشد");
        QTest::newRow("invalid role") << QStringLiteral("Invalid role") << QStringLiteral("نقش کاربری نامعتبر است");
        QTest::newRow("forbidden") << QStringLiteral("Forbidden") << QStringLiteral("دسترسی مجاز نیست");
        // This text speaks of the server and asks for a sync. The internal code
        // transaction_not_found, tested in mutationErrorMessage_data, speaks of the device and
        // asks for a page refresh, so the two must not be merged.
        QTest::newRow("transaction not found")
            << QStringLiteral("Transaction not found")
            << QStringLiteral(
                   "معامله روی سرور یافت نشد — همگام‌سازی را انجام دهید");
        QTest::newRow("minio") << QStringLiteral("MinIO unreachable")
                               << QStringLiteral("ذخیره‌سازی فایل در دسترس نیست — لطفاً کمی بعد دوباره تلاش "
                                                 "کنید");
        QTest::newRow("s3 inside a word") << QStringLiteral("bucket as3x failed")
                                          << QStringLiteral("ذخیره‌سازی فایل در دسترس نیست — لطفاً کمی بعد دوباره "
                                                            "تلاش کنید");
        // Only 9 of its 27 letters are Persian, so being mostly Persian cannot be why it is kept.
        // A storage error that already names storage in Persian is shown as it came instead of
        // being replaced by the standard storage text.
        QTest::newRow("storage text kept") << QStringLiteral("S3 error: ذخیرهسازی failed on node")
                                           << QStringLiteral("S3 error: ذخیرهسازی failed on node");
        // The code is recognised in upper case and with a word after it, so it need not be the
        // whole message.
        QTest::newRow("sms_permission") << QStringLiteral("SMS_PERMISSION denied")
                                        << QStringLiteral("دسترسی خواندن پیامک لازم است");
        QTest::newRow("sms_unsupported")
            << QStringLiteral("sms_unsupported")
            << QStringLiteral("خواندن پیامک فقط روی اندروید پشتیبانی می‌شود");
        QTest::newRow("sms_query_failed")
            << QStringLiteral("sms_query_failed")
            << QStringLiteral("خطا در خواندن پیامک‌های دستگاه");
        // Both this row and the next contain "awaiting" but describe different stages: here the
        // payment has still to be recorded, there the instalment is not at the seller's
        // confirmation step.
        QTest::newRow("awaiting buyer payment")
            << QStringLiteral("Installment awaiting buyer payment")
            << QStringLiteral("قسط هنوز اعلام پرداخت نشده — جزئیات پرداخت را ثبت کنید");
        QTest::newRow("not awaiting confirmation") << QStringLiteral("Installment is not awaiting confirmation")
                                                   << QStringLiteral("این قسط در وضعیت تأیید فروشنده نیست");
        QTest::newRow("anything else") << QStringLiteral("Something broke") << kGeneric;
    }
    void mapApiError() {
        QFETCH(QString, raw);
        // The leading :: is required. Inside the class the slot hides the free function of the
        // same name, and the slot takes no arguments, so an unqualified call would not compile.
        QTEST(::mapApiError(raw), "expected");
    }

    // Compares letters of the two scripts: 4 Persian against 2 Latin passes, 2 against 4 fails,
    // and digits with punctuation give 0 against 0, which fails as well. In the emoji case the
    // single Persian letter must win; two UTF-16 units counted against it would outvote it.
    void mostlyPersianCountsCodePoints() {
        QVERIFY(isMostlyPersian(QStringLiteral("سلام ok")));
        QVERIFY(!isMostlyPersian(QStringLiteral("سل okay")));
        QVERIFY(!isMostlyPersian(QStringLiteral("123 !!")));
        // A surrogate pair counts once, and for neither side.
        QVERIFY(isMostlyPersian(QStringLiteral("\U0001F600ب")));
    }

    // A status of 0 means that no response is attached, and the body is then ignored. The kind
    // travels through the table as an int and is cast back in the test slot.
    void mapDioApiError_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        const int bad = int(NetworkError::Kind::badResponse);
        const QString unavailable = QStringLiteral("سرویس در دسترس نیست — لطفاً کمی بعد دوباره تلاش کنید");
        // An HTML error page is not shown to the user; the status decides. Statuses 501, 503 and
        // 504 here and 502 in mutationErrorMessageOfOtherErrors give this text, while 500 does
        // not.
        QTest::newRow("503 without a message") << 503 << QByteArray("<html>down</html>") << bad << unavailable;
        QTest::newRow("501") << 501 << QByteArray() << bad << unavailable;
        QTest::newRow("504 with an english error")
            << 504 << QByteArray("{\"error\":\"gateway\"}") << bad << unavailable;
        QTest::newRow("500 is not a gateway status") << 500 << QByteArray("{\"error\":\"boom\"}") << bad << kGeneric;
        // A Persian message from the server says more than the status does, so it replaces the
        // unavailable text. The English one in the 504 row above does not.
        QTest::newRow("503 with a persian error")
            << 503 << QStringLiteral("{\"error\":\"سرور در حال بهروزرسانی است\"}").toUtf8() << bad
            << QStringLiteral("سرور در حال بهروزرسانی است");
        QTest::newRow("error before message")
            << 400 << QByteArray("{\"error\":\"OTP expired\",\"message\":\"Invalid token\"}") << bad
            << QStringLiteral("کد تأیید منقضی شده — کد جدید دریافت کنید");
        // A number under "error" is neither shown nor converted to text. The lookup moves on to
        // "message", and "Forbidden" then goes through the ordinary rules.
        QTest::newRow("message when error is not text") << 400 << QByteArray("{\"error\":5,\"message\":\"Forbidden\"}")
                                                        << bad << QStringLiteral("دسترسی مجاز نیست");
        QTest::newRow("text body") << 400 << QByteArray("User not found") << bad << QStringLiteral("کاربر یافت نشد");
        // A blank body counts as no message, so the error's own "request failed", set in the test
        // slot, is used. No rule recognises that, hence the general text.
        QTest::newRow("blank text body uses the own message") << 400 << QByteArray("  ") << bad << kGeneric;
        // A time-out reads as a time-out, not as a broken connection.
        QTest::newRow("receive time-out")
            << 0 << QByteArray() << int(NetworkError::Kind::receiveTimeout) << ErrorTexts::requestTimedOut();
        // Here no connection came about, so advice about the connection fits. In the receive
        // time-out above the connection existed and only the answer was late.
        QTest::newRow("connect time-out")
            << 0 << QByteArray() << int(NetworkError::Kind::connectionTimeout) << kConnection;
        QTest::newRow("connection error")
            << 0 << QByteArray() << int(NetworkError::Kind::connectionError) << kConnection;
        QTest::newRow("cancel") << 0 << QByteArray() << int(NetworkError::Kind::cancel) << kGeneric;
    }
    void mapDioApiError() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        NetworkError error(NetworkError::Kind(kind), QStringLiteral("request failed"));
        // The response is attached only for a real status, so the rows with 0 look like a
        // transport failure with no answer rather than an answer with status 0.
        if (status > 0) error.withResponse(status, body);
        QTEST(::mapDioApiError(error), "expected");
    }

    // A write whose answer was lost may have been done: it never reads as a failure to retry.
    void anUnknownOutcomeReadsAsSuch_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QString>("expected");
        QTest::newRow("connection closed")
            << int(NetworkError::Kind::connectionError) << 0 << ErrorTexts::outcomeUnknown();
        QTest::newRow("receive time-out")
            << int(NetworkError::Kind::receiveTimeout) << 0 << ErrorTexts::requestTimedOutOutcomeUnknown();
        // A time-out while sending counts as unknown too, because part or even the whole of the
        // request may already have reached the server.
        QTest::newRow("send time-out") << int(NetworkError::Kind::sendTimeout) << 0
                                       << ErrorTexts::requestTimedOutOutcomeUnknown();
        // The gateway gave up waiting, but the server behind it may still have finished the write.
        // Without the flag a 504 reads as unavailable with advice to try again later, which
        // invites a second write.
        QTest::newRow("a gateway's 504 page in place of the answer")
            << int(NetworkError::Kind::badResponse) << 504 << ErrorTexts::outcomeUnknown();
    }
    void anUnknownOutcomeReadsAsSuch() {
        QFETCH(int, kind);
        QFETCH(int, status);
        // The same message is used in each row, even where the connection was closed. The expected
        // texts differ, so they must come from the kind and the flag and not from the words "timed
        // out".
        NetworkError error(NetworkError::Kind(kind), QStringLiteral("the request timed out"));
        if (status > 0) error.withResponse(status, QByteArray("<html><body>504 Gateway Time-out</body></html>"));
        // This flag is what separates these rows from mapDioApiError_data, where a receive
        // time-out without it reads as requestTimedOut().
        error.withOutcomeUnknown();
        QTEST(::mapDioApiError(error), "expected");
        // The error has to keep its flag on the way through mutationErrorMessage, so both entry
        // points are held to the same text.
        QTEST(::mutationErrorMessage(error), "expected");
        // A payment whose fate the server's copy could not tell.
        QCOMPARE(::mutationErrorMessage(StateError(QStringLiteral("payment_outcome_unknown"))),
                 ErrorTexts::outcomeUnknown());
    }

    // A 503 without a body would give the unavailable text by itself. The attached cause carries a
    // more precise message and is therefore consulted before the status.
    void attachedAppExceptionIsMappedFirst() {
        NetworkError error = httpError(503, QByteArray());
        error.withCause(std::make_shared<AppException>(QStringLiteral("سرویس پرداخت موقتاً در دسترس نیست")));
        QCOMPARE(::mapDioApiError(error), QStringLiteral("سرویس پرداخت موقتاً در دسترس نیست"));
        // Replaces the earlier cause with one that has no text. The result is the general text and
        // not the unavailable one, so the mere presence of a cause already takes the decision away
        // from the status.
        error.withCause(std::make_shared<AppException>(QString()));
        QCOMPARE(::mapDioApiError(error), kGeneric);
        // The transport's own message when there is no response.
        const NetworkError unknown(NetworkError::Kind::unknown, QStringLiteral("Invalid token"));
        // Without a response or a cause, the message of the error goes through the same rules as a
        // server string, and "Invalid token" becomes the session text.
        QCOMPARE(::mapDioApiError(unknown), QStringLiteral("نشست شما منقضی شده — دوباره وارد شوید"));
        // A write refused offline carries OnlineRequiredException as its cause.
        NetworkError offline(NetworkError::Kind::connectionError, QStringLiteral("اتصال اینترنت برقرار نیست"));
        offline.withCause(std::make_shared<OnlineRequiredException>());
        QCOMPARE(::mutationErrorMessage(offline), kConnection);
    }

    void mutationErrorMessage_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("transaction_not_found") << QStringLiteral("transaction_not_found")
                                               << QStringLiteral("معامله در دستگاه یافت نشد — صفحه را بروز کنید");
        QTest::newRow("installment_not_found")
            << QStringLiteral("installment_not_found") << QStringLiteral("قسط یافت نشد");
        QTest::newRow("ledger_sync_unavailable")
            << QStringLiteral("ledger_sync_unavailable")
            << QStringLiteral("همگام‌سازی در دسترس نیست — دوباره وارد شوید");
        QTest::newRow("file_upload_failed")
            << QStringLiteral("file_upload_failed") << QStringLiteral("بارگذاری رسید ناموفق بود — دوباره تلاش کنید");
        QTest::newRow("installment_amount_unknown") << QStringLiteral("installment_amount_unknown")
                                                    << QStringLiteral("مبلغ قسط از سرور دریافت نشد — همگام‌سازی را "
                                                                      "انجام دهید");
        // Contains installment_not_found as a substring but needs its own text. A lookup by
        // substring that tried the shorter code first would return the wrong one.
        QTest::newRow("server_installment_not_found")
            << QStringLiteral("server_installment_not_found")
            << QStringLiteral("قسط در سرور یافت نشد — صفحه را بروز کنید و دوباره تلاش کنید");
        QTest::newRow("counterparty_not_found")
            << QStringLiteral("counterparty_not_found") << QStringLiteral("طرف حساب یافت نشد — صفحه را بروز کنید");
        // A code without a user text of its own must not leak to the screen, so it ends in the
        // general text.
        QTest::newRow("ledger_push_queued") << QStringLiteral("ledger_push_queued") << kGeneric;
    }
    void mutationErrorMessage() {
        QFETCH(QString, code);
        QTEST(::mutationErrorMessage(StateError(code)), "expected");
        // Callers that hold only an exception_ptr from a catch block must get the same text as
        // callers with the typed exception.
        QTEST(::mutationErrorMessage(std::make_exception_ptr(StateError(code))), "expected");
    }

    void mutationErrorMessageOfOtherErrors() {
        QCOMPARE(::mutationErrorMessage(OnlineRequiredException()), kConnection);
        QCOMPARE(::mutationErrorMessage(InsufficientBalanceException::instance()),
                 QStringLiteral("موجودی کیف‌پول کافی نیست"));
        QCOMPARE(InsufficientBalanceException::instance().toString(),
                 QStringLiteral("موجودی کیف‌پول کافی نیست"));
        QCOMPARE(::mutationErrorMessage(AppException(QStringLiteral("کد تخفیف معتبر نیست"))),
                 QStringLiteral("کد تخفیف معتبر نیست"));
        // An exception from outside the application's own types is read through what(), and that
        // string is put through the raw text rules.
        QCOMPARE(::mutationErrorMessage(std::runtime_error("Connection refused")), kConnection);
        QCOMPARE(::mutationErrorMessage(httpError(502, QByteArray())),
                 QStringLiteral("سرویس در دسترس نیست — لطفاً کمی بعد دوباره تلاش کنید"));
        QCOMPARE(::mutationErrorMessage(std::exception_ptr()), kGeneric);
        // An int has no what() to read, so it is treated like the null pointer above.
        QCOMPARE(::mutationErrorMessage(std::make_exception_ptr(42)), kGeneric);
        // what() gives the same code that the online_required row of mapApiError_data recognises,
        // so the failure still maps properly once only its text is left.
        QCOMPARE(QString::fromUtf8(OnlineRequiredException().what()), QStringLiteral("online_required"));
    }

    void userFacingErrorMessage() {
        QCOMPARE(::userFacingErrorMessage(), kGeneric);
        QCOMPARE(::userFacingErrorMessage(std::exception_ptr()), kGeneric);
        QCOMPARE(::userFacingErrorMessage(QStringLiteral("OTP expired")),
                 QStringLiteral("کد تأیید منقضی شده — کد جدید دریافت کنید"));
        // A StateError is looked up among the internal codes, whereas the plain string above goes
        // through the server text rules. Each overload has to reach the table that fits its input.
        QCOMPARE(::userFacingErrorMessage(StateError(QStringLiteral("installment_not_found"))),
                 QStringLiteral("قسط یافت نشد"));
        QCOMPARE(::userFacingErrorMessage(std::make_exception_ptr(OnlineRequiredException())), kConnection);
    }

    // An action's value passes through; a throw becomes the caller's text, the general text
    // without a mapper, and the fallback for a throw that is no std::exception.
    void tryForUserTextMapsWhatIsThrown() {
        // The cast works only if the mapper receives the thrown object with its dynamic type
        // intact. Had it been copied into a plain std::exception on the way, the result would be
        // "x" instead of the status.
        const ErrorTextMapper byStatus = [](const std::exception &e) {
            const auto *network = dynamic_cast<const NetworkError *>(&e);
            return network ? QStringLiteral("status %1").arg(network->statusCode().value_or(0)) : QStringLiteral("x");
        };
        const UserAttempt<int> worked = awaitTask(tryForUserText(answerOrThrow(7, {}), byStatus));
        QVERIFY(worked.ok());
        QCOMPARE(worked.value, std::optional<int>(7));
        QCOMPARE(worked.failure, QString());

        // The 7 must not come through when the action throws: value stays empty, failure holds the
        // mapper's text, and error keeps the original exception for callers that need more than
        // the text.
        const UserAttempt<int> refused =
            awaitTask(tryForUserText(answerOrThrow(7, std::make_exception_ptr(httpError(409, "{}"))), byStatus));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.value, std::nullopt);
        QCOMPARE(refused.failure, QStringLiteral("status 409"));
        QVERIFY(refused.error);

        const UserAttempt<void> general =
            awaitTask(tryForUserText(doneOrThrow(std::make_exception_ptr(OnlineRequiredException()))));
        QCOMPARE(general.failure, kConnection);
        // A mapper takes a std::exception, so it cannot be called with a thrown int. The fallback
        // is used instead, and userTextFor below, given no fallback, answers with the general
        // text.
        const UserAttempt<void> odd =
            awaitTask(tryForUserText(doneOrThrow(std::make_exception_ptr(42)), byStatus, QStringLiteral("fallback")));
        QCOMPARE(odd.failure, QStringLiteral("fallback"));
        QCOMPARE(userTextFor(std::make_exception_ptr(42)), kGeneric);
        // The braces give a null exception_ptr, so the action completes normally.
        QVERIFY(awaitTask(tryForUserText(doneOrThrow({}))).ok());
    }

    // Code that catches the shared base must see both state errors and network errors. If
    // StateError stopped deriving from it, the throw would escape this slot.
    void exceptionsShareOneBase() {
        try {
            throw StateError(QStringLiteral("transaction_not_found"));
        } catch (const TessaroException &e) {
            QCOMPARE(e.toString(), QStringLiteral("transaction_not_found"));
            QCOMPARE(QByteArray(e.what()), QByteArray("transaction_not_found"));
        }
        const NetworkError e = httpError(404, QByteArray("{\"message\":\"x\"}"));
        QVERIFY(dynamic_cast<const TessaroException *>(&e));
        QCOMPARE(e.statusCode(), std::optional<int>(404));
        QVERIFY(e.responseData().isObject());
        QCOMPARE(ErrorTexts::connection(), kConnection);
    }
};

// Q_OBJECT is used in a class defined in a .cpp, so the moc output has to be included in the same
// file, after the class.
TESSARO_TEST(ErrorMessagesTest)
#include "error_messages_test.moc"
