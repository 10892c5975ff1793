/*
 * Writes an account's ledger, contacts, bank receipts and settings into a file sealed with a PIN,
 * and puts such a file back into a database. An export gathers rows in a snapshot that workers
 * turn into JSON and then seal. A restore takes two calls: importAndDecrypt opens and checks the
 * envelope, then restoreFromEnvelope plans the rows on a worker and writes them in slices. Receipt
 * links and payments are written after receipts and transactions, because they need the id maps
 * those steps fill. A BackupRun passes through both directions for progress and cancelling.
 */
#include "core/export_import/account_exporter.h"

#include "core/async/clock.h"
#include "core/async/on_worker.h"
#include "core/crypto/account_data_cipher.h"
#include "core/crypto/aes_gcm_cipher.h"
#include "core/crypto/secure_random.h"
#include "core/database/app_database.h"
#include "core/export_import/backup_run.h"
#include "core/export_import/ledger_reading.h"
#include "core/sync/ledger_record_identity.h"
#include "core/utils/ordered_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

namespace {

// Goes into the envelope for information; the reading code here decides by the schema version
// alone.
const QString kAppVersion = QStringLiteral("1.0.0");
// A source hash with this text is treated by sourceAccountHash as no hash.
const QString kUnknownHash = QStringLiteral("unknown");

// Settings that belong to the account that wrote them, never copied into another.
const QStringList kAccountOwnSettingPrefixes = {QStringLiteral("user."), QStringLiteral("credit."),
                                                QStringLiteral("contact.score."), QStringLiteral("contact.grade."),
                                                QStringLiteral("sync.relation.")};

QString key(const char *name) { return QString::fromLatin1(name); }

// An invalid date is written as null, which optionalDate reads back as none.
OrderedJson isoOf(const QDateTime &value) {
    return value.isValid() ? OrderedJson(value.toString(Qt::ISODateWithMs)) : OrderedJson(nullptr);
}

OrderedJson optionalIsoOf(const std::optional<QDateTime> &value) {
    return value ? isoOf(*value) : OrderedJson(nullptr);
}

// None is written as an explicit null, so the key stays in the object; the readers below treat
// null and a missing key alike.
template<typename T>
OrderedJson optionalOf(const std::optional<T> &value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// ---- reading an envelope -------------------------------------------------------------

[[noreturn]] void wrongType(const QString &name, const char *expected) {
    // Being marked noreturn, it lets the readers below go on after the call as if the type had
    // been checked.
    throw TypeError(QStringLiteral("\"%1\" is not %2").arg(name, QLatin1String(expected)));
}

// Null counts as missing, so a value exported as none comes back as none or as the reader's
// fallback.
bool exporterIsMissing(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// The fallback covers only a missing value. A value of another type is not converted: the number 7
// where a text is expected throws.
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
    // Cuts 3.9 to 3 and -3.9 to -3.
    const double d = std::trunc(v.toDouble());
    // The limit lies just below 2^63, about 9.223e18; converting a double beyond the range of
    // qint64 would be undefined behaviour.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) wrongType(name, "an integer");
    return qint64(d);
}

// A value of the wrong type still throws here; the fallback is for a missing one.
qint64 integerOr(const QJsonObject &o, const QString &name, qint64 fallback) {
    return optionalInteger(o, name).value_or(fallback);
}

double amountOr(const QJsonObject &o, const QString &name, double fallback) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return fallback;
    if (!v.isDouble()) wrongType(name, "a number");
    return v.toDouble();
}

// Only JSON true and false are taken; 1 or the text "true" throws.
bool boolOr(const QJsonObject &o, const QString &name, bool fallback) {
    const QJsonValue v = o.value(name);
    if (exporterIsMissing(v)) return fallback;
    if (!v.isBool()) wrongType(name, "true or false");
    return v.toBool();
}

// An ISO-8601 date-time; none when absent or unreadable.
std::optional<QDateTime> optionalDate(const QJsonObject &o, const QString &name) {
    const QJsonValue v = o.value(name);
    // More lenient than the other readers: a value of another type counts as no date and does not
    // stop the restore.
    if (!v.isString()) return std::nullopt;
    const QString text = v.toString().trimmed();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    // Local time is used throughout the restore, to match the `now` that fills in for missing
    // dates.
    return parsed.toLocalTime();
}

// Rows of one restore that lack a date share the same moment, since `now` is read once at its
// start.
QDateTime exporterDateOr(const QJsonObject &o, const QString &name, const QDateTime &now) {
    return optionalDate(o, name).value_or(now);
}

// A missing object reads as an empty one, so an envelope without data gives an empty plan, not an
// error.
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
        // Whole numbers below 9.0e15, a bound under 2^53, are exact in a double and are written as
        // plain integers: 5.0 becomes "5". Other numbers get 17 significant digits, enough to read
        // the same double back.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
    // Lists and objects are kept as compact JSON text, since a setting is stored as one string.
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Matches on the start of the name, so the trailing dots in the prefixes matter: "user.x" is left
// out and "username" is not.
bool isAccountOwnSetting(const QString &name) {
    for (const QString &prefix : kAccountOwnSettingPrefixes)
        if (name.startsWith(prefix)) return true;
    return false;
}

// ---- the restore: planned on a worker, written in slices --------------------------------

struct PlannedReceipt {
    // None when the file gives no id. Such a receipt is inserted as a new row and no payment can
    // point to it.
    std::optional<qint64> backupId;
    LocalBankSmsReceiptsCompanion row;
};

// An id of 0 means the file had none; only ids above zero are looked up or reused when the row is
// written.
struct PlannedTransaction {
    qint64 backupId = 0;
    LocalTransactionsCompanion row;
    QList<LocalInstallmentsCompanion> installments; // their transaction id is set when written
};

// Keeps the ids as the backup numbers them, because the row ids are known only after transactions
// and receipts are written.
struct PlannedPayment {
    qint64 backupTransaction = 0;
    std::optional<qint64> backupReceipt;
    LocalInstallmentPaymentsCompanion row; // its transaction and receipt ids are set when written
};

// Everything a restore writes, read from the envelope before anything is written, so that
// a value of the wrong type anywhere stops the restore with nothing written.
struct RestorePlan {
    QList<ContactsCompanion> contacts;
    QList<PlannedReceipt> receipts;
    QList<PlannedTransaction> transactions; // in the order of writing
    QList<PlannedPayment> payments;
    QList<QPair<QString, QString>> settings;
    // Sealed national ids among the settings, by counterparty hash (left out of `settings`).
    QHash<QString, QString> sealedNationalIds;
    // National ids in the clear, by counterparty hash.
    QHash<QString, QString> nationalIds;
};

// Shared by the export and the restore, so both sides agree on the name.
const QString kNationalIdsKey = QStringLiteral("national_ids");

// Transactions grouped by counterparty: first those the contact list names, in its order,
// then the other counterparties by their first transaction, last those without one.
QList<QJsonObject> restoreOrder(const QList<QJsonObject> &transactions, const QStringList &contactOrder) {
    // Within a counterparty the file's order is kept. With transactions of A, B, A, one without a
    // counterparty, and C, and a contact list of C, A, the result is C, A, A, B and then the one
    // without.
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
        // Skips a contact listed twice, which would otherwise add its transactions twice, and a
        // contact that has no transactions.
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

// Works on the JSON alone and touches no database, which is what allows it to run on a worker. Its
// readers throw at the first value of the wrong type.
RestorePlan planRestore(const QJsonObject &data, const QDateTime &now) {
    RestorePlan plan;
    QStringList contactOrder;
    for (const QJsonObject &c : objectsOf(data, key("contacts"))) {
        const QJsonValue hash = c.value(key("hashId"));
        // A contact without a text id is passed over, because the id is the key it would be stored
        // under; wrong types in its other fields still throw.
        if (!hash.isString()) continue;
        const QString hashId = hash.toString();
        ContactsCompanion row = ContactsCompanion::insert(hashId, textOr(c, key("displayName"), QString()),
                                                          textOr(c, key("role"), QStringLiteral("buyer")), now);
        row.shareEnabled = boolOr(c, key("shareEnabled"), false);
        plan.contacts.append(row);
        contactOrder.append(hashId);
    }
    for (const QJsonObject &r : objectsOf(data, key("bank_sms_receipts"))) {
        PlannedReceipt receipt;
        receipt.backupId = optionalInteger(r, key("id"));
        // The transaction id stored here is still the backup's own number; linkReceipt corrects it
        // once the transactions have their rows.
        receipt.row = LocalBankSmsReceiptsCompanion::insert(
            textOr(r, key("trackingNumber"), QString()), textOr(r, key("smsBody"), QString()),
            exporterDateOr(r, key("smsDate"), now), exporterDateOr(r, key("createdAt"), now),
            optionalInteger(r, key("transactionId")), optionalInteger(r, key("installmentNumber")),
            textOr(r, key("senderAddress"), QString()));
        plan.receipts.append(std::move(receipt));
    }
    // Needs the contacts to have been read already, since their order decides the order of the
    // transactions.
    const QList<QJsonObject> ordered = restoreOrder(objectsOf(data, key("transactions")), contactOrder);
    plan.transactions.reserve(ordered.size());
    for (const QJsonObject &tx : ordered) {
        PlannedTransaction planned;
        planned.backupId = integerOr(tx, key("id"), 0);
        // The fallbacks fill in for keys a file does not carry, so a sparse record still gives a
        // complete row.
        planned.row = LocalTransactionsCompanion::insert(
            textOr(tx, key("type"), QStringLiteral("debit")), amountOr(tx, key("amount"), 0),
            textOr(tx, key("counterpartyHash"), QString()), exporterDateOr(tx, key("transactionDate"), now),
            exporterDateOr(tx, key("createdAt"), now), exporterDateOr(tx, key("updatedAt"), now),
            optionalText(tx, key("description")), textOr(tx, key("status"), QStringLiteral("synced")),
            textOr(tx, key("businessType"), QStringLiteral("goods")),
            textOr(tx, key("lineItemsJson"), QStringLiteral("[]")));
        for (const QJsonObject &part : objectsOf(tx, key("installments"))) {
            // The 0 holds the place of the transaction id until writeTransaction knows the row.
            planned.installments.append(LocalInstallmentsCompanion::insert(
                0, integerOr(part, key("number"), 1), amountOr(part, key("amount"), 0),
                exporterDateOr(part, key("dueDate"), now), textOr(part, key("status"), QStringLiteral("pending")),
                optionalDate(part, key("paidAt"))));
        }
        plan.transactions.append(std::move(planned));
    }
    for (const QJsonObject &p : objectsOf(data, key("installment_payments"))) {
        const std::optional<qint64> backupTx = optionalInteger(p, key("transactionId"));
        PlannedPayment payment;
        payment.backupReceipt = optionalInteger(p, key("bankSmsReceiptId"));
        // Built before the transaction id is tested, so a wrong type in a payment that is then
        // dropped still stops the restore. The 0 is replaced by the real transaction id in
        // writePayment.
        payment.row = LocalInstallmentPaymentsCompanion::insert(
            0, integerOr(p, key("installmentNumber"), 1), amountOr(p, key("amount"), 0),
            exporterDateOr(p, key("paidAt"), now), now, textOr(p, key("bankCode"), QString()),
            textOr(p, key("paymentMethod"), QStringLiteral("card_to_card")),
            textOr(p, key("trackingNumber"), QString()), textOr(p, key("note"), QString()), Value<QString>(),
            Value<std::optional<qint64>>(), Value<std::optional<qint64>>(),
            textOr(p, key("attachmentFileIdsJson"), QStringLiteral("[]")));
        // A payment without its transaction's id belongs to no restored transaction.
        if (!backupTx) continue;
        payment.backupTransaction = *backupTx;
        plan.payments.append(std::move(payment));
    }
    // The key made for an empty hash serves as the common prefix; what follows it in a setting's
    // name is taken as the counterparty hash.
    const QString sealedPrefix = AccountDataCipher::contactNidKey(QString());
    const QJsonObject settings = objectOf(data, key("settings"));
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        // Comes first, so a setting that belongs to the source account is dropped before anything
        // else is made of it.
        if (isAccountOwnSetting(it.key())) continue;
        // Sealed ids are set aside because planNationalIds has to decide which of them may be
        // stored; left among the settings, they would be written as they are.
        if (it.key().startsWith(sealedPrefix)) {
            plan.sealedNationalIds.insert(it.key().mid(sealedPrefix.size()), settingText(it.value()));
            continue;
        }
        plan.settings.append({it.key(), settingText(it.value())});
    }
    const QJsonObject nationalIds = objectOf(data, kNationalIdsKey);
    for (auto it = nationalIds.constBegin(); it != nationalIds.constEnd(); ++it) {
        if (!it.value().isString()) wrongType(kNationalIdsKey, "a list of texts");
        plan.nationalIds.insert(it.key(), it.value().toString());
    }
    return plan;
}

// What the writing of a restore keeps between its slices.
struct RestoreWrite {
    // Not owned; restoreFromEnvelope sets it after its last check that the database still exists.
    AppDatabase *db = nullptr;
    RestorePlan plan;
    RestoreResult result;
    // Remembers, for one planned receipt, the row it ended in and the transaction it named in the
    // backup's numbering. `added` is false when the row was there before the restore.
    struct ReceiptLink {
        qint64 rowId = 0;
        std::optional<qint64> transactionId;
        bool added = false;
    };
    QHash<qint64, qint64> receiptIds; // backup id -> row id
    // Gets one entry per planned receipt, in the plan's order, which is what lets the linking pass
    // run over it by index.
    QList<ReceiptLink> receiptLinks;
    QHash<qint64, qint64> transactionIds; // backup id -> row id
    QSet<qint64> copiedFrom;              // backup ids whose rows were written now

