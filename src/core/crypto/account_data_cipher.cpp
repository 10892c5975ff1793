/*
 * Seals and reveals an account's values, kept as Base64 text in the settings, under an AES-GCM key
 * held in the secret storage. Sealing national ids creates the key when needed through ensureKey;
 * revealing only loads it and gives none, a fallback or a smaller map when something cannot be
 * opened. The public methods mostly forward to free coroutines, passing the storage, the settings
 * pointer and the names as arguments. Batches do their cipher work through onWorker, single values
 * do it in place.
 */
#include "core/crypto/account_data_cipher.h"

#include "core/async/on_worker.h"
#include "core/async/shared_result.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/secure_random.h"
#include "core/database/user_settings_dao.h"
#include "core/utils/strict_decoding.h"

#include <QHash>
#include <QtEndian>

#include <bit>
#include <cstring>

namespace {

// The account's key as stored; none when absent or not Base64.
QCoro::Task<std::optional<QByteArray>> loadKey(AppSecretStorage storage, QString accountHash) {
    const auto stored = co_await storage.read(AccountDataCipher::accountKeyName(accountHash));
    if (!stored) co_return std::nullopt;
    co_return decodeBase64Strict(*stored);
}

QCoro::Task<QByteArray> loadOrCreateKey(AppSecretStorage storage, QString accountHash) {
    // A read that throws is deliberately not caught here: it ends the seal, whereas treating it as
    // an absent key would overwrite a key that may still be good.
    const auto loaded = co_await loadKey(storage, accountHash);
    if (loaded && loaded->size() == AesGcmCipher::kKeyLength) co_return *loaded;
    // Absent, or of another length: a new key replaces it (what was sealed under a bad
    // key could not be revealed anyway).
    const QByteArray key = secureRandomBytes(AesGcmCipher::kKeyLength);
    // The key is written before it is returned, so a failed write ends the seal and nothing gets
    // sealed under a key that was not kept.
    co_await storage.write(AccountDataCipher::accountKeyName(accountHash), QString::fromLatin1(key.toBase64()));
    co_return key;
}

// One pending key creation per account, shared by every cipher of that account, so two
// first seals at once end with one key that reveals both.
QCoro::Task<QByteArray> ensureKey(AppSecretStorage storage, QString accountHash) {
    // The map has no lock, so all seals must start on the same thread.
    static QHash<QString, std::shared_ptr<SharedResult<QByteArray>>> flights;
    auto &flight = flights[accountHash];
    if (!flight) flight = std::make_shared<SharedResult<QByteArray>>();
    // This copy of the pointer lives in the coroutine frame. The reference above points into the
    // hash, and inserting another account while this call is suspended could invalidate it.
    auto keep = flight;
    // Named locals: a closure temporary inside the co_await expression is destroyed twice by GCC 12.
    SharedResult<QByteArray>::Start start = [storage, accountHash] { return loadOrCreateKey(storage, accountHash); };
    auto load = keep->run(start);
    co_return co_await std::move(load);
}

// The plain bytes of a sealed setting; none at the first step that fails.
QCoro::Task<std::optional<QByteArray>> revealSetting(AppSecretStorage storage, UserSettingsDao *settings,
                                                     QString accountHash, QString settingKey) {
    // This read stands outside both try blocks, so an exception from the settings reaches the
    // caller, unlike one from the secret storage or the cipher.
    const auto sealed = co_await settings->get(settingKey);
    if (!sealed || sealed->isEmpty()) co_return std::nullopt;
    std::optional<QByteArray> key;
    try {
        key = co_await loadKey(storage, accountHash);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!key) co_return std::nullopt;
    const auto wire = decodeBase64Strict(*sealed);
    if (!wire) co_return std::nullopt;
    // Parsing and decrypting share one catch, so a caller gets the same empty result for an
    // unusable key, a damaged text and an absent setting.
    try {
        co_return AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(*wire), *key);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Needs at least 8 bytes, which revealAmount checks first; further bytes are ignored. The bytes 00
// 00 00 00 00 00 F0 3F become 0x3FF0000000000000, which is 1.0.
double littleEndianDouble(const QByteArray &plain) {
    const quint64 bits = qFromLittleEndian<quint64>(plain.constData());
    return std::bit_cast<double>(bits);
}

QCoro::Task<void> sealNid(AppSecretStorage storage, UserSettingsDao *settings, QString accountHash, QString hash,
                          QString nationalId) {
    const QString trimmed = nationalId.trimmed();
    // A blank id returns before ensureKey, so it creates no key and leaves an id sealed earlier in
    // place.
    if (trimmed.isEmpty()) co_return;
    const QByteArray key = co_await ensureKey(storage, accountHash);
    const AesGcmResult sealed = AesGcmCipher::encryptNow(trimmed.toUtf8(), key);
    co_await settings->set(AccountDataCipher::contactNidKey(hash),
                           QString::fromLatin1(sealed.toWireFormat().toBase64()));
}

QCoro::Task<std::optional<QString>> revealNid(AppSecretStorage storage, UserSettingsDao *settings, QString accountHash,
                                              QString hash) {
    const auto plain = co_await revealSetting(storage, settings, accountHash, AccountDataCipher::contactNidKey(hash));
    if (!plain) co_return std::nullopt;
    co_return QString::fromUtf8(*plain).trimmed();
}

// The national ids of those sealed texts that open under `key`.
QHash<QString, QString> openNidsWith(const QHash<QString, QString> &sealed, const QByteArray &key) {
    QHash<QString, QString> opened;
    for (auto it = sealed.constBegin(); it != sealed.constEnd(); ++it) {
        const auto wire = decodeBase64Strict(it.value());
        if (!wire) continue;
        try {
            // An exception skips just this entry, so one damaged text does not cost the others;
            // the result can hold fewer keys than the input.
            opened.insert(
                it.key(),
                QString::fromUtf8(AesGcmCipher::decryptNow(AesGcmResult::fromWireFormat(*wire), key)).trimmed());
        } catch (...) {
        }
    }
    return opened;
}

QHash<QString, QString> sealNidsWith(const QHash<QString, QString> &nationalIds, const QByteArray &key) {
    QHash<QString, QString> sealed;
    for (auto it = nationalIds.constBegin(); it != nationalIds.constEnd(); ++it) {
        const QString trimmed = it.value().trimmed();
        if (trimmed.isEmpty()) continue;
        // Not caught per entry, unlike in openNidsWith: one failure ends the whole batch, so no id
        // is dropped silently. Only blank ids are left out.
        const AesGcmResult result = AesGcmCipher::encryptNow(trimmed.toUtf8(), key);
        sealed.insert(it.key(), QString::fromLatin1(result.toWireFormat().toBase64()));
    }
    return sealed;
}

QCoro::Task<QHash<QString, QString>> openNids(AppSecretStorage storage, QString accountHash,
                                              QHash<QString, QString> sealed) {
    if (sealed.isEmpty()) co_return QHash<QString, QString>();
    std::optional<QByteArray> key;
    try {
        key = co_await loadKey(storage, accountHash);
    } catch (...) {
        co_return QHash<QString, QString>();
    }
    // Checked once here, because under a key of the wrong length no entry could be opened and the
    // work would be wasted.
    if (!key || key->size() != AesGcmCipher::kKeyLength) co_return QHash<QString, QString>();
    const QByteArray found = *key;
    // The closure holds its own copies of the map and the key, so it shares no references with
    // this frame.
    auto opening = onWorker([sealed, found] { return openNidsWith(sealed, found); });
    co_return co_await std::move(opening);
}

QCoro::Task<QHash<QString, QString>> sealNids(AppSecretStorage storage, QString accountHash,
                                              QHash<QString, QString> nationalIds) {
    // Returns before ensureKey, so an empty batch does not create a key.
    if (nationalIds.isEmpty()) co_return QHash<QString, QString>();
    const QByteArray key = co_await ensureKey(storage, accountHash);
    auto sealing = onWorker([nationalIds, key] { return sealNidsWith(nationalIds, key); });
    co_return co_await std::move(sealing);
}

QCoro::Task<double> revealAmount(AppSecretStorage storage, UserSettingsDao *settings, QString accountHash,
                                 QString settingKey, double fallback) {
    const auto plain = co_await revealSetting(storage, settings, accountHash, settingKey);
    if (!plain) co_return fallback;
    // The fallback covers only values that could not be revealed. A text that opens to fewer than
    // 8 bytes gives 0.0 instead: 5 bytes with a fallback of 250 yield 0.0.
    if (plain->size() < 8) co_return 0.0;
    co_return littleEndianDouble(*plain);
}

} // namespace

// The settings object is not owned and is kept as a plain pointer, so it must outlive this cipher
// and the tasks it has started.
AccountDataCipher::AccountDataCipher(AppSecretStorage storage, UserSettingsDao &settings, QString accountHash)
    : m_storage(std::move(storage)), m_settings(&settings), m_accountHash(std::move(accountHash)) {}

// The prefixes are part of the stored data: id 42 is looked up as "enc.v1.tx.42", and values saved
// under an older prefix would no longer be found after a change.
QString AccountDataCipher::txKey(qint64 id) { return QStringLiteral("enc.v1.tx.") + QString::number(id); }

QString AccountDataCipher::instKey(qint64 id) { return QStringLiteral("enc.v1.inst.") + QString::number(id); }

QString AccountDataCipher::contactNidKey(const QString &counterpartyHash) {
    return QStringLiteral("enc.v1.contact.nid.") + counterpartyHash;
}

QString AccountDataCipher::contactPhoneKey(const QString &counterpartyHash) {
    return QStringLiteral("contact.phone.") + counterpartyHash;
}

// Names an entry in the secret storage, not in the settings. With another name the next seal would
// find no key and create a new one, and values sealed before would not open under it.
QString AccountDataCipher::accountKeyName(const QString &accountHash) {
    return QStringLiteral("qiv_cipher_v1_") + accountHash;
}

// Not a coroutine itself: it copies the members into the arguments of sealNid, so the running task
// does not refer back to this object.
QCoro::Task<void> AccountDataCipher::sealContactNid(QString counterpartyHash, QString nationalId) {
    return sealNid(m_storage, m_settings, m_accountHash, std::move(counterpartyHash), std::move(nationalId));
}

QCoro::Task<std::optional<QString>> AccountDataCipher::revealContactNid(QString counterpartyHash) {
    return revealNid(m_storage, m_settings, m_accountHash, std::move(counterpartyHash));
}

// Phones are stored trimmed and without encryption, so neither this method nor revealContactPhone
// touches the account key. A blank phone is still written, as an empty text.
QCoro::Task<void> AccountDataCipher::sealContactPhone(QString counterpartyHash, QString phone) {
    return m_settings->set(contactPhoneKey(counterpartyHash), phone.trimmed());
}

QCoro::Task<std::optional<QString>> AccountDataCipher::revealContactPhone(QString counterpartyHash) {
    return m_settings->get(contactPhoneKey(counterpartyHash));
}

QCoro::Task<QHash<QString, QString>> AccountDataCipher::openContactNids(QHash<QString, QString> sealed) {
    return openNids(m_storage, m_accountHash, std::move(sealed));
}

QCoro::Task<QHash<QString, QString>> AccountDataCipher::sealContactNidsForStorage(QHash<QString, QString> nationalIds) {
    return sealNids(m_storage, m_accountHash, std::move(nationalIds));
}

QCoro::Task<double> AccountDataCipher::revealTxAmount(qint64 transactionId, double fallback) {
    return revealAmount(m_storage, m_settings, m_accountHash, txKey(transactionId), fallback);
}

QCoro::Task<double> AccountDataCipher::revealInstAmount(qint64 installmentId, double fallback) {
    return revealAmount(m_storage, m_settings, m_accountHash, instKey(installmentId), fallback);
}
