/*
 * Brings a signed JSON dossier into the local transaction and installment tables. importJson
 * checks size, syntax, owner, schema version and signature in that order, planOf then turns the
 * rows into checked plans, and writeAll stores the plans inside one database transaction. A single
 * WriteRun carries the plans, the time, the counts and the new rows between these steps. A refusal
 * throws before the first write, while an entry that lacks an essential part is only skipped and
 * listed in the result. The record identity learns of new rows last, after the write has
 * succeeded.
 */
#include "core/import/user_dossier_importer.h"

#include "core/async/clock.h"
#include "core/crypto/ed25519.h"
#include "core/database/app_database.h"
#include "core/domain/ledger_enums.h"
#include "core/domain/ledger_key.h"
#include "core/exceptions/app_exceptions.h"
#include "core/settings/runtime_settings.h"
#include "core/sync/ledger_record_identity.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The four texts say, in order: the dossier's format is invalid, it belongs to another account,
// its structure version is not supported, its signature is not valid.
const QString kFormat = QStringLiteral("فرمت پرونده نامعتبر است");
const QString kOtherAccount = QStringLiteral("این پرونده متعلق به حساب فعلی نیست");
const QString kSchema = QStringLiteral("نسخه ساختار این پرونده پشتیبانی نمی‌شود");
const QString kSignature = QStringLiteral("امضای پرونده معتبر نیست");

// Up to this value, 9007199254740992, each whole number has a double of its own. The limit itself
// is still accepted.
constexpr qint64 kMaxId = qint64(1) << 53;

[[noreturn]] void refuse(const QString &message) { throw AppException(message); }

// Gives text for a value of any JSON kind. A whole number comes out plain, so 12 gives "12"; other
// numbers get 17 digits, enough to keep two different doubles apart, so 0.1 gives
// "0.10000000000000001". Null, a missing value, an array and an object give an empty text, which
// callers treat as absent or refuse.
QString textOf(const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::trunc(d) == d && std::fabs(d) <= double(kMaxId)) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// A number cut toward zero, or decimal text; anything else is 0. Ids beyond 2^53 cannot be
// told apart in the file and are refused.
qint64 integerOf(const QJsonValue &v) {
    double d = 0;
    if (v.isDouble()) {
        d = std::trunc(v.toDouble());
    } else if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        // Text such as "12.5" or "abc" ends here as 0. Both callers need at least 1, so the entry
        // is skipped and the file is not refused.
        if (!ok) return 0;
        d = double(n);
        if (n > kMaxId) refuse(kFormat);
        return n;
    }
    if (!std::isfinite(d) || d > double(kMaxId)) refuse(kFormat);
    return qint64(d);
}

// An amount: a number, or decimal text (unreadable text or nothing is 0). Amounts that are
// negative or not finite are refused.
double amountOf(const QJsonValue &v) {
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok) d = 0;
    }
    // Text like "inf" or "nan" parses as a double, and a NaN is not below zero either, so the
    // finiteness test is needed beside the sign test.
    if (!std::isfinite(d) || d < 0) refuse(kFormat);
    return d;
}

// A missing, non-text or unreadable date becomes the given time, so a bad date does not stop the
// import. Text without an offset is read as local time before the change to UTC.
QDateTime dateOf(const QJsonValue &v, const QDateTime &now) {
    if (!v.isString()) return now;
    QDateTime parsed = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(v.toString().trimmed(), Qt::ISODate);
    return parsed.isValid() ? parsed.toUTC() : now;
}

QJsonArray arrayOf(const QJsonObject &o, const QString &key) {
    const QJsonValue v = o.value(key);
    // Only a missing key counts as an empty list; an explicit null is refused like any other value
    // that is no array.
    if (v.isUndefined()) return {};
    if (!v.isArray()) refuse(kFormat);
    return v.toArray();
}

bool isKnown(const QString &status, std::initializer_list<QString> known) {
    return std::find(known.begin(), known.end(), status) != known.end();
}

struct InstallmentPlan {
    qint64 number = 0;
    double amount = 0;
    QDateTime dueDate;
    QString status;
};