    void writeContact(qsizetype i) {
        // A contact that exists under the same hash is updated, not added again, so repeating a
        // restore makes no duplicates.
        auto &contacts = db->contacts();
        contacts.insertOnConflictUpdate(plan.contacts.at(i), contacts.hashId);
    }

    // Under its own id when it is free. One whose id holds the same message is the same
    // receipt, already there.
    void writeReceipt(qsizetype i) {
        auto &receiptTable = db->localBankSmsReceipts();
        const PlannedReceipt &planned = plan.receipts.at(i);
        LocalBankSmsReceiptsCompanion row = planned.row;
        const std::optional<qint64> &backupId = planned.backupId;
        ReceiptLink link;
        link.transactionId = row.transactionId.value();
        std::optional<LocalBankSmsReceipt> holder;
        // Ids of zero or below are treated as no id and are not looked up.
        if (backupId && *backupId > 0) holder = receiptTable.selectFirst(receiptTable.id.equals(*backupId));
        // Times are compared in whole seconds, so a difference in milliseconds alone does not turn
        // the same message into a second receipt.
        if (holder && holder->trackingNumber == row.trackingNumber.value() && holder->smsBody == row.smsBody.value() &&
            holder->smsDate.toSecsSinceEpoch() == row.smsDate.value().toSecsSinceEpoch()) {
            link.rowId = holder->id;
        } else {
            // When another message holds the id, the row is inserted without one and takes the id
            // that insert returns. If backup id 7 is taken and the row becomes 31, receiptIds maps
            // 7 to 31.
            if (backupId && *backupId > 0 && !holder) row.id = *backupId;
            link.rowId = receiptTable.insert(row);
            link.added = true;
        }
        // Recorded for a receipt that was already there too, so a newly written payment can still
        // find it.
        if (backupId) receiptIds.insert(*backupId, link.rowId);
        receiptLinks.append(link);
    }

