/*
 * Turns exceptions, network failures and raw error texts into one message for the user.
 * mutationErrorMessage sorts an exception by its type: network errors go to mapDioApiError, known
 * state codes to stateErrorText, and what remains is passed as text to mapApiError. mapApiError is
 * an ordered chain of substring tests in which the first match answers, so the position of a rule
 * matters as much as its words. The functions keep no state, and input that matches nothing ends
 * in the generic message.
 */
#include "core/errors/error_messages.h"

#include "core/errors/error_texts.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/network_error.h"
#include "core/storage/app_secret_storage.h"

#include <QJsonObject>
#include <QStringView>

#include <initializer_list>

namespace {

// The search respects case. Callers that want to match any case pass the lowered text with
// lower-case needles.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> needles) {
    for (const char16_t *needle : needles)
        if (text.contains(QStringView(needle))) return true;
    return false;
}

// Rule 4: the server refused the action for the user's access level.
bool isAccessLevelRefusal(const QString &t, const QString &l) {
    // The code is looked for with and without a space after the colon, because the text may be raw
    // JSON in either formatting.
    return containsAny(l, {u"trust level", u"required trust", u"not allowed at your current",
                           u"this action is not allowed", u"\"code\":403", u"\"code\": 403"}) ||
           containsAny(
               t, // the server's spelling
               {u"سطح دسترسی", u"اجازه اجرای", u"ارتقاء دسترسی", u"ارتقای دسترسی", u"استعلام ناموفق — کد: 403"});
}

} // namespace