// One transaction that passed the checks: id is the dossier's local id and at least 1,
// counterparty is not empty, and type and status are known words. The table row it ends in may
// have another id.
struct TransactionPlan {
    qint64 id = 0;
    QString type;
    double amount = 0;
    QString counterparty;
    std::optional<QString> description;
    QDateTime transactionDate;
    QString status;
    QString createdByHash;
    // Kept apart from the list below, which lacks skipped entries. False, for an empty or missing
    // array, means the stored installments stay.
    bool replacesInstallments = false;
    QList<InstallmentPlan> installments;
};

// Amounts are kept in toman, ten rials each: 0 toman with 250000 rials gives 25000, while 12 toman
// with 500 rials gives 12. Both fields are read first, so a negative value in either one refuses
// the file even when the other would be used.
double amountOfRow(const QJsonObject &o) {
    const double toman = amountOf(o.value(QStringLiteral("amount_toman")));
    const double rials = amountOf(o.value(QStringLiteral("amount_rials")));
    return toman > 0 ? toman : rials / 10.0;
}

// Reads and checks every row before anything is written; entries that are no record are
// listed in `skipped`.
QList<TransactionPlan> planOf(const QJsonArray &transactions, const QString &self, const QDateTime &now,
                              QList<UserDossierSkip> *skipped) {
    using Reason = UserDossierSkip::Reason;
    // An initializer_list does not own its strings. They live as long as this local variable, so
    // the list must not be returned or stored elsewhere.
    const std::initializer_list<QString> txStatuses = {
        toWire(TransactionStatus::pending),  toWire(TransactionStatus::queued),
        toWire(TransactionStatus::synced),   toWire(TransactionStatus::confirmed),
        toWire(TransactionStatus::disputed), toWire(TransactionStatus::deletionRequested)};
    const std::initializer_list<QString> installmentStatuses = {
        toWire(InstallmentStatus::pending), toWire(InstallmentStatus::awaitingApproval),
        toWire(InstallmentStatus::paid), toWire(InstallmentStatus::overdue)};
    QList<TransactionPlan> plans;
    int position = 0;
    for (const QJsonValue &element : transactions) {
        // Counted before any check, so a skip names the entry's place in the file, starting at 1.
        ++position;
        if (!element.isObject()) {
            skipped->append(UserDossierSkip{Reason::notAnObject, position, 0, 0});
            continue;
        }
        const QJsonObject o = element.toObject();
        TransactionPlan p;
        p.id = integerOf(o.value(QStringLiteral("local_id")));
        if (p.id < 1) {
            skipped->append(UserDossierSkip{Reason::noLocalId, position, 0, 0});
            continue;
        }
        const QString seller = textOf(o.value(QStringLiteral("seller_hash"))).trimmed();
        // The counterparty is the side that is not this account: with self "A", seller "A" and
        // buyer "B" give "B", and seller "C" gives "C" whatever the buyer is.
        p.counterparty = (seller == self ? textOf(o.value(QStringLiteral("buyer_hash"))) : seller).trimmed();
        if (p.counterparty.isEmpty()) {
            skipped->append(UserDossierSkip{Reason::noCounterparty, position, p.id, 0});
            continue;
        }
        p.amount = amountOfRow(o);
        const QJsonValue type = o.value(QStringLiteral("tx_type"));
        // The default is for a missing key only. A null turns into an empty text and is refused
        // below; the status fields work the same way.
        p.type = type.isUndefined() ? QStringLiteral("debit") : textOf(type);
        if (p.type != QLatin1String("credit") && p.type != QLatin1String("debit")) refuse(kFormat);
        const QJsonValue status = o.value(QStringLiteral("status"));
        p.status = status.isUndefined() ? QStringLiteral("synced") : textOf(status);
        if (!isKnown(p.status, txStatuses)) refuse(kFormat);
        // Done after the check against the known words, so "pending" is accepted in the file but
        // stored as "synced", the same as a missing status.
        if (p.status == QLatin1String("pending")) p.status = QStringLiteral("synced");
        const QString description = textOf(o.value(QStringLiteral("description")));
        if (!description.isEmpty()) p.description = description;
        p.createdByHash = textOf(o.value(QStringLiteral("created_by_hash")));
        p.transactionDate = dateOf(o.value(QStringLiteral("transaction_date")), now);
        const QJsonArray installments = arrayOf(o, QStringLiteral("installments"));
        p.replacesInstallments = !installments.isEmpty();
        int installmentPosition = 0;
        for (const QJsonValue &iv : installments) {
            ++installmentPosition;
            if (!iv.isObject()) {
                skipped->append(UserDossierSkip{Reason::installmentNotAnObject, position, p.id, installmentPosition});
                continue;
            }
            const QJsonObject io = iv.toObject();
            InstallmentPlan ip;
            ip.number = integerOf(io.value(QStringLiteral("installment_number")));
            // Only this installment is dropped; the transaction and its other installments are
            // still imported.
            if (ip.number < 1) {
                skipped->append(UserDossierSkip{Reason::installmentNoNumber, position, p.id, installmentPosition});
                continue;
            }
            ip.amount = amountOfRow(io);
            ip.dueDate = dateOf(io.value(QStringLiteral("due_date")), now);
            const QJsonValue istatus = io.value(QStringLiteral("status"));
            ip.status = istatus.isUndefined() ? QStringLiteral("pending") : textOf(istatus);
            // Unlike a missing number, an unknown status refuses the whole file.
            if (!isKnown(ip.status, installmentStatuses)) refuse(kFormat);
            p.installments.append(ip);
        }
        plans.append(std::move(p));
    }
    return plans;
}