    // With its installments, under its own id when it is free. A row under that id with
    // the same counterparty and creation time is this transaction already.
    void writeTransaction(qsizetype i) {
        auto &transactions = db->localTransactions();
        auto &installments = db->localInstallments();
        const PlannedTransaction &planned = plan.transactions.at(i);
        const qint64 backupId = planned.backupId;
        LocalTransactionsCompanion row = planned.row;
        std::optional<LocalTransaction> holder;
        // Looks for a row that may already be this transaction; the same id alone proves nothing,
        // since another device numbers its rows independently.
        if (backupId > 0) holder = transactions.selectFirst(transactions.id.equals(backupId));
        if (holder && holder->counterpartyHash == row.counterpartyHash.value() &&
            holder->createdAt.toSecsSinceEpoch() == row.createdAt.value().toSecsSinceEpoch()) {
            // A skipped transaction is mapped as well, so that receipts added by this restore can
            // be linked to it.
            transactionIds.insert(backupId, holder->id);
            ++result.skippedTransactions;
            return;
        }
        // Keeps the backup's number where possible; if an unrelated row holds it, the new id comes
        // from insert and the map carries the change.
        if (backupId > 0 && !holder) row.id = backupId;
        const qint64 rowId = transactions.insert(row);
        transactionIds.insert(backupId, rowId);
        // Marks the transaction as written by this restore; writePayment relies on it to tell new
        // rows from skipped ones.
        copiedFrom.insert(backupId);
        result.transactionIds.append(rowId);
        // Copies the planned installment, as the plan is const here, and fills in the row id that
        // was left at 0.
        for (LocalInstallmentsCompanion part : planned.installments) {
            part.transactionId = rowId;
            installments.insert(part);
        }
    }

