#include "core/export_import/account_exporter.h"

#include "core/async/clock.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/secure_random.h"
#include "core/database/app_database.h"
#include "core/sync/ledger_record_identity.h"
#include "core/utils/ordered_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

const QString kAppVersion = QStringLiteral("1.0.0");
const QString kUnknownHash = QStringLiteral("unknown");

// Settings that belong to the account that wrote them, never copied into another.
const QStringList kAccountOwnSettingPrefixes = {QStringLiteral("user."), QStringLiteral("credit."),
                                                QStringLiteral("contact.score."), QStringLiteral("contact.grade."),
                                                QStringLiteral("sync.relation.")};

QString key(const char *name) { return QString::fromLatin1(name); }

OrderedJson isoOf(const QDateTime &value) {
    return value.isValid() ? OrderedJson(value.toString(Qt::ISODateWithMs)) : OrderedJson(nullptr);
}

OrderedJson optionalIsoOf(const std::optional<QDateTime> &value) {
    return value ? isoOf(*value) : OrderedJson(nullptr);
}

template<typename T>
OrderedJson optionalOf(const std::optional<T> &value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// ---- reading an envelope -------------------------------------------------------------

[[noreturn]] void wrongType(const QString &name, const char *expected) {
    throw TypeError(QStringLiteral("\"%1\" is not %2").arg(name, QLatin1String(expected)));
}

bool exporterIsMissing(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

QString textOr(const QJsonObject &o, const QString &name, const QString &fallback) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return fallback;
    if (!v.isString()) wrongType(name, "a text");
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject &o, const QString &name) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return std::nullopt;
    if (!v.isString()) wrongType(name, "a text");
    return v.toString();
}

// Any JSON number, a fraction cut toward zero.
std::optional<qint64> optionalInteger(const QJsonObject &o, const QString &name) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return std::nullopt;
    if (!v.isDouble()) wrongType(name, "a number");
    const double d = std::trunc(v.toDouble());
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) wrongType(name, "an integer");
    return qint64(d);
}

qint64 integerOr(const QJsonObject &o, const QString &name, qint64 fallback) {
    return optionalInteger(o, name).value_or(fallback);
}

double amountOr(const QJsonObject &o, const QString &name, double fallback) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return fallback;
    if (!v.isDouble()) wrongType(name, "a number");
    return v.toDouble();
}

bool boolOr(const QJsonObject &o, const QString &name, bool fallback) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return fallback;
    if (!v.isBool()) wrongType(name, "true or false");
    return v.toBool();
}

// An ISO-8601 date-time; none when absent or unreadable.
std::optional<QDateTime> optionalDate(const QJsonObject &o, const QString &name) {
    const QJsonValue v = o.value(name);
    if (!v.isString()) return std::nullopt;
    const QString text = v.toString().trimmed();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toLocalTime();
}

QDateTime exporterDateOr(const QJsonObject &o, const QString &name, const QDateTime &now) {
    return optionalDate(o, name).value_or(now);
}

QJsonObject objectOf(const QJsonObject &o, const QString &name) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return {};
    if (!v.isObject()) wrongType(name, "an object");
    return v.toObject();
}

// The objects of a list (absent: none); a list that is not one, or an item that is not an
// object, stops the restore.
QList<QJsonObject> objectsOf(const QJsonObject &o, const QString &name) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return {};
    if (!v.isArray()) wrongType(name, "a list");
    QList<QJsonObject> out;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isObject()) wrongType(name, "a list of objects");
        out.append(item.toObject());
    }
    return out;
}