// A row written for a record that had none: remembered by the record identity once the
// write commits.
struct Placement {
    qint64 rowId = 0;
    LedgerKey key;
};

// planOf fills plans and result.skipped, writeAll adds the counts and placed, and importJson reads
// placed after the transaction. The database is only pointed to and must outlive the run.
struct WriteRun {
    AppDatabase *db;
    QList<TransactionPlan> plans;
    QDateTime now;
    UserDossierImportResult result;
    QList<Placement> placed;
};

// Each record goes to the row that holds it (local id and counterparty); a record without one
// gets a new row, under its local id when that id is free. A row that holds the record keeps
// its creation time, business type and line items; other counterparties' rows stay as they are.
QCoro::Task<void> writeAll(WriteRun *run) {
    LocalTransactionsTable &t = run->db->localTransactions();
    LocalInstallmentsTable &inst = run->db->localInstallments();
    LedgerRecordIdentity &identity = LedgerRecordIdentity::of(run->db);
    const auto rowExists = [&t](qint64 rowId, const QString &counterparty) {
        // Both values have to match: a row with the right id that belongs to another counterparty
        // does not hold this record.
        return t.count(t.id.equals(rowId) && t.counterpartyHash.equals(counterparty)) > 0;
    };
    QHash<LedgerKey, qint64> placedNow; // rows this write gave to records, before the identity knows them
    for (const TransactionPlan &p : std::as_const(run->plans)) {
        const LedgerKey key(p.id, p.counterparty);
        std::optional<qint64> rowId;
        // A record that occurs twice in one dossier finds its first row here and updates it. The
        // identity cannot know that row yet, so without this lookup a second row could be
        // inserted.
        if (const auto placed = placedNow.constFind(key); placed != placedNow.constEnd())
            rowId = *placed;
        else
            rowId = identity.rowFor(p.id, p.counterparty, rowExists);
        const std::optional<LocalTransaction> existing =
            rowId ? t.selectFirst(t.id.equals(*rowId)) : std::optional<LocalTransaction>();
        // If record 7 of counterparty B has no row and row 7 belongs to C, the id is not free: the
        // new row is inserted without an id, and the one insert() returns is used from then on.
        const bool idFree = !rowId && t.count(t.id.equals(p.id)) == 0;
        LocalTransactionsCompanion row = LocalTransactionsCompanion::insert(
            p.type, p.amount, p.counterparty, p.transactionDate, existing ? existing->createdAt : run->now, run->now,
            p.description, p.status, Value<QString>(), Value<QString>(), p.createdByHash,
            idFree ? Value<qint64>(p.id) : Value<qint64>());
        if (existing) {
            row.id = Value<qint64>();
            // The plan carries neither of these values, so they are copied from the row found.
            row.businessType = existing->businessType;
            row.lineItemsJson = existing->lineItemsJson;
            t.update(row, t.id.equals(*rowId));
        } else {
            rowId = t.insert(row);
            placedNow.insert(key, *rowId);
            run->placed.append(Placement{*rowId, key});
        }
        ++run->result.transactions;
        // Old installments go before the new ones are inserted, otherwise both sets would stand
        // side by side. By now rowId is set on either branch.
        if (p.replacesInstallments) inst.deleteWhere(inst.transactionId.equals(*rowId));
        for (const InstallmentPlan &ip : p.installments) {
            inst.insert(LocalInstallmentsCompanion::insert(*rowId, ip.number, ip.amount, ip.dueDate, ip.status));
            ++run->result.installments;
        }
    }
    // Nothing above awaits, so this statement is what makes the function a coroutine.
    co_return;
}

} // namespace