    // A receipt follows its transaction to its row; one whose transaction is not in the
    // backup loses the link rather than point at an unrelated row.
    void linkReceipt(qsizetype i) {
        const ReceiptLink &link = receiptLinks.at(i);
        // A receipt that was there before keeps whatever link it has, and one that named no
        // transaction needs none.
        if (!link.added || !link.transactionId) return;
        auto &receiptTable = db->localBankSmsReceipts();
        const auto mapped = transactionIds.constFind(*link.transactionId);
        LocalBankSmsReceiptsCompanion update;
        if (mapped == transactionIds.constEnd()) {
            // The installment number is cleared along with the id, because it has no meaning
            // without its transaction.
            update.transactionId = std::optional<qint64>();
            update.installmentNumber = std::optional<qint64>();
        } else if (*mapped != *link.transactionId) {
            update.transactionId = std::optional<qint64>(*mapped);
        } else {
            return;
        }
        receiptTable.update(update, receiptTable.id.equals(link.rowId));
    }

    // Payments of the transactions written now (those already there keep theirs).
    void writePayment(qsizetype i) {
        const PlannedPayment &planned = plan.payments.at(i);
        // Without this test, restoring the same file twice would add the payments of the skipped
        // transactions a second time.
        if (!copiedFrom.contains(planned.backupTransaction)) return;
        std::optional<qint64> receipt;
        if (planned.backupReceipt) {
            const auto found = receiptIds.constFind(*planned.backupReceipt);
            // A receipt id that is not in the backup leaves the payment without a receipt; the
            // payment itself is still kept.
            if (found != receiptIds.constEnd()) receipt = *found;
        }
        LocalInstallmentPaymentsCompanion row = planned.row;
        // The lookup cannot miss, since writeTransaction fills both containers for the same backup
        // id.
        row.transactionId = transactionIds.value(planned.backupTransaction);
        row.bankSmsReceiptId = receipt;
        db->localInstallmentPayments().insert(row);
    }