// The text a setting's value is stored as.
QString settingText(const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

bool isAccountOwnSetting(const QString &name) {
    for (const QString &prefix : kAccountOwnSettingPrefixes)
        if (name.startsWith(prefix)) return true;
    return false;
}

// ---- the restore, in one database transaction ------------------------------------------

struct RestoreRun {
    AppDatabase *db = nullptr;
    QJsonObject data;
    QDateTime now;
    RestoreResult result;
    QList<qint64> insertedRows;
};

// Transactions grouped by counterparty: first those the contact list names, in its order,
// then the other counterparties by their first transaction, last those without one.
QList<QJsonObject> restoreOrder(const QList<QJsonObject> &transactions, const QStringList &contactOrder) {
    QHash<QString, QList<QJsonObject>> groups;
    QStringList firstSeen;
    QList<QJsonObject> unnamed;
    for (const QJsonObject &tx : transactions) {
        const QString counterparty = textOr(tx, key("counterpartyHash"), QString());
        if (counterparty.isEmpty()) {
            unnamed.append(tx);
            continue;
        }
        if (!groups.contains(counterparty)) firstSeen.append(counterparty);
        groups[counterparty].append(tx);
    }
    QList<QJsonObject> ordered;
    QSet<QString> taken;
    for (const QString &hash : contactOrder) {
        if (taken.contains(hash) || !groups.contains(hash)) continue;
        taken.insert(hash);
        ordered.append(groups.value(hash));
    }
    for (const QString &hash : std::as_const(firstSeen)) {
        if (taken.contains(hash)) continue;
        taken.insert(hash);
        ordered.append(groups.value(hash));
    }
    ordered.append(unnamed);
    return ordered;
}

void restoreAll(RestoreRun *run) {
    AppDatabase &db = *run->db;
    const QDateTime &now = run->now;

    // Contacts: updated in place on a hash id that exists.
    QStringList contactOrder;
    auto &contacts = db.contacts();
    for (const QJsonObject &c : objectsOf(run->data, key("contacts"))) {
        const QJsonValue hash = c.value(key("hashId"));
        if (!hash.isString()) continue;
        const QString hashId = hash.toString();
        ContactsCompanion row = ContactsCompanion::insert(hashId, textOr(c, key("displayName"), QString()),
                                                          textOr(c, key("role"), QStringLiteral("buyer")), now);
        row.shareEnabled = boolOr(c, key("shareEnabled"), false);
        contacts.insertOnConflictUpdate(row, contacts.hashId);
        contactOrder.append(hashId);
    }

    // Receipts: under their own id when it is free. One whose id holds the same message is
    // the same receipt, already there.
    struct ReceiptLink {
        qint64 rowId = 0;
        std::optional<qint64> transactionId;
        bool added = false;
    };
    QHash<qint64, qint64> receiptIds; // backup id -> row id
    QList<ReceiptLink> receipts;
    auto &receiptTable = db.localBankSmsReceipts();
    for (const QJsonObject &r : objectsOf(run->data, key("bank_sms_receipts"))) {
        const std::optional<qint64> backupId = optionalInteger(r, key("id"));
        LocalBankSmsReceiptsCompanion row = LocalBankSmsReceiptsCompanion::insert(
            textOr(r, key("trackingNumber"), QString()), textOr(r, key("smsBody"), QString()),
            exporterDateOr(r, key("smsDate"), now), exporterDateOr(r, key("createdAt"), now),
            optionalInteger(r, key("transactionId")), optionalInteger(r, key("installmentNumber")),
            textOr(r, key("senderAddress"), QString()));
        ReceiptLink link;
        link.transactionId = row.transactionId.value();
        std::optional<LocalBankSmsReceipt> holder;
        if (backupId && *backupId > 0) holder = receiptTable.selectFirst(receiptTable.id.equals(*backupId));
        if (holder && holder->trackingNumber == row.trackingNumber.value() && holder->smsBody == row.smsBody.value() &&
            holder->smsDate.toSecsSinceEpoch() == row.smsDate.value().toSecsSinceEpoch()) {
            link.rowId = holder->id;
        } else {
            if (backupId && *backupId > 0 && !holder) row.id = *backupId;
            link.rowId = receiptTable.insert(row);
            link.added = true;
        }
        if (backupId) receiptIds.insert(*backupId, link.rowId);
        receipts.append(link);
    }

    // Transactions with their installments, under their own id when it is free. A row under
    // that id with the same counterparty and creation time is this transaction already.
    QHash<qint64, qint64> transactionIds; // backup id -> row id
    QSet<qint64> copiedFrom;              // backup ids whose rows were written now
    auto &transactions = db.localTransactions();
    auto &installments = db.localInstallments();
    const QList<QJsonObject> ordered = restoreOrder(objectsOf(run->data, key("transactions")), contactOrder);
    for (const QJsonObject &tx : ordered) {
        const qint64 backupId = integerOr(tx, key("id"), 0);
        LocalTransactionsCompanion row = LocalTransactionsCompanion::insert(
            textOr(tx, key("type"), QStringLiteral("debit")), amountOr(tx, key("amount"), 0),
            textOr(tx, key("counterpartyHash"), QString()), exporterDateOr(tx, key("transactionDate"), now),
            exporterDateOr(tx, key("createdAt"), now), exporterDateOr(tx, key("updatedAt"), now),
            optionalText(tx, key("description")), textOr(tx, key("status"), QStringLiteral("synced")),
            textOr(tx, key("businessType"), QStringLiteral("goods")),
            textOr(tx, key("lineItemsJson"), QStringLiteral("[]")));
        const QList<QJsonObject> parts = objectsOf(tx, key("installments"));
        std::optional<LocalTransaction> holder;
        if (backupId > 0) holder = transactions.selectFirst(transactions.id.equals(backupId));
        if (holder && holder->counterpartyHash == row.counterpartyHash.value() &&
            holder->createdAt.toSecsSinceEpoch() == row.createdAt.value().toSecsSinceEpoch()) {
            transactionIds.insert(backupId, holder->id);
            ++run->result.skippedTransactions;
            continue;
        }
        if (backupId > 0 && !holder) row.id = backupId;
        const qint64 rowId = transactions.insert(row);
        transactionIds.insert(backupId, rowId);
        copiedFrom.insert(backupId);
        run->result.transactionIds.append(rowId);
        for (const QJsonObject &part : parts) {
            installments.insert(LocalInstallmentsCompanion::insert(
                rowId, integerOr(part, key("number"), 1), amountOr(part, key("amount"), 0),
                exporterDateOr(part, key("dueDate"), now), textOr(part, key("status"), QStringLiteral("pending")),
                optionalDate(part, key("paidAt"))));
        }
    }

    // Receipt links: a receipt follows its transaction to its row; one whose transaction is
    // not in the backup loses the link rather than point at an unrelated row.
    for (const ReceiptLink &link : std::as_const(receipts)) {
        if (!link.added || !link.transactionId) continue;
        const auto mapped = transactionIds.constFind(*link.transactionId);
        LocalBankSmsReceiptsCompanion update;
        if (mapped == transactionIds.constEnd()) {
            update.transactionId = std::optional<qint64>();
            update.installmentNumber = std::optional<qint64>();
        } else if (*mapped != *link.transactionId) {
            update.transactionId = std::optional<qint64>(*mapped);
        } else {
            continue;
        }
        receiptTable.update(update, receiptTable.id.equals(link.rowId));
    }

    // Payments of the transactions written now (those already there keep theirs).
    auto &payments = db.localInstallmentPayments();
    for (const QJsonObject &p : objectsOf(run->data, key("installment_payments"))) {
        const std::optional<qint64> backupTx = optionalInteger(p, key("transactionId"));
        if (!backupTx || !copiedFrom.contains(*backupTx)) continue;
        std::optional<qint64> receipt;
        if (const std::optional<qint64> backupReceipt = optionalInteger(p, key("bankSmsReceiptId"))) {
            const auto found = receiptIds.constFind(*backupReceipt);
            if (found != receiptIds.constEnd()) receipt = *found;
        }
        payments.insert(LocalInstallmentPaymentsCompanion::insert(
            transactionIds.value(*backupTx), integerOr(p, key("installmentNumber"), 1), amountOr(p, key("amount"), 0),
            exporterDateOr(p, key("paidAt"), now), now, textOr(p, key("bankCode"), QString()),
            textOr(p, key("paymentMethod"), QStringLiteral("card_to_card")),
            textOr(p, key("trackingNumber"), QString()), textOr(p, key("note"), QString()), Value<QString>(),
            Value<std::optional<qint64>>(), receipt, textOr(p, key("attachmentFileIdsJson"), QStringLiteral("[]"))));
    }

    // Settings, except those that belong to the account that wrote the backup.
    const QJsonObject settings = objectOf(run->data, key("settings"));
    auto &settingsTable = db.userSettings();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        if (isAccountOwnSetting(it.key())) continue;
        settingsTable.insertOnConflictUpdate(UserSettingsCompanion::insert(it.key(), settingText(it.value()), now),
                                             settingsTable.key);
    }
    run->insertedRows = run->result.transactionIds;
}

