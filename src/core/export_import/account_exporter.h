#pragma once

#include "core/exceptions/app_exceptions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AccountDataCipher;
class AppDatabase;
class BackupRun;

// One enciphered backup as written to disk.
struct ExportResult {
    QByteArray bytes;
    QString fileName;
    bool operator==(const ExportResult &) const = default;
};

// A buyer named in a backup's contacts.
struct ImportedBuyer {
    QString displayName;
    QString hashId;
    bool operator==(const ImportedBuyer &) const = default;
};

// What a restore wrote.
struct RestoreResult {
    // The local ids of the transactions written, in the order of insertion. A transaction
    // that is already in the database (same id, counterparty and creation time) is not
    // written again and is not listed.
    QList<qint64> transactionIds;
    // Transactions of the backup that were already there.
    int skippedTransactions = 0;
    // National ids of the backup that could not be read on this device: sealed under the
    // key of the device that wrote the backup, with no copy in the clear (a backup of an
    // older version), or with no account to seal them for.
    int unreadableNationalIds = 0;
    bool operator==(const RestoreResult &) const = default;
};

// A backup made by a newer version of the application; its message is the user's text.
class NewerBackupSchemaError : public TessaroException {
public:
    explicit NewerBackupSchemaError(QString message) : TessaroException(message), m_message(std::move(message)) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// An account's local ledger as one PIN-enciphered backup file, and its restore.
//
// File: salt (32 bytes) | AES-GCM nonce (12) | tag (16) | cipher text of the envelope's
// compact UTF-8 JSON, with no header. The key is PBKDF2-HMAC-SHA256 (100,000 rounds) of
// the PIN's bytes and the salt; AES-256-GCM runs without associated data. The PIN and the
// key are never logged or kept.
//
// Envelope: {"schema_version": 2, "app_version": "1.0.0", "exported_at", "hash_id",
// "data": {"transactions", "installment_payments", "bank_sms_receipts", "contacts",
// "settings", "national_ids"}}, the keys in that order. "national_ids" (counterparty hash to
// national id, in the clear inside the enciphered file, left out when there are none)
// carries the ids that the settings keep sealed under a key of the exporting device only;
// a restore seals them again under the restoring account's key.
//
// The work never holds the event loop for long: the database is read and written a slice
// of a few milliseconds at a time, each slice in a database transaction of its own, and
// the key derivation, the ciphering, the JSON text and the reading of the envelope run on
// a worker thread. A BackupRun passed in cancels the work and follows it.
class AccountExporter {
public:
    static constexpr int kSaltLength = 32;
    static constexpr int kHeaderLength = 60; // salt, nonce and tag
    static constexpr int kSchemaVersion = 2;
    // The largest backup file read.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    // `cipher` is the field cipher of the database's account: the export reveals the
    // national ids with it, the restore seals them with it. Without one, the export carries
    // no national ids in the clear and the restore cannot seal any.
    explicit AccountExporter(AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher = nullptr);

    // The enciphered backup of the database under a fresh salt and nonce, named
    // "tessaro_<local time, year to seconds, ':' as '-'>.tessaro". Cancelled or stopped:
    // BackupCancelled.
    QCoro::Task<ExportResult> exportBackup(QString pin, QString hashId, std::shared_ptr<BackupRun> run = nullptr);
    // The envelope inside a backup file. Fewer than 60 bytes: FormatError("Invalid file"); a
    // wrong PIN or a changed file: CryptoError; content that is not a JSON object:
    // FormatError or TypeError; a newer schema: NewerBackupSchemaError; cancelled or
    // stopped: BackupCancelled.
    QCoro::Task<QJsonObject> importAndDecrypt(QByteArray bytes, QString pin, std::shared_ptr<BackupRun> run = nullptr);
    // Writes the envelope's data into the database. The whole envelope is read first: a
    // value of the wrong type anywhere writes nothing (TypeError). Contacts and settings are
    // updated in place; rows of the other tables are added. Once writing has begun, a
    // cancel no longer stops it; an account that is no longer active does (BackupCancelled),
    // as does a database error, and the rows written before stay.
    QCoro::Task<RestoreResult> restoreFromEnvelope(QJsonObject envelope, std::shared_ptr<BackupRun> run = nullptr);

    // The envelope's text as a backup's JSON content: an object, else FormatError/TypeError;
    // a newer schema, NewerBackupSchemaError.
    static QJsonObject envelopeFromJson(const QByteArray &json);

    static QList<ImportedBuyer> importedBuyers(const QJsonObject &envelope);
    static bool isCrossAccountImport(const QJsonObject &envelope, const std::optional<QString> &currentHash);
    static std::optional<QString> sourceAccountHash(const QJsonObject &envelope);

    AppDatabase *db;

private:
    std::shared_ptr<AccountDataCipher> m_cipher;
};
