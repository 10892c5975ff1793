/*
 * Turns a counterparty hash into the phones and national id of one invoice. A server answer is
 * checked against every key the counterparty is known under, written back under those keys, and
 * used if at least one value survives formatting. Otherwise the same keys are read from storage.
 * Which side is the counterparty depends on the account being seller or buyer, and that choice
 * steers the check, the writes and the fallback alike.
 */
#include "core/export/invoice_party_resolver.h"

#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/contacts_dao.h"
#include "core/database/user_settings_dao.h"
#include "core/export/contact_export_sealer.h"
#include "core/export/export_display_format.h"
#include "core/profile/account_identity.h"
#include "core/relations/user_relations_api.h"
#include "core/validation/iran_mobile.h"

namespace {

std::optional<QString> nonEmpty(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

} // namespace

// With h "A", a contact whose hash id is "A" and user hash " B ", and another whose user hash is
// "A" and hash id "C", the result is A, B, C. The asked hash stays first, even when empty, so code
// that writes under these keys has to skip empty ones.
QCoro::Task<QList<QString>> InvoicePartyResolver::counterpartyKeys(QString h) {
    QList<QString> keys{h};
    if (h.isEmpty()) co_return keys;
    ContactsDao &contacts = m_database->contactsDao();
    if (const std::optional<db::Contact> byHash = co_await contacts.getByHashId(h)) {
        const QString userHash = byHash->userHash.value_or(QString()).trimmed();
        if (!userHash.isEmpty() && !keys.contains(userHash)) keys.append(userHash);
    }
    if (const std::optional<db::Contact> byUser = co_await contacts.getByUserHash(h)) {
        if (!keys.contains(byUser->hashId)) keys.append(byUser->hashId);
    }
    co_return keys;
}

QCoro::Task<InvoicePartyDetails> InvoicePartyResolver::resolve(QString h) {
    std::optional<InvoicePartyResponse> answer;
    if (m_relations) {
        try {
            answer = co_await m_relations->fetchInvoiceParty(h);
        } catch (...) {
            answer.reset();
        }
    }
    // An answer about another party than the one asked is no answer: its values would be kept
    // and printed as this counterparty's.
    QList<QString> keys;
    if (answer) {
        keys = co_await counterpartyKeys(h);
        // The counterparty is the side the active account is not on. An answer that leaves that
        // side's hash empty is accepted, since there is nothing to compare.
        const QString named = (m_activeIsSeller ? answer->buyer : answer->seller).hashId;
        if (!named.isEmpty() && !keys.contains(named)) answer.reset();
    }
    if (answer) {
        const InvoicePartyDetails details{formatPhoneForExport(nonEmpty(answer->seller.phone)),
                                          formatPhoneForExport(nonEmpty(answer->buyer.phone)),
                                          formatNationalIdForExport(nonEmpty(answer->buyer.nationalId))};
        if (m_activeIsSeller) {
            // A number that does not normalize leaves the stored one untouched.
            if (const std::optional<QString> own = normalizeIranMobile(answer->seller.phone))
                co_await m_database->userSettingsDao().set(kUserPhoneKey, *own);
            // The phone is tested and sealed as the server sent it, while the id is used in its
            // export form, so an id that cannot be formatted is not stored.
            if (!answer->buyer.phone.isEmpty() || details.buyerNationalId) {
                for (const QString &key : keys)
                    if (!key.isEmpty())
                        co_await ContactExportSealer::seal(m_cipher, key, details.buyerNationalId,
                                                           nonEmpty(answer->buyer.phone));
            }
        } else if (!answer->seller.phone.isEmpty()) {
            for (const QString &key : keys)
                if (!key.isEmpty())
                    co_await ContactExportSealer::seal(m_cipher, key, std::nullopt, answer->seller.phone);
        }
        // One value is enough to return the answer as it is; its gaps are not filled from the
        // settings.
        if (details.sellerPhone || details.buyerPhone || details.buyerNationalId) co_return details;
    }
    co_return co_await fromSettings(h);
}

QCoro::Task<InvoicePartyDetails> InvoicePartyResolver::fromSettings(QString h) {
    UserSettingsDao &settings = m_database->userSettingsDao();
    InvoicePartyDetails details;
    const std::optional<QString> own = formatPhoneForExport(co_await settings.get(kUserPhoneKey));
    std::optional<QString> counterpartyPhone;
    std::optional<QString> nid;
    // On a buyer account the counterparty has no national id to show.
    const bool wantNid = m_activeIsSeller;
    // Keys are tried in order and the first usable value wins, so the phone may come from one key
    // and the national id from another.
    for (const QString &key : co_await counterpartyKeys(h)) {
        if (!counterpartyPhone)
            counterpartyPhone = formatPhoneForExport(co_await settings.get(AccountDataCipher::contactPhoneKey(key)));
        if (wantNid && !nid && m_cipher) nid = formatNationalIdForExport(co_await m_cipher->revealContactNid(key));
        if (counterpartyPhone && (nid || !wantNid)) break;
    }
    if (m_activeIsSeller) {
        details.sellerPhone = own;
        details.buyerPhone = counterpartyPhone;
        details.buyerNationalId = nid;
    } else {
        details.sellerPhone = counterpartyPhone;
        details.buyerPhone = own;
    }
    co_return details;
}

QCoro::Task<InvoicePartyMaps> InvoicePartyResolver::resolveMany(QList<QString> hashes) {
    InvoicePartyMaps maps;
    for (const QString &h : hashes) {
        // The test is on the key, not the value, so a hash that resolved to no national id is not
        // asked for again.
        if (maps.nids.contains(h)) continue; // a set: each hash once
        const InvoicePartyDetails details = co_await resolve(h);
        maps.nids.insert(h, details.buyerNationalId);
        maps.phones.insert(h, details.buyerPhone);
    }
    co_return maps;
}