QCoro::Task<void> restoreBody(RestoreRun *run) {
    restoreAll(run);
    co_return;
}

} // namespace

QCoro::Task<ExportResult> AccountExporter::exportBackup(QString pin, QString hashId) {
    AppDatabase *database = db;
    const QDateTime now = Clock::instance().now().toLocalTime();

    auto &transactionsTable = database->localTransactions();
    const QList<LocalTransaction> transactions = transactionsTable.select({}, {transactionsTable.createdAt.desc()});
    const QMap<QString, QString> settings = co_await database->userSettingsDao().getAll();
    auto &contactsTable = database->contacts();
    const QList<db::Contact> contacts = contactsTable.select({}, {contactsTable.displayName.asc()});
    const QList<LocalBankSmsReceipt> receipts = co_await database->bankSmsReceiptsDao().getAll();

    OrderedJson txList = OrderedJson::array();
    OrderedJson paymentList = OrderedJson::array();
    for (const LocalTransaction &tx : transactions) {
        const QList<LocalInstallment> parts = co_await database->installmentsDao().getByTransactionId(tx.id);
        const QList<LocalInstallmentPayment> paid = co_await database->installmentPaymentsDao().getByTransaction(tx.id);
        OrderedJson partList = OrderedJson::array();
        for (const LocalInstallment &part : parts) {
            OrderedJson o = OrderedJson::object();
            o.insert(key("number"), part.installmentNumber);
            o.insert(key("amount"), part.amount);
            o.insert(key("dueDate"), isoOf(part.dueDate));
            o.insert(key("status"), part.status);
            o.insert(key("paidAt"), optionalIsoOf(part.paidAt));
            partList.append(std::move(o));
        }
        OrderedJson o = OrderedJson::object();
        o.insert(key("id"), tx.id);
        o.insert(key("type"), tx.type);
        o.insert(key("amount"), tx.amount);
        o.insert(key("counterpartyHash"), tx.counterpartyHash);
        o.insert(key("description"), optionalOf(tx.description));
        o.insert(key("businessType"), tx.businessType);
        o.insert(key("lineItemsJson"), tx.lineItemsJson);
        o.insert(key("transactionDate"), isoOf(tx.transactionDate));
        o.insert(key("status"), tx.status);
        o.insert(key("createdAt"), isoOf(tx.createdAt));
        o.insert(key("updatedAt"), isoOf(tx.updatedAt));
        o.insert(key("installments"), std::move(partList));
        txList.append(std::move(o));
        for (const LocalInstallmentPayment &p : paid) {
            OrderedJson po = OrderedJson::object();
            po.insert(key("transactionId"), p.transactionId);
            po.insert(key("installmentNumber"), p.installmentNumber);
            po.insert(key("amount"), p.amount);
            po.insert(key("bankCode"), p.bankCode);
            po.insert(key("paymentMethod"), p.paymentMethod);
            po.insert(key("trackingNumber"), p.trackingNumber);
            po.insert(key("paidAt"), isoOf(p.paidAt));
            po.insert(key("note"), p.note);
            po.insert(key("bankSmsReceiptId"), optionalOf(p.bankSmsReceiptId));
            po.insert(key("attachmentFileIdsJson"), p.attachmentFileIdsJson);
            paymentList.append(std::move(po));
        }
    }
    OrderedJson receiptList = OrderedJson::array();
    for (const LocalBankSmsReceipt &r : receipts) {
        OrderedJson o = OrderedJson::object();
        o.insert(key("id"), r.id);
        o.insert(key("transactionId"), optionalOf(r.transactionId));
        o.insert(key("installmentNumber"), optionalOf(r.installmentNumber));
        o.insert(key("trackingNumber"), r.trackingNumber);
        o.insert(key("senderAddress"), r.senderAddress);
        o.insert(key("smsBody"), r.smsBody);
        o.insert(key("smsDate"), isoOf(r.smsDate));
        o.insert(key("createdAt"), isoOf(r.createdAt));
        receiptList.append(std::move(o));
    }
    OrderedJson contactList = OrderedJson::array();
    for (const db::Contact &c : contacts) {
        OrderedJson o = OrderedJson::object();
        o.insert(key("hashId"), c.hashId);
        o.insert(key("displayName"), c.displayName);
        o.insert(key("role"), c.role);
        o.insert(key("shareEnabled"), c.shareEnabled);
        contactList.append(std::move(o));
    }
    OrderedJson settingsObject = OrderedJson::object();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) settingsObject.insert(it.key(), it.value());

    OrderedJson data = OrderedJson::object();
    data.insert(key("transactions"), std::move(txList));
    data.insert(key("installment_payments"), std::move(paymentList));
    data.insert(key("bank_sms_receipts"), std::move(receiptList));
    data.insert(key("contacts"), std::move(contactList));
    data.insert(key("settings"), std::move(settingsObject));
    OrderedJson envelope = OrderedJson::object();
    envelope.insert(key("schema_version"), kSchemaVersion);
    envelope.insert(key("app_version"), kAppVersion);
    envelope.insert(key("exported_at"), isoOf(now));
    envelope.insert(key("hash_id"), hashId);
    envelope.insert(key("data"), std::move(data));
    QByteArray plain = envelope.toJson();

    const QByteArray salt = secureRandomBytes(kSaltLength);
    QByteArray derived = AesGcmCipher::deriveKeyFromPinNow(pin, salt);
    const AesGcmResult sealed = AesGcmCipher::encryptNow(plain, derived);
    derived.fill('\0');
    plain.fill('\0');

    ExportResult result;
    result.bytes = salt + sealed.toWireFormat();
    const QString stamp = now.toString(Qt::ISODate).left(19).replace(QLatin1Char(':'), QLatin1Char('-'));
    result.fileName = QStringLiteral("tessaro_") + stamp + QStringLiteral(".tessaro");
    co_return result;
}

