/*
 * Composes a buyer's complaint about a seller and posts it into the buyer's support room.
 * sendSellerReport pins the account active at the start, reads that account's own identity, looks
 * up the seller's phone, opens the room, and only then builds and sends the text. The account is
 * checked again after these waits, since it may change during any of them. A missing phone merely
 * leaves its line out of the message, while a missing identity ends the flow with an error.
 */
#include "features/buyer/presentation/providers/report_seller_support.h"

#include "core/account/account_manager.h"
#include "core/account/account_work.h"
#include "core/auth/auth_session.h"
#include "core/auth/jwt_claims.h"
#include "core/crypto/account_data_cipher.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/export_display_format.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/relation_providers.h"
#include "core/relations/user_relations_api.h"
#include "core/utils/number_format.h"
#include "core/validation/app_text_limits.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/presentation/providers/chat_providers.h"

#include <QPointer>
#include <QStringList>

namespace {

// Used both to open the room and to send the message, so the two calls name the same category.
const QString kCategory = QStringLiteral("report");

// The message's fixed parts. The header is the server's spelling: the support team sorts
// reports by it, so it stays byte for byte. The rest is read by people and is written as
// Persian is written, half-spaces and Persian digits included.
const QString kHeader = QStringLiteral("[گزارش عدم بهروزرسانی وضعیت]");
const QString kSentence = QStringLiteral(
    u"فروشنده وضعیت تراکنش/اقساط را به\u200Cروز نمی\u200Cکند و به\u200Cخاطر این موضوع مورد انتقاد قرار گرفته\u200Cام.");
// This label and the three after it end in a space because the value is appended directly;
// kBuyerWords has none, as the words start on their own line.
const QString kPhone = QStringLiteral("شماره فروشنده: ");
const QString kName = QStringLiteral("نام فروشنده: ");
const QString kTransaction = QStringLiteral("شناسه تراکنش: ");
const QString kInstallment = QStringLiteral("شناسه قسط: ");
const QString kBuyerWords = QStringLiteral("توضیحات خریدار:");

// The sender's identity is the token's subject, or the active account's hashId when the subject is
// missing or blank. Accounts are initialised first because both sources depend on which account is
// active. With neither source the result comes from an empty string, and sendSellerReport refuses
// an empty identity.
QCoro::Task<QString> ownHash() {
    auto opening = AccountManager::instance().init();
    co_await std::move(opening);
    auto reading = AuthSession::accessToken();
    const std::optional<QString> token = co_await std::move(reading);
    std::optional<QString> subject = JwtClaims::subjectFromAccessToken(token);
    if (!subject || subject->trimmed().isEmpty()) {
        const std::optional<LocalAccount> active = AccountManager::instance().activeAccount();
        if (active) subject = active->hashId;
    }
    co_return normalizeChatUserHash(subject.value_or(QString()));
}

// The parameters are taken by value so that the coroutine frame owns them across the wait. A
// missing client or an unknown party gives nothing, which lets the caller try the local contact.
QCoro::Task<std::optional<QString>> serverPhone(std::shared_ptr<UserRelationsApi> api, QString hash) {
    if (!api) co_return std::nullopt;
    auto fetching = api->fetchInvoiceParty(hash);
    const std::optional<InvoicePartyResponse> party = co_await std::move(fetching);
    if (!party) co_return std::nullopt;
    co_return formatPhoneForExport(party->seller.phone);
}

QCoro::Task<std::optional<QString>> localPhone(std::shared_ptr<AccountDataCipher> cipher, QString hash) {
    if (!cipher) co_return std::nullopt;
    auto revealing = cipher->revealContactPhone(hash);
    const std::optional<QString> phone = co_await std::move(revealing);
    co_return formatPhoneForExport(phone);
}

} // namespace