    void writeSetting(qsizetype i, const QDateTime &now) {
        auto &settingsTable = db->userSettings();
        const auto &[name, text] = plan.settings.at(i);
        // Replaces a setting that exists under the same key; settings the backup does not mention
        // stay as they are.
        settingsTable.insertOnConflictUpdate(UserSettingsCompanion::insert(name, text, now), settingsTable.key);
    }
};

// The national ids of a restore as settings to write, sealed under the restoring
// account's key: those the backup carries in the clear are sealed afresh; sealed ones
// without a clear copy (a backup of an older version) are kept when they open under this
// account's key (a backup of this very device) and counted as unreadable otherwise. They
// then do not replace what this account may hold. Without a cipher, the sealed ones are
// kept as they are and the clear ones are counted.
QCoro::Task<int> planNationalIds(RestorePlan *plan, std::shared_ptr<AccountDataCipher> cipher) {
    // An id that also has a clear copy needs no opening, as it is sealed afresh. `plan` is used
    // again after each wait, so it must outlive this task; the caller passes one held by its
    // shared RestoreWrite.
    QHash<QString, QString> sealedOnly;
    for (auto it = plan->sealedNationalIds.constBegin(); it != plan->sealedNationalIds.constEnd(); ++it)
        if (!plan->nationalIds.contains(it.key())) sealedOnly.insert(it.key(), it.value());
    int unreadable = 0;
    if (!cipher) {
        for (auto it = plan->sealedNationalIds.constBegin(); it != plan->sealedNationalIds.constEnd(); ++it)
            plan->settings.append({AccountDataCipher::contactNidKey(it.key()), it.value()});
        // A blank id holds nothing to lose, so it is not counted.
        for (const QString &id : std::as_const(plan->nationalIds))
            if (!id.trimmed().isEmpty()) ++unreadable;
        co_return unreadable;
    }
    auto opening = cipher->openContactNids(sealedOnly);
    const QHash<QString, QString> opened = co_await std::move(opening);
    auto sealing = cipher->sealContactNidsForStorage(plan->nationalIds);
    const QHash<QString, QString> sealed = co_await std::move(sealing);
    QStringList hashes = sealedOnly.keys();
    // A QHash has no fixed order; sorting makes the settings come out in the same order on each
    // run.
    hashes.sort();
    for (const QString &hash : std::as_const(hashes)) {
        if (opened.contains(hash))
            plan->settings.append({AccountDataCipher::contactNidKey(hash), sealedOnly.value(hash)});
        else
            ++unreadable;
    }
    hashes = sealed.keys();
    // No hash can appear in both lists, because sealedOnly leaves out those with a clear copy;
    // nothing is therefore overwritten between the two loops.
    hashes.sort();
    for (const QString &hash : std::as_const(hashes))
        plan->settings.append({AccountDataCipher::contactNidKey(hash), sealed.value(hash)});
    co_return unreadable;
}

// ---- the export ---------------------------------------------------------------------------

// What an export reads from the database, handed to a worker to be written out.
struct ExportSnapshot {
    QList<LedgerRowSet> ledger;
    // A sorted map, so the settings are written out in key order; the national ids below are kept
    // the same way.
    QMap<QString, QString> settings;
    QList<db::Contact> contacts;
    QList<LocalBankSmsReceipt> receipts;
    QMap<QString, QString> nationalIds; // by counterparty hash
    QString hashId;
    QDateTime now;
};

// Meant to run inside one database transaction, so that settings, contacts and receipts are read
// from the same state. It does not suspend along the way; co_return only makes it the coroutine
// that transactionAsync takes.
QCoro::Task<void> readExportRest(AppDatabase *database, std::shared_ptr<ExportSnapshot> snapshot) {
    auto &settingsTable = database->userSettings();
    for (const auto &row : settingsTable.select()) snapshot->settings.insert(row.key, row.value);
    auto &contactsTable = database->contacts();
    snapshot->contacts = contactsTable.select({}, {contactsTable.displayName.asc()});
    auto &receiptsTable = database->localBankSmsReceipts();
    snapshot->receipts = receiptsTable.select({}, {receiptsTable.createdAt.desc()});
    co_return;
}

// The envelope's compact JSON text.
QByteArray envelopeJson(const ExportSnapshot &snapshot) {
    OrderedJson txList = OrderedJson::array();
    // Payments of all transactions go into one flat list, which is why each of them carries its
    // transaction's id.
    OrderedJson paymentList = OrderedJson::array();
    for (const LedgerRowSet &set : snapshot.ledger) {
        const LocalTransaction &tx = set.transaction;
        OrderedJson partList = OrderedJson::array();
        for (const LocalInstallment &part : set.installments) {
            OrderedJson o = OrderedJson::object();
            o.insert(key("number"), part.installmentNumber);
            o.insert(key("amount"), part.amount);
            o.insert(key("dueDate"), isoOf(part.dueDate));
            o.insert(key("status"), part.status);
            o.insert(key("paidAt"), optionalIsoOf(part.paidAt));
            partList.append(std::move(o));
        }
        OrderedJson o = OrderedJson::object();
        // The names written here must match those planRestore reads. A name changed on one side
        // would raise no error: the restore would take the value as missing and use its fallback.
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
        for (const LocalInstallmentPayment &p : set.payments) {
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
    for (const LocalBankSmsReceipt &r : snapshot.receipts) {
        OrderedJson o = OrderedJson::object();
        // The restore needs this id to find the receipt a payment refers to, even if the row gets
        // another number there.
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
    for (const db::Contact &c : snapshot.contacts) {
        OrderedJson o = OrderedJson::object();
        o.insert(key("hashId"), c.hashId);
        o.insert(key("displayName"), c.displayName);
        o.insert(key("role"), c.role);
        o.insert(key("shareEnabled"), c.shareEnabled);
        contactList.append(std::move(o));
    }
    OrderedJson settingsObject = OrderedJson::object();
    // Written without a filter, including settings of the account itself and sealed national ids;
    // it is planRestore that sorts them out.
    for (auto it = snapshot.settings.constBegin(); it != snapshot.settings.constEnd(); ++it)
        settingsObject.insert(it.key(), it.value());

    OrderedJson data = OrderedJson::object();
    data.insert(key("transactions"), std::move(txList));
    data.insert(key("installment_payments"), std::move(paymentList));
    data.insert(key("bank_sms_receipts"), std::move(receiptList));
    data.insert(key("contacts"), std::move(contactList));
    data.insert(key("settings"), std::move(settingsObject));
    // The national ids in the clear (the sealed copies among the settings open only on the
    // device that sealed them); an older version passes over this key.
    if (!snapshot.nationalIds.isEmpty()) {
        OrderedJson ids = OrderedJson::object();
        for (auto it = snapshot.nationalIds.constBegin(); it != snapshot.nationalIds.constEnd(); ++it)
            ids.insert(it.key(), it.value());
        data.insert(kNationalIdsKey, std::move(ids));
    }
    OrderedJson envelope = OrderedJson::object();
    // envelopeFromJson compares this with its own constant before anything else in the envelope is
    // used.
    envelope.insert(key("schema_version"), AccountExporter::kSchemaVersion);
    envelope.insert(key("app_version"), kAppVersion);
    envelope.insert(key("exported_at"), isoOf(snapshot.now));
    envelope.insert(key("hash_id"), snapshot.hashId);
    envelope.insert(key("data"), std::move(data));
    return envelope.toJson();
}

// Salt, nonce, tag and cipher text of `plain` under the PIN's key; the plain text and the
// key are wiped.
QByteArray sealBackup(QByteArray plain, const QString &pin) {
    // A fresh salt per backup gives a different key each time, even for the same PIN. It is stored
    // in front of the sealed bytes because opening needs it to derive the key again.
    const QByteArray salt = secureRandomBytes(AccountExporter::kSaltLength);
    QByteArray derived = AesGcmCipher::deriveKeyFromPinNow(pin, salt);
    AesGcmResult sealed;
    try {
        sealed = AesGcmCipher::encryptNow(plain, derived);
    } catch (...) {
        // Wipes before passing the error on; without this handler an exception would leave the key
        // and the plain text in freed memory.
        derived.fill('\0');
        plain.fill('\0');
        throw;
    }
    derived.fill('\0');
    // Filling a QByteArray that shares its buffer first makes a private copy and wipes only that
    // one. The caller therefore has to move the plain text in and keep no second holder.
    plain.fill('\0');
    return salt + sealed.toWireFormat();
}

// The envelope of a backup file's bytes under the PIN; the key and the plain text are wiped.
QJsonObject openBackup(const QByteArray &bytes, const QString &pin) {
    // Splits the file where sealBackup joined it. The length must be checked beforehand, as left
    // and mid quietly return less for a short input.
    const QByteArray salt = bytes.left(AccountExporter::kSaltLength);
    const AesGcmResult sealed = AesGcmResult::fromWireFormat(bytes.mid(AccountExporter::kSaltLength));
    QByteArray derived = AesGcmCipher::deriveKeyFromPinNow(pin, salt);
    QByteArray plain;
    try {
        plain = AesGcmCipher::decryptNow(sealed, derived);
    } catch (...) {
        // If decryption throws, `plain` was not assigned, so only the key is left to wipe.
        derived.fill('\0');
        throw;
    }
    derived.fill('\0');
    // Reading the envelope can throw for bad JSON or a newer schema, so the plain text is wiped on
    // both ways out.
    try {
        QJsonObject envelope = AccountExporter::envelopeFromJson(plain);
        plain.fill('\0');
        return envelope;
    } catch (...) {
        plain.fill('\0');
        throw;
    }
}

// Turns a missing run into a fresh one, so the code after it can check and report without testing
// for null.
std::shared_ptr<BackupRun> runOrNew(std::shared_ptr<BackupRun> run) {
    return run ? std::move(run) : std::make_shared<BackupRun>();
}

} // namespace

// The cipher may be null. An export then adds no national ids in the clear, and a restore counts
// the clear ones it cannot seal.
AccountExporter::AccountExporter(AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher)
    : db(database), m_cipher(std::move(cipher)) {}

// Progress runs to 0.6 while the ledger is read, then to 0.65, 0.8 and 1.0 after the remaining
// reads, the JSON and the sealing. A check follows each long wait, so a cancelled run ends between
// steps.
QCoro::Task<ExportResult> AccountExporter::exportBackup(QString pin, QString hashId, std::shared_ptr<BackupRun> run) {
    run = runOrNew(std::move(run));
    // Database and cipher are copied into locals before the first wait, so the rest does not
    // depend on the exporter still existing. The QPointer turns null if the database is destroyed
    // meanwhile.
    const QPointer<AppDatabase> database = db;
    const std::shared_ptr<AccountDataCipher> cipher = m_cipher;
    // Shared because the database callback and the worker's function both hold it beyond a single
    // statement.
    auto snapshot = std::make_shared<ExportSnapshot>();
    snapshot->now = Clock::instance().now().toLocalTime();
    snapshot->hashId = hashId;

    auto reading = readLedgerInSlices(database, true, run, 0.0, 0.6);
    snapshot->ledger = co_await std::move(reading);
    run->check();
    // The database may have gone during the wait; that is treated as a cancelled backup, not as an
    // error of its own.
    if (!database) throw BackupCancelled();
    AppDatabase *raw = database;
    std::function<QCoro::Task<void>()> rest = [raw, snapshot] { return readExportRest(raw, snapshot); };
    auto readingRest = database->transactionAsync(std::move(rest));
    co_await std::move(readingRest);
    if (cipher) {
        const QString sealedPrefix = AccountDataCipher::contactNidKey(QString());
        // The sealed copies are opened here so that the backup can carry them in the clear under
        // its own PIN. One that does not open is missing from `opened` and goes along only as the
        // sealed setting.
        QHash<QString, QString> sealed;
        for (auto it = snapshot->settings.constBegin(); it != snapshot->settings.constEnd(); ++it)
            if (it.key().startsWith(sealedPrefix)) sealed.insert(it.key().mid(sealedPrefix.size()), it.value());
        auto opening = cipher->openContactNids(sealed);
        const QHash<QString, QString> opened = co_await std::move(opening);
        for (auto it = opened.constBegin(); it != opened.constEnd(); ++it)
            if (!it.value().isEmpty()) snapshot->nationalIds.insert(it.key(), it.value());
    }
    run->check();
    run->report(0.65);

    // The rows are let go of on the worker too: freeing thousands of them takes a while.
    auto writing = onWorker([snapshot] {
        QByteArray json = envelopeJson(*snapshot);
        snapshot->ledger.clear();
        return json;
    });
    QByteArray plain = co_await std::move(writing);
    run->check();
    run->report(0.8);
    // The plain text moves to the worker, which wipes it: a copy wiped here would first
    // duplicate megabytes on this thread.
    auto sealing = onWorker([plain = std::move(plain), pin]() mutable { return sealBackup(std::move(plain), pin); });
    ExportResult result;
    result.bytes = co_await std::move(sealing);
    run->check();
    run->report(1.0);
    // The first 19 characters are date and time without a zone suffix, and the colons are replaced
    // because Windows does not allow them in file names. A start at 10:20:30 on 1 May 2024 gives
    // "tessaro_2024-05-01T10-20-30.tessaro".
    const QString stamp = snapshot->now.toString(Qt::ISODate).left(19).replace(QLatin1Char(':'), QLatin1Char('-'));
    result.fileName = QStringLiteral("tessaro_") + stamp + QStringLiteral(".tessaro");
    co_return result;
}

QCoro::Task<QJsonObject> AccountExporter::importAndDecrypt(QByteArray bytes, QString pin,
                                                           std::shared_ptr<BackupRun> run) {
    // Refuses a file too short to hold the header, or above the size limit, before any key is
    // derived or memory spent on it.
    if (bytes.size() < kHeaderLength || bytes.size() > kMaxFileBytes) throw FormatError(QStringLiteral("Invalid file"));
    run = runOrNew(std::move(run));
    run->check();
    // The function holds its own copies of the bytes and the PIN, since it runs on another thread
    // while this coroutine is suspended.
    auto opening = onWorker([bytes, pin] { return openBackup(bytes, pin); });
    QJsonObject envelope = co_await std::move(opening);
    run->check();
    // Opening covers the first 0.3 of the progress; restoreFromEnvelope goes on from there when
    // given the same run.
    run->report(0.3);
    co_return envelope;
}

QJsonObject AccountExporter::envelopeFromJson(const QByteArray &json) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The result has to be a QString, not auto: decode returns a proxy that does its work on
    // conversion, and hasError below would otherwise be asked too early.
    const QString text = decoder.decode(json);
    if (decoder.hasError()) throw FormatError(QStringLiteral("malformed UTF-8"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw FormatError(error.errorString());
    if (!document.isObject()) throw TypeError(QStringLiteral("the backup is not a JSON object"));
    const QJsonObject envelope = document.object();
    // A missing version counts as 0 and passes as an old file, while a version that is not a
    // number throws.
    const qint64 version = integerOr(envelope, key("schema_version"), 0);
    // Only a newer schema is refused, because its data may hold things this code would drop
    // silently; the same and older versions go on.
    if (version > kSchemaVersion) {
        throw NewerBackupSchemaError(QStringLiteral("Export schema version ") + QString::number(version) +
                                     QStringLiteral(" is newer than app version ") + QString::number(kSchemaVersion) +
                                     QStringLiteral(". Update the app first."));
    }
    return envelope;
}

// Runs in two phases. Planning and sealing only read and may be cancelled at the checks; after the
// `writing` callback no check is made here and an error is held back until the clean-up is done.
QCoro::Task<RestoreResult> AccountExporter::restoreFromEnvelope(QJsonObject envelope, std::shared_ptr<BackupRun> run) {
    run = runOrNew(std::move(run));
    const QPointer<AppDatabase> database = db;
    const std::shared_ptr<AccountDataCipher> cipher = m_cipher;
    const QDateTime now = Clock::instance().now().toLocalTime();
    run->check();
    auto planning = onWorker([envelope, now] { return planRestore(objectOf(envelope, key("data")), now); });
    auto write = std::make_shared<RestoreWrite>();
    // Nothing has been written yet at this point, so a type error from planning leaves the
    // database as it was.
    write->plan = co_await std::move(planning);
    // The caller's copy is the one left, for the caller to let go of where it likes.
    envelope = QJsonObject();
    run->check();
    run->report(0.4);
    auto sealing = planNationalIds(&write->plan, cipher);
    // Adds the national ids to the plan's settings, so it has to finish before the settings are
    // counted and written below.
    write->result.unreadableNationalIds = co_await std::move(sealing);
    run->check();
    if (!database) throw BackupCancelled();
    write->db = database;
    // From here on the rows are written to the end: a restore cut short would leave rows
    // that a later restore of the same file passes over as already there, and never sends.
    if (run->writing) run->writing();

    const RestorePlan &plan = write->plan;
    // Receipts count twice because they are written and later linked. The extra 1 avoids dividing
    // by zero for an empty plan and keeps the bar below the end until the final report. With 2
    // contacts, 3 receipts and 4 transactions the total is 13.
    const double total = double(plan.contacts.size() + 2 * plan.receipts.size() + plan.transactions.size() +
                                plan.payments.size() + plan.settings.size()) +
                         1.0;
    double done = 0;
    // Gives the stretch of progress for the next step and moves `done` forward, so it must be
    // called once per step and in the order of writing. With a total of 13, two contacts take the
    // bar from 0.45 to about 0.535.
    const auto share = [&done, total](qsizetype items) {
        const double from = 0.45 + 0.55 * done / total;
        done += double(items);
        return std::pair<double, double>(from, 0.45 + 0.55 * done / total);
    };
    std::exception_ptr failure;
    try {
        // A plain pointer is enough for the callbacks below: `write` keeps the object alive until
        // all of them have been awaited.
        RestoreWrite *w = write.get();
        double from = 0;
        double to = 0;
        std::tie(from, to) = share(plan.contacts.size());
        // Receives a half-open range, from `b` up to but not including `e`, as do the callbacks of
        // the other steps.
        std::function<void(qsizetype, qsizetype)> contacts = [w](qsizetype b, qsizetype e) {
            for (qsizetype i = b; i < e; ++i) w->writeContact(i);
        };
        auto writingContacts = backup_slices::inSlices(database, plan.contacts.size(), contacts, run, false, from, to);
        co_await std::move(writingContacts);

        std::tie(from, to) = share(plan.receipts.size());
        std::function<void(qsizetype, qsizetype)> receipts = [w](qsizetype b, qsizetype e) {
            for (qsizetype i = b; i < e; ++i) w->writeReceipt(i);
        };
        auto writingReceipts = backup_slices::inSlices(database, plan.receipts.size(), receipts, run, false, from, to);
        co_await std::move(writingReceipts);

        std::tie(from, to) = share(plan.transactions.size());
        std::function<void(qsizetype, qsizetype)> transactions = [w](qsizetype b, qsizetype e) {
            for (qsizetype i = b; i < e; ++i) w->writeTransaction(i);
        };
        auto writingTransactions =
            backup_slices::inSlices(database, plan.transactions.size(), transactions, run, false, from, to);
        co_await std::move(writingTransactions);

        // A second pass over the receipts, possible only now that transactionIds is complete. The
        // share uses the planned count, which equals the number of links once all receipts are
        // written.
        std::tie(from, to) = share(plan.receipts.size());
        std::function<void(qsizetype, qsizetype)> links = [w](qsizetype b, qsizetype e) {
            for (qsizetype i = b; i < e; ++i) w->linkReceipt(i);
        };
        auto linking = backup_slices::inSlices(database, w->receiptLinks.size(), links, run, false, from, to);
        co_await std::move(linking);

        // Comes after transactions and receipts because each payment needs both id maps and the
        // set of newly written transactions.
        std::tie(from, to) = share(plan.payments.size());
        std::function<void(qsizetype, qsizetype)> payments = [w](qsizetype b, qsizetype e) {
            for (qsizetype i = b; i < e; ++i) w->writePayment(i);
        };
        auto writingPayments = backup_slices::inSlices(database, plan.payments.size(), payments, run, false, from, to);
        co_await std::move(writingPayments);

        // Includes the sealed national ids that planNationalIds appended.
        std::tie(from, to) = share(plan.settings.size());
        std::function<void(qsizetype, qsizetype)> settings = [w, now](qsizetype b, qsizetype e) {
            for (qsizetype i = b; i < e; ++i) w->writeSetting(i, now);
        };
        auto writingSettings = backup_slices::inSlices(database, plan.settings.size(), settings, run, false, from, to);
        co_await std::move(writingSettings);
    } catch (...) {
        // Kept, not handled here: a handler cannot contain co_await, and the steps below have to
        // run after a failure too.
        failure = std::current_exception();
    }
    // A pull whose list was asked for before now cannot know these rows yet.
    if (database) {
        LedgerRecordIdentity &identity = LedgerRecordIdentity::of(database);
        // Also done after a failure, for the ids collected up to then.
        for (const qint64 id : std::as_const(write->result.transactionIds)) identity.noteLocalWrite(id);
    }
    // The plan is let go of on a worker: freeing thousands of rows takes a while.
    const RestoreResult result = write->result;
    auto dropping = onWorker([write] {
        write->plan = RestorePlan();
        return true;
    });
    // Lets go of this side's hold, so the worker is not left sharing the object with this thread.
    // `plan` refers into it and must not be used from here on.
    write.reset();
    co_await std::move(dropping);
    // Thrown only after the rows are noted and the plan is released; the final 1.0 is therefore
    // reported for a complete restore alone.
    if (failure) std::rethrow_exception(failure);
    run->report(1.0);
    co_return RestoreResult(result);
}

// Gives none for a hash that is missing, not a text, empty or the placeholder for unknown, so
// callers have one case to test.
std::optional<QString> AccountExporter::sourceAccountHash(const QJsonObject &envelope) {
    const QJsonValue hash = envelope.value(key("hash_id"));
    if (!hash.isString()) return std::nullopt;
    const QString text = hash.toString();
    if (text.isEmpty() || text == kUnknownHash) return std::nullopt;
    return text;
}

bool AccountExporter::isCrossAccountImport(const QJsonObject &envelope, const std::optional<QString> &currentHash) {
    const std::optional<QString> source = sourceAccountHash(envelope);
    // With either side unknown the answer is false: true means that both hashes are known and
    // differ.
    if (!source || !currentHash || currentHash->isEmpty()) return false;
    return *source != *currentHash;
}

// Reads leniently, unlike planRestore: data of an unexpected shape gives an empty or shorter list
// and no exception.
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
        // A contact without a role counts as a buyer, the same default planRestore uses.
        if (!role.isUndefined() && !(role.isString() && role.toString() == QLatin1String("buyer"))) continue;
        const QJsonValue hash = c.value(key("hashId"));
        if (!hash.isString() || hash.toString().isEmpty()) continue;
        const QJsonValue name = c.value(key("displayName"));
        // The hash stands in when there is no name, so the entry can still be told apart.
        out.append({name.isString() ? name.toString() : hash.toString(), hash.toString()});
    }
    return out;
}