QCoro::Task<QJsonObject> AccountExporter::importAndDecrypt(QByteArray bytes, QString pin) {
    if (bytes.size() < kHeaderLength || bytes.size() > kMaxFileBytes) throw FormatError(QStringLiteral("Invalid file"));
    const QByteArray salt = bytes.left(kSaltLength);
    const AesGcmResult sealed = AesGcmResult::fromWireFormat(bytes.mid(kSaltLength));
    QByteArray derived = AesGcmCipher::deriveKeyFromPinNow(pin, salt);
    QByteArray plain;
    try {
        plain = AesGcmCipher::decryptNow(sealed, derived);
    } catch (...) {
        derived.fill('\0');
        throw;
    }
    derived.fill('\0');
    co_return envelopeFromJson(plain);
}

QJsonObject AccountExporter::envelopeFromJson(const QByteArray &json) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(json);
    if (decoder.hasError()) throw FormatError(QStringLiteral("malformed UTF-8"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw FormatError(error.errorString());
    if (!document.isObject()) throw TypeError(QStringLiteral("the backup is not a JSON object"));
    const QJsonObject envelope = document.object();
    const qint64 version = integerOr(envelope, key("schema_version"), 0);
    if (version > kSchemaVersion) {
        throw NewerBackupSchemaError(QStringLiteral("Export schema version ") + QString::number(version) +
                                     QStringLiteral(" is newer than app version ") + QString::number(kSchemaVersion) +
                                     QStringLiteral(". Update the app first."));
    }
    return envelope;
}

QCoro::Task<RestoreResult> AccountExporter::restoreFromEnvelope(QJsonObject envelope) {
    auto run = std::make_shared<RestoreRun>();
    run->db = db;
    run->now = Clock::instance().now().toLocalTime();
    run->data = objectOf(envelope, key("data"));
    RestoreRun *raw = run.get();
    std::function<QCoro::Task<void>()> body = [raw] { return restoreBody(raw); };
    auto write = db->transactionAsync(std::move(body));
    co_await std::move(write);
    // A pull whose list was asked for before now cannot know these rows yet.
    LedgerRecordIdentity &identity = LedgerRecordIdentity::of(db);
    for (const qint64 id : std::as_const(run->insertedRows)) identity.noteLocalWrite(id);
    co_return run->result;
}

std::optional<QString> AccountExporter::sourceAccountHash(const QJsonObject &envelope) {
    const QJsonValue hash = envelope.value(key("hash_id"));
    if (!hash.isString()) return std::nullopt;
    const QString text = hash.toString();
    if (text.isEmpty() || text == kUnknownHash) return std::nullopt;
    return text;
}

bool AccountExporter::isCrossAccountImport(const QJsonObject &envelope, const std::optional<QString> &currentHash) {
    const std::optional<QString> source = sourceAccountHash(envelope);
    if (!source || !currentHash || currentHash->isEmpty()) return false;
    return *source != *currentHash;
}

QList<ImportedBuyer> AccountExporter::importedBuyers(const QJsonObject &envelope) {
    QList<ImportedBuyer> out;
    const QJsonValue data = envelope.value(key("data"));
    if (!data.isObject()) return out;
    const QJsonValue contacts = data.toObject().value(key("contacts"));
    if (!contacts.isArray()) return out;
    for (const QJsonValue &item : contacts.toArray()) {
        if (!item.isObject()) continue;
        const QJsonObject c = item.toObject();
        const QJsonValue role = c.value(key("role"));
        if (!role.isUndefined() && !(role.isString() && role.toString() == QLatin1String("buyer"))) continue;
        const QJsonValue hash = c.value(key("hashId"));
        if (!hash.isString() || hash.toString().isEmpty()) continue;
        const QJsonValue name = c.value(key("displayName"));
        out.append({name.isString() ? name.toString() : hash.toString(), hash.toString()});
    }
    return out;
}