// A signature cannot cover itself, so its key is taken out first. QJsonObject keeps its keys
// sorted and the compact form has no spacing, so key order and layout in the file do not matter; a
// signer has to produce these same bytes.
QByteArray UserDossierImporter::signedBytes(QJsonObject dossier) {
    dossier.remove(QStringLiteral("signature"));
    return QJsonDocument(dossier).toJson(QJsonDocument::Compact);
}

// A dossier that already has a signature can be signed again: the old one is left out of the
// signed bytes and then replaced.
QJsonObject UserDossierImporter::sign(QJsonObject dossier, const QByteArray &seed) {
    const QByteArray signature = ed25519::sign(seed, signedBytes(dossier));
    dossier.insert(QStringLiteral("signature"), QString::fromLatin1(signature.toHex()));
    return dossier;
}

QCoro::Task<UserDossierImportResult> UserDossierImporter::importJson(QString text, QString activeAccountHash) {
    // Comes first, so an oversized text is neither converted nor parsed.
    if (text.size() > kMaxBytes) refuse(kFormat);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw FormatError(error.errorString());
    if (!document.isObject()) refuse(kFormat);
    const QJsonObject dossier = document.object();

    const QString owner = textOf(dossier.value(QStringLiteral("user_hash")));
    // The empty test matters when the active hash is empty too; a dossier without an owner would
    // otherwise match it.
    if (owner.isEmpty() || owner != activeAccountHash) refuse(kOtherAccount);
    const QJsonValue schema = dossier.value(QStringLiteral("schema_version"));
    // A missing version is accepted like 1. The text "1" is refused, as only a number counts.
    if (!schema.isUndefined() && !(schema.isDouble() && schema.toDouble() == 1.0)) refuse(kSchema);

    const QString signatureHex = textOf(dossier.value(QStringLiteral("signature"))).toLower();
    const QByteArray signature = QByteArray::fromHex(signatureHex.toLatin1());
    // fromHex skips characters that are not hex digits, so the bytes are turned back and compared:
    // "zz12" decodes to one byte, comes back as "12" and is refused.
    const bool hexOnly = !signatureHex.isEmpty() && signature.toHex() == signatureHex.toLatin1();
    if (!hexOnly || !ed25519::verify(runtime_settings::dossierSigningPublicKey(), signedBytes(dossier), signature))
        refuse(kSignature);

    auto run = std::make_shared<WriteRun>();
    run->db = db;
    // One time for the whole run, so undated entries and the creation and update times of new rows
    // agree.
    run->now = Clock::instance().now().toUTC();
    // Runs ahead of the transaction, so a refused row leaves the database untouched.
    run->plans =
        planOf(arrayOf(dossier, QStringLiteral("transactions")), activeAccountHash, run->now, &run->result.skipped);
    WriteRun *raw = run.get();
    // The raw pointer stays valid because run lives in this coroutine's frame until after the
    // write has been awaited.
    std::function<QCoro::Task<void>()> body = [raw] { return writeAll(raw); };
    auto write = db->transactionAsync(std::move(body));
    co_await std::move(write);
    // A failed write throws at the await above, so the identity is not told of rows that were
    // never committed.
    LedgerRecordIdentity &identity = LedgerRecordIdentity::of(db);
    for (const Placement &placement : std::as_const(run->placed))
        identity.place(placement.rowId, placement.key.localId(), placement.key.counterpartyHash());
    co_return run->result;
}