// Compares the count of characters in U+0600 to U+06FF with that of ASCII letters. Spaces and
// ASCII digits count for neither side, so "403" is 0 against 0 and gives false. Equal counts also
// give false.
bool isMostlyPersian(const QString &text) {
    qsizetype arabicScript = 0;
    qsizetype asciiLetters = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text.at(i).unicode();
        // A valid surrogate pair is read as one character and its second half skipped. Such
        // characters lie outside both ranges and do not affect the result.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (cp >= 0x0600 && cp <= 0x06FF)
            ++arabicScript;
        else if ((cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z'))
            ++asciiLetters;
    }
    return asciiLetters < arabicScript;
}

// Null and empty texts both give the generic message. A new rule belongs above any broader rule
// whose words its texts may also contain.
QString mapApiError(const QString &text) {
    const bool hasText = !text.isNull();
    if (hasText && containsAny(text, {u"online_required", u"OnlineRequiredException"})) return ErrorTexts::connection();
    // Only "timeout" is matched in any case. The other needles need their exact spelling, which is
    // why "Connection refused" is listed beside the lower-case "connection".
    if (hasText && (containsAny(text, {u"connection", u"SocketException", u"Failed host lookup", u"Connection refused",
                                       u"Timed out"}) ||
                    text.toLower().contains(QLatin1String("timeout"))))
        return ErrorTexts::connection();
    if (text.isEmpty()) return ErrorTexts::generic();

    const QString t = text.trimmed();
    const QString l = t.toLower();
    // Must precede the Persian pass-through below, or a Persian refusal would be shown as the
    // server wrote it. It must also precede the broad forbidden rule, whose Persian needle is part
    // of several phrases matched here.
    if (isAccessLevelRefusal(t, l)) return ErrorTexts::comingSoon();
    // Comes before the general "expired" rule, which would otherwise report "token expired" as an
    // expired one-time code.
    if (containsAny(t, {u"توکن نامعتبر", u"توکن منقضی"}) ||
        containsAny(l, {u"invalid token", u"token expired", u"token revoked", u"missing token"}))
        return ErrorTexts::sessionExpired();
    if (t.contains(QStringView(u"فارسی"))) return t;
    // A mostly Persian text is shown as it came, only trimmed. The Persian needles further down
    // therefore decide only for texts with at least as many ASCII letters as Arabic-script
    // characters.
    if (isMostlyPersian(t)) return t;
    // The server's spelling of its own message.
    if (containsAny(l, {u"registration session", u"verify otp"}) || t.contains(QStringView(u"جلسه ثبتنام")))
        return ErrorTexts::registrationSessionExpired();
    if (l.contains(QLatin1String("already exists")) || t.contains(QStringView(u"قبلاً ثبت شده")))
        return ErrorTexts::accountAlreadyExists();
    if (containsAny(t, {u"قبلاً نظر ثبت", u"شماره قبلاً با کد ملی دیگری"})) return t;
    if (l.contains(QLatin1String("maximum accounts")) || t.contains(QStringView(u"حداکثر دو حساب")))
        return ErrorTexts::maximumAccounts();
    if (containsAny(l, {u"nationalcode is invalid", u"national code is invalid"}))
        return ErrorTexts::invalidNationalId();
    if (containsAny(l, {u"birthdate is invalid", u"birth date is invalid"})) return ErrorTexts::invalidBirthDate();
    if (containsAny(l, {u"mobile number is invalid", u"mobile is invalid"})) return ErrorTexts::invalidMobile();
    if (containsAny(l, {u"mobile and national", u"national id and mobile"}))
        return ErrorTexts::mobileNationalIdMismatch();
    if (l.contains(QLatin1String("person not found"))) return ErrorTexts::personNotFound();
    if (containsAny(l, {u"invalid national id", u"checksum"})) return ErrorTexts::invalidNationalId();
    if (t.contains(QStringView(u"کد ملی")) &&
        (containsAny(t, {u"نامعتبر", u"معتبر نیست"}) || l.contains(QLatin1String("invalid"))))
        return ErrorTexts::invalidNationalId();
    if (t.contains(QStringView(u"شماره موبایل")) &&
        (containsAny(t, {u"نامعتبر", u"معتبر"}) || l.contains(QLatin1String("invalid"))))
        return ErrorTexts::invalidMobile();
    // This rule and the next match single common words and answer with one-time code messages, so
    // rules for other things that are incorrect or expired have to stand above them.
    if (l.contains(QLatin1String("incorrect")) || t.contains(QStringView(u"نادرست"))) return ErrorTexts::otpIncorrect();
    if (l.contains(QLatin1String("expired")) || t.contains(QStringView(u"منقضی"))) return ErrorTexts::otpExpired();
    if (l.contains(QLatin1String("rate limit")) || containsAny(t, {u"محدود", u"تعداد درخواست"}))
        return ErrorTexts::rateLimited();
    // A text with the first Persian needle is returned itself, since it carries the server's own
    // explanation. The other matches get the fixed message.
    if (containsAny(l, {u"fraud", u"suspicious"}) || containsAny(t, {u"مشکوک", u"مسدود"}))
        return t.contains(QStringView(u"مشکوک")) ? t : ErrorTexts::suspiciousActivity();
    if (l.contains(QLatin1String("insufficient balance")) || t.contains(QStringView(u"موجودی")))
        return ErrorTexts::insufficientBalance();
    if (l.contains(QLatin1String("user not found")) || t.contains(QStringView(u"کاربر یافت نشد")))
        return ErrorTexts::userNotFound();
    if (l.contains(QLatin1String("invalid role")) || t.contains(QStringView(u"نقش"))) return ErrorTexts::invalidRole();
    if (l.contains(QLatin1String("forbidden")) || t.contains(QStringView(u"دسترسی"))) return ErrorTexts::forbidden();
    if (l.contains(QLatin1String("transaction not found")) || t.contains(QStringView(u"مورد درخواستی یافت نشد")))
        return ErrorTexts::transactionNotOnServer();
    // The server's spelling of its own message.
    if (containsAny(l, {u"minio", u"s3"}) || t.contains(QStringView(u"ذخیرهسازی فایل")))
        return t.contains(QStringView(u"ذخیرهسازی")) ? t : ErrorTexts::fileStorageUnavailable(); // server's spelling
    if (l.contains(QLatin1String("sms_permission"))) return ErrorTexts::smsPermission();
    if (l.contains(QLatin1String("sms_unsupported"))) return ErrorTexts::smsUnsupported();
    if (l.contains(QLatin1String("sms_query_failed"))) return ErrorTexts::smsQueryFailed();
    if (containsAny(l, {u"awaiting buyer payment", u"installment not found or awaiting"}))
        return ErrorTexts::installmentNotDeclared();
    if (l.contains(QLatin1String("not awaiting confirmation"))) return ErrorTexts::notAwaitingConfirmation();
    // Text that no rule recognises is not shown, so technical details stay out of the message.
    return ErrorTexts::generic();
}

namespace {

// The body's "error" text, else its "message" text; a value that is not a text counts as
// absent. Null when the body is not an object or holds neither.
QString serverText(const QJsonValue &body) {
    if (!body.isObject()) return {};
    const QJsonObject o = body.toObject();
    const QJsonValue error = o.value(QStringLiteral("error"));
    // An "error" that is a text wins even when it is empty; "message" is then not consulted.
    if (error.isString()) return error.toString();
    const QJsonValue message = o.value(QStringLiteral("message"));
    if (message.isString()) return message.toString();
    return {};
}

} // namespace

// Tries the sources from most to least specific: an AppException cause, a Persian server text, an
// unknown outcome, the status, the kind of failure and last the remaining text. Each step returns
// as soon as it has an answer.
QString mapDioApiError(const NetworkError &error) {
    if (const auto *app = error.causeAs<AppException>()) return mapApiError(app->message());

    const QJsonValue &body = error.responseData();
    const QString fromServer = serverText(body);
    // The server's own explanation outranks the status, so a 503 with a Persian body shows that
    // text, not the general unavailable message. It still passes through mapApiError so that the
    // access-level and token rules apply.
    if (!fromServer.isNull() && (fromServer.contains(QStringView(u"فارسی")) || isMostlyPersian(fromServer)))
        return mapApiError(fromServer);

    // Covers only timeouts while sending or receiving. A connection timeout is handled by the
    // switch below as a connection problem.
    const bool late =
        error.kind() == NetworkError::Kind::sendTimeout || error.kind() == NetworkError::Kind::receiveTimeout;
    // Before the status: a gateway's 502 or 504 in place of a write's answer leaves it unknown.
    if (error.outcomeUnknown())
        return late ? ErrorTexts::requestTimedOutOutcomeUnknown() : ErrorTexts::outcomeUnknown();
    const std::optional<int> status = error.statusCode();
    // 500 is left out on purpose of the range: it goes on to the later steps, where its text can
    // still select a message.
    if (status && *status >= 501 && *status <= 504) return ErrorTexts::serviceUnavailable();

    // A timeout gets here only when outcomeUnknown() is false, so this message need not warn that
    // the request may have taken effect.
    if (late) return ErrorTexts::requestTimedOut();
    switch (error.kind()) {
    case NetworkError::Kind::connectionTimeout:
    case NetworkError::Kind::connectionError: return ErrorTexts::connection();
    default: break;
    }

    // For an object body only its own text is used. Without one the message stays null and
    // mapApiError answers with the generic text; error.message() serves only bodies that are
    // neither an object nor a non-blank string.
    QString message;
    if (body.isObject())
        message = fromServer;
    else if (body.isString() && !body.toString().trimmed().isEmpty())
        message = body.toString();
    else
        message = error.message();
    return mapApiError(message);
}

namespace {

// Codes are compared whole and with case. An unknown code gives a null string, which tells
// mutationErrorMessage to go on with the exception's text.
QString stateErrorText(const QString &code) {
    if (code == QLatin1String("transaction_not_found")) return ErrorTexts::transactionNotFound();
    if (code == QLatin1String("installment_not_found")) return ErrorTexts::installmentNotFound();
    if (code == QLatin1String("ledger_sync_unavailable")) return ErrorTexts::ledgerSyncUnavailable();
    if (code == QLatin1String("file_upload_failed")) return ErrorTexts::fileUploadFailed();
    if (code == QLatin1String("installment_amount_unknown")) return ErrorTexts::installmentAmountUnknown();
    if (code == QLatin1String("server_installment_not_found")) return ErrorTexts::serverInstallmentNotFound();
    if (code == QLatin1String("counterparty_not_found")) return ErrorTexts::counterpartyNotFound();
    if (code == QLatin1String("no_active_account")) return ErrorTexts::noActiveAccount();
    if (code == QLatin1String("payment_outcome_unknown")) return ErrorTexts::outcomeUnknown();
    if (code == QLatin1String("payment_may_be_recorded")) return ErrorTexts::paymentMayBeRecorded();
    if (code == QLatin1String("payment_not_sent")) return ErrorTexts::paymentNotSent();
    if (code == QLatin1String("sale_may_be_saved")) return ErrorTexts::outcomeUnknown();
    if (code == QLatin1String("sale_send_again_unconfirmed")) return ErrorTexts::saleNotSentAgain();
    return {};
}

QString errorMessagesTextForm(const std::exception &error) {
    if (const auto *own = dynamic_cast<const TessaroException *>(&error)) return own->toString();
    return QString::fromUtf8(error.what());
}

} // namespace

// The first matching type answers. Only a StateError can match and still fall through, when its
// code has no message of its own; it then joins the other exceptions in the text rules.
QString mutationErrorMessage(const std::exception &error) {
    if (dynamic_cast<const OnlineRequiredException *>(&error)) return ErrorTexts::connection();
    if (dynamic_cast<const SecureStorageError *>(&error)) return ErrorTexts::secureStorageUnavailable();
    if (const auto *network = dynamic_cast<const NetworkError *>(&error)) return mapDioApiError(*network);
    if (const auto *state = dynamic_cast<const StateError *>(&error)) {
        const QString text = stateErrorText(state->code());
        if (!text.isEmpty()) return text;
    }
    return mapApiError(errorMessagesTextForm(error));
}

QString mutationErrorMessage(const std::exception_ptr &error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null has to be answered first.
    if (!error) return ErrorTexts::generic();
    try {
        // Rethrowing is the way to get at the exception behind the pointer. Its dynamic type
        // survives the catch by reference, so the casts in the other overload still work; anything
        // not derived from std::exception gets the generic message.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return mutationErrorMessage(e);
    } catch (...) {
        return ErrorTexts::generic();
    }
}

// These overloads add no rules of their own: text goes to mapApiError and exceptions to
// mutationErrorMessage, so both entry points give the same message for the same error.
QString userFacingErrorMessage() { return ErrorTexts::generic(); }

QString userFacingErrorMessage(const QString &text) { return mapApiError(text); }

QString userFacingErrorMessage(const std::exception &error) { return mutationErrorMessage(error); }

QString userFacingErrorMessage(const std::exception_ptr &error) {
    if (!error) return ErrorTexts::generic();
    return mutationErrorMessage(error);
}