// Optional facts add a line only when present, so no label appears without its value. The buyer's
// words stay last, where cutting an overlong message shortens them before the header the support
// team sorts by.
QString buildSellerReportBody(const SellerReport &report, const std::optional<QString> &sellerPhone) {
    QStringList lines{kHeader, QString(), kSentence, QString()};
    if (sellerPhone && !sellerPhone->trimmed().isEmpty())
        lines.append(kPhone + toPersianNumeral(sellerPhone->trimmed()));
    if (report.sellerName && !report.sellerName->trimmed().isEmpty())
        lines.append(kName + report.sellerName->trimmed());
    // Presence alone decides here: an id of 0 that is set would still be printed.
    if (report.transactionId) lines.append(kTransaction + formatPersianInt(*report.transactionId));
    if (report.installmentId) lines.append(kInstallment + formatPersianInt(*report.installmentId));
    const QString words = report.buyerText.trimmed();
    if (!words.isEmpty()) lines << QString() << kBuyerWords << words;
    return AppTextLimits::clampDesc(lines.join(QLatin1Char('\n')));
}

// Not a coroutine itself, so the active account is taken at the call, before anything can wait.
QCoro::Task<std::optional<QString>> resolveSellerPhone(ProviderContainer *container, QString sellerHash) {
    return resolveSellerPhone(container, std::move(sellerHash), AccountWork::ofActive());
}

QCoro::Task<std::optional<QString>> resolveSellerPhone(ProviderContainer *container, QString sellerHash,
                                                       AccountWork work) {
    const QString hash = sellerHash.trimmed();
    if (hash.isEmpty() || !container) co_return std::nullopt;
    QPointer<ProviderContainer> guard(container);
    // An exception from the server lookup is swallowed and leads to the local contact, just like
    // an empty answer. That includes an account change, so a caller who cares must check the
    // account itself, as sendSellerReport does.
    try {
        std::shared_ptr<UserRelationsApi> api = guard->read(userRelationsApiProvider);
        if (api) api = api->boundTo(work);
        auto fetching = serverPhone(std::move(api), hash);
        const std::optional<QString> phone = co_await std::move(fetching);
        if (phone) co_return phone;
    } catch (...) {
    }
    try {
        // The local contact is read only while its account is the active one: the cipher is
        // the active account's.
        if (!guard || !work.isCurrent()) co_return std::nullopt;
        std::shared_ptr<AccountDataCipher> cipher = guard->read(accountDataCipherProvider);
        auto revealing = localPhone(std::move(cipher), hash);
        co_return co_await std::move(revealing);
    } catch (...) {
    }
    co_return std::nullopt;
}

// The raw container pointer is wrapped before the first wait, because the container may be
// destroyed while the report is under way.
QCoro::Task<void> sendSellerReport(ProviderContainer *container, SellerReport report) {
    QPointer<ProviderContainer> guard(container);
    // The report is the account's that sends it: its seller's phone, its support room and
    // the message all go out with that account's token. Another account becoming active
    // stops it at its next wait (AccountChangedError), so nothing of it reaches another
    // account's support room.
    auto beginning = AccountWork::begin();
    const AccountWork work = co_await std::move(beginning);
    auto identifying = ownHash();
    const QString own = co_await std::move(identifying);
    // The identity was read after the account was pinned; this check makes sure both belong to the
    // same account before the identity is used as the sender.
    work.ensureCurrent();
    if (own.isEmpty()) throw StateError(QStringLiteral("no_active_account"));
    const QString sellerHash = report.sellerHash;
    auto resolving = resolveSellerPhone(guard.data(), sellerHash, work);
    const std::optional<QString> phone = co_await std::move(resolving);
    work.ensureCurrent();
    // Without a container there is no chat client to read, so the flow ends quietly before the
    // room is opened.
    if (!guard) co_return;
    const std::shared_ptr<ChatApi> api = guard->read(chatApiProvider)->boundTo(work);
    const std::optional<QString> category = kCategory;
    auto opening = api->getSupportRoom(category);
    const ChatRoomSummary room = co_await std::move(opening);
    work.ensureCurrent();
    const QString body = buildSellerReportBody(report, phone);
    const qint64 roomId = room.roomId;
    auto sending = api->sendMessage(body, own, roomId, true, category);
    co_await std::move(sending);
    // The support chat reads its room again, so it shows the report.
    work.ensureCurrent();
    if (guard) guard->invalidate(supportRoomProvider);
}
