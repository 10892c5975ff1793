#pragma once

#include "core/storage/app_secret_storage.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

class UserSettingsDao;

// Keeps an account's sensitive fields out of its settings table in the clear: a
// counterparty's national id is sealed (AES-256-GCM, stored as Base64 of the wire form)
// under a random 32-byte key that belongs to the account and lives only in the secure
// storage ("qiv_cipher_v1_" + account hash). Phones are kept in the clear; amounts sealed
// per transaction or installment can be revealed.
//
// Reveals never fail on bad data: they give none or the fallback. The account key is
// created on the first seal; concurrent first seals of one account share one new key.
class AccountDataCipher {
public:
    // `settings` belongs to the account's database, which lives as long as the process.
    AccountDataCipher(AppSecretStorage storage, UserSettingsDao &settings, QString accountHash);

    QCoro::Task<void> sealContactNid(QString counterpartyHash, QString nationalId);
    QCoro::Task<std::optional<QString>> revealContactNid(QString counterpartyHash);
    QCoro::Task<void> sealContactPhone(QString counterpartyHash, QString phone);
    QCoro::Task<std::optional<QString>> revealContactPhone(QString counterpartyHash);
    // Many national ids at once, the account's key read once and the ciphering done on a
    // worker thread. Opening: sealed texts as stored (counterparty hash -> text) give the
    // ids of those that open under this account's key; the others (sealed under another
    // key, damaged) are left out. Sealing: ids (counterparty hash -> id) give the texts to
    // store under contactNidKey, under the account's key (created when there is none);
    // blank ids are left out and nothing is stored here.
    QCoro::Task<QHash<QString, QString>> openContactNids(QHash<QString, QString> sealed);
    QCoro::Task<QHash<QString, QString>> sealContactNidsForStorage(QHash<QString, QString> nationalIds);
    QCoro::Task<double> revealTxAmount(qint64 transactionId, double fallback);
    QCoro::Task<double> revealInstAmount(qint64 installmentId, double fallback);

    static QString txKey(qint64 id);
    static QString instKey(qint64 id);
    static QString contactNidKey(const QString &counterpartyHash);
    static QString contactPhoneKey(const QString &counterpartyHash);
    static QString accountKeyName(const QString &accountHash);

    const QString &accountHash() const { return m_accountHash; }

private:
    AppSecretStorage m_storage;
    UserSettingsDao *m_settings;
    QString m_accountHash;
};
