// The pull and merge of LedgerSyncService: the server's ledger list made into local
// transactions, installments and payments.

#include "core/async/async_mutex.h"
#include "core/async/clock.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/sql_values.h"
#include "core/files/attachment_file_ids.h"
#include "core/ledger/counterparty_ledger_cleanup.h"
#include "core/sync/ledger_merge_marks.h"
#include "core/sync/ledger_merge_slices.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_internal.h"
#include "core/utils/shared_texts.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace ledger_sync {

namespace {

// Statements name at most this many ids each.
constexpr qsizetype kIdsPerStatement = 500;

struct InstallmentPlan {
    int number = 1;
    double amount = 0; // Toman, as the server sends it (0 or less: none of its own)
    QDateTime dueDate;
    QString status; // as written locally
};

// What one server record becomes locally, worked out before the database is touched.
struct RecordPlan {
    const LedgerTransactionDto *record = nullptr;
    QString counterparty;
    QString type;
    double amount = 0;
    QString lineItemsText;
    QList<InstallmentPlan> installments;
    QList<InstallmentPaymentRecord> payments;
    quint64 fingerprint = 0; // see mergeFingerprint; 0: none
    // Its row was marked as merged from this very record when the slice was made up: only
    // `record`, `counterparty` and `fingerprint` are set, the rest is planned if the mark
    // has gone by the time the slice runs.
    bool presumedMerged = false;
};

// The fingerprint a merged row is marked with: the record's text and the side it was
// merged for (which picks its counterparty); 0 when the record has no text fingerprint.
quint64 mergeFingerprint(const LedgerTransactionDto &record, bool sellerSide) {
    if (record.sourceFingerprint == 0) return 0;
    quint64 mixed = record.sourceFingerprint ^ (sellerSide ? 0x9e3779b97f4a7c15ULL : 0xc2b2ae3d27d4eb4fULL);
    mixed = (mixed ^ (mixed >> 31)) * 0xbf58476d1ce4e5b9ULL;
    mixed ^= mixed >> 29;
    return mixed ? mixed : 1;
}

QString encodeRemoteLineItems(const QList<TransactionLineItem> &lineItems) {
    if (lineItems.isEmpty()) return QStringLiteral("[]");
    OrderedJson array = OrderedJson::array();
    for (const TransactionLineItem &item : lineItems) array.append(item.toJson());
    return QString::fromUtf8(array.toJson());
}

RecordPlan planFor(const LedgerTransactionDto &record, const QString &counterparty, quint64 fingerprint) {
    RecordPlan plan;
    plan.record = &record;
    plan.counterparty = counterparty;
    plan.fingerprint = fingerprint;
    plan.type = record.type == QLatin1String("credit") ? QStringLiteral("credit") : QStringLiteral("debit");
    plan.amount = record.amountRials / 10.0;
    if (!(plan.amount > 0)) plan.amount = amountTomanFromLineItems(record.lineItems);
    plan.lineItemsText = encodeRemoteLineItems(record.lineItems);
    if (record.installments.isEmpty()) {
        plan.installments.append(
            {1, record.amountRials / 10.0, record.transactionDate, toWire(InstallmentStatus::pending)});
    } else {
        plan.installments.reserve(record.installments.size());
        for (const auto &installment : record.installments)
            plan.installments.append({installment.number, installment.amountRials / 10.0, installment.dueDate,
                                      toWire(InstallmentStatusUtil::fromWire(installment.status))});
    }
    QList<InstallmentPaymentRecord> payments;
    payments.reserve(record.payments.size());
    for (const QJsonObject &payment : record.payments) payments.append(InstallmentPaymentRecord::fromJson(payment));
    plan.payments = dedupeInstallmentPayments(payments);
    return plan;
}

bool hasOwnlessInstallment(const RecordPlan &plan) {
    for (const auto &installment : plan.installments)
        if (!(installment.amount > 0)) return true;
    return false;
}

void insertPayments(AppDatabase *database, qint64 transactionId, const QList<InstallmentPaymentRecord> &payments,
                    const QDateTime &now) {
    auto &table = database->localInstallmentPayments();
    for (const auto &payment : payments)
        table.insert(LocalInstallmentPaymentsCompanion::insert(
            transactionId, payment.installmentNumber, payment.amount, payment.paidAt, now, payment.bankCode,
            toWire(payment.paymentMethod), payment.trackingNumber, payment.note, payment.recordedByRole, payment.id,
            std::optional<qint64>(), encodeAttachmentFileIds(payment.attachmentFileIds)));
}

// The statements of the merge, written once from the tables' own column names. All
// values are bound; a slice names its rows as one JSON array of ids.
struct MergeStatements {
    QString selectTransactions, selectInstallments, selectPayments, selectRowPage;
    QString insertTransaction, insertTransactionWithId, updateTransaction;
    QString insertInstallment, updateInstallment, insertPayment;
    QString deletePaymentsOf, deleteInstallmentsOf, deleteInstallments, deleteTransactions;

    explicit MergeStatements(AppDatabase *db) {
        auto &t = db->localTransactions();
        auto &i = db->localInstallments();
        auto &p = db->localInstallmentPayments();
        const auto list = [](std::initializer_list<const Column *> columns, const QString &suffix = {}) {
            QStringList names;
            for (const Column *c : columns) names.append(c->quotedName() + suffix);
            return names.join(QStringLiteral(", "));
        };
        const auto marks = [](int n) { return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")); };
        const auto quoted = [](const QString &table) { return QLatin1Char('"') + table + QLatin1Char('"'); };
        const QString tx = quoted(t.actualTableName());
        const QString inst = quoted(i.actualTableName());
        const QString named = QStringLiteral(" IN (SELECT value FROM json_each(?))");

        selectTransactions = QStringLiteral("SELECT ") +
                             list({&t.id, &t.type, &t.amount, &t.counterpartyHash, &t.description, &t.transactionDate,
                                   &t.status, &t.businessType, &t.lineItemsJson, &t.createdByHash}) +
                             QStringLiteral(" FROM ") + tx + QStringLiteral(" WHERE ") + t.id.quotedName() + named;
        selectInstallments =
            QStringLiteral("SELECT ") +
            list({&i.id, &i.transactionId, &i.installmentNumber, &i.amount, &i.dueDate, &i.status, &i.paidAt}) +
            QStringLiteral(" FROM ") + inst + QStringLiteral(" WHERE ") + i.transactionId.quotedName() + named +
            QStringLiteral(" ORDER BY ") + list({&i.transactionId, &i.installmentNumber, &i.id});
        selectPayments = QStringLiteral("SELECT ") +
                         list({&p.transactionId, &p.installmentNumber, &p.amount, &p.paidAt, &p.bankCode,
                               &p.paymentMethod, &p.trackingNumber, &p.note, &p.recordedByRole, &p.serverPaymentId,
                               &p.bankSmsReceiptId, &p.attachmentFileIdsJson}) +
                         QStringLiteral(" FROM ") + quoted(p.actualTableName()) + QStringLiteral(" WHERE ") +
                         p.transactionId.quotedName() + named + QStringLiteral(" ORDER BY ") +
                         list({&p.transactionId, &p.id});
        selectRowPage = QStringLiteral("SELECT ") + list({&t.id, &t.counterpartyHash, &t.status}) +
                        QStringLiteral(" FROM ") + tx + QStringLiteral(" WHERE ") + t.id.quotedName() +
                        QStringLiteral(" > ? ORDER BY ") + t.id.quotedName() + QStringLiteral(" LIMIT ?");

        const QString txColumns =
            list({&t.type, &t.amount, &t.counterpartyHash, &t.description, &t.transactionDate, &t.status,
                  &t.businessType, &t.lineItemsJson, &t.createdByHash, &t.createdAt, &t.updatedAt});
        insertTransaction = QStringLiteral("INSERT INTO ") + tx + QStringLiteral(" (") + txColumns +
                            QStringLiteral(") VALUES (") + marks(11) + QLatin1Char(')');
        insertTransactionWithId = QStringLiteral("INSERT INTO ") + tx + QStringLiteral(" (") + txColumns +
                                  QStringLiteral(", ") + t.id.quotedName() + QStringLiteral(") VALUES (") + marks(12) +
                                  QLatin1Char(')');
        updateTransaction = QStringLiteral("UPDATE ") + tx + QStringLiteral(" SET ") +
                            list({&t.type, &t.amount, &t.counterpartyHash, &t.description, &t.transactionDate,
                                  &t.status, &t.businessType, &t.lineItemsJson, &t.createdByHash, &t.updatedAt},
                                 QStringLiteral(" = ?")) +
                            QStringLiteral(" WHERE ") + t.id.quotedName() + QStringLiteral(" = ?");
        insertInstallment =
            QStringLiteral("INSERT INTO ") + inst + QStringLiteral(" (") +
            list({&i.transactionId, &i.installmentNumber, &i.amount, &i.dueDate, &i.status, &i.paidAt}) +
            QStringLiteral(") VALUES (") + marks(6) + QLatin1Char(')');
        insertPayment = QStringLiteral("INSERT INTO ") + quoted(p.actualTableName()) + QStringLiteral(" (") +
                        list({&p.transactionId, &p.installmentNumber, &p.amount, &p.paidAt, &p.createdAt, &p.bankCode,
                              &p.paymentMethod, &p.trackingNumber, &p.note, &p.recordedByRole, &p.serverPaymentId,
                              &p.bankSmsReceiptId, &p.attachmentFileIdsJson}) +
                        QStringLiteral(") VALUES (") + marks(13) + QLatin1Char(')');
        deletePaymentsOf = QStringLiteral("DELETE FROM ") + quoted(p.actualTableName()) + QStringLiteral(" WHERE ") +
                           p.transactionId.quotedName() + named;
        deleteInstallmentsOf =
            QStringLiteral("DELETE FROM ") + inst + QStringLiteral(" WHERE ") + i.transactionId.quotedName() + named;
        deleteInstallments =
            QStringLiteral("DELETE FROM ") + inst + QStringLiteral(" WHERE ") + i.id.quotedName() + named;
        deleteTransactions =
            QStringLiteral("DELETE FROM ") + tx + QStringLiteral(" WHERE ") + t.id.quotedName() + named;
        updateInstallment = QStringLiteral("UPDATE ") + inst + QStringLiteral(" SET ") +
                            list({&i.amount, &i.dueDate, &i.status, &i.paidAt}, QStringLiteral(" = ?")) +
                            QStringLiteral(" WHERE ") + i.id.quotedName() + QStringLiteral(" = ?");
    }
};

// What the merge needs of a local transaction row; dates in stored seconds.
struct TransactionSnapshot {
    QString type;
    double amount = 0;
    QString counterparty;
    std::optional<QString> description;
    qint64 date = 0;
    QString status;
    QString businessType;
    QString lineItemsJson;
    QString createdBy;
};

// What the merge needs of a local installment row; dates in stored seconds.
struct InstallmentSnapshot {
    qint64 id = 0;
    qint64 number = 0;
    double amount = 0;
    qint64 dueDate = 0;
    QString status;
    std::optional<qint64> paidAt;
};

// A local payment row as the merge compares it with the server's; dates in stored seconds.
struct PaymentSnapshot {
    qint64 number = 0;
    double amount = 0;
    qint64 paidAt = 0;
    QString bankCode, method, tracking, note, role;
    std::optional<qint64> serverId, smsReceipt;
    QString attachments;

    bool operator==(const PaymentSnapshot &) const = default;

    static PaymentSnapshot of(const InstallmentPaymentRecord &p) {
        return {p.installmentNumber,
                p.amount,
                dateTimeToSql(p.paidAt),
                p.bankCode,
                toWire(p.paymentMethod),
                p.trackingNumber,
                p.note,
                p.recordedByRole,
                p.id,
                std::nullopt,
                encodeAttachmentFileIds(p.attachmentFileIds)};
    }
};

SqlValue optionalText(const std::optional<QString> &text) {
    return text ? SqlValue(*text) : SqlValue(std::monostate{});
}
SqlValue optionalSeconds(const std::optional<qint64> &s) { return s ? SqlValue(*s) : SqlValue(std::monostate{}); }
std::optional<qint64> optionalInt(const Statement &s, int column) {
    return s.isNull(column) ? std::nullopt : std::optional<qint64>(s.int64At(column));
}

// The work meter of the merge's slices: milliseconds of a monotonic clock.
std::function<qint64()> &sliceClockSlot() {
    static std::function<qint64()> clock;
    return clock;
}

qint64 sliceNow() {
    if (const auto &clock = sliceClockSlot()) return clock();
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// A slice of the merge takes about this long before the event loop runs again.
constexpr qint64 kSliceMs = 8;
// Counterparties whose debit mirrors are looked for at a time after a merge.
constexpr qsizetype kCounterpartiesPerPrune = 40;
// Rows read at a time when the merge looks for rows the server no longer lists.
constexpr qsizetype kRowsPerPage = 200;

QCoro::Task<void> yieldToEventLoop() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

// The merge of a list, slice by slice. Each slice runs in a database transaction of its
// own over the local rows its records may touch, read afresh at its start, so what other
// work writes between slices is seen. Only rows that differ from the server's are written,
// and the tables written are told of once, at the end.
class MergeRun {
public:
    // `listMark` is the local write mark taken when the list's fetch began. `others` gives, by
    // hash, the other hashes of the same contact; `listedUnderOthers` the records the list
    // itself holds under one of those (which no row of another hash may take for its own).
    MergeRun(AppDatabase *database, quint64 listMark, ContactHashes others = {},
             QSet<LedgerRecordIdentity::Key> listedUnderOthers = {})
        : m_db(database), m_identity(LedgerRecordIdentity::of(database)), m_marks(LedgerMergeMarks::of(database)),
          m_sql(database), m_listMark(listMark), m_others(std::move(others)),
          m_listedUnderOthers(std::move(listedUnderOthers)) {}

    int changes() const { return m_changes; }
    DbTables written() const { return m_written; }
    // The counterparties of the rows the merge wrote.
    const QSet<QString> &touched() const { return m_touched; }

    // Whether the record's row still holds what the merge last wrote from that very record.
    bool alreadyMerged(const LedgerTransactionDto &record, const QString &counterparty, quint64 fingerprint) const {
        if (fingerprint == 0) return false;
        const std::optional<qint64> row = m_identity.heldRow(record.localId, counterparty);
        return row && m_marks.holds(*row, fingerprint);
    }

    // Merges the slice's records (inside the slice's transaction). A record presumed merged
    // whose row was written since is planned now; one of those that needs amounts revealed
    // first goes to `carried`, for a later slice.
    void mergeSlice(QList<RecordPlan> &plans, const QHash<qint64, double> &revealed, QList<RecordPlan> *carried) {
        m_marks.watch(m_db->connection());
        const LedgerMergeMarks::MergeWriting writing = m_marks.mergeWriting();
        for (qsizetype i = 0; i < plans.size();) {
            RecordPlan &plan = plans[i];
            if (plan.presumedMerged && !alreadyMerged(*plan.record, plan.counterparty, plan.fingerprint)) {
                RecordPlan planned = planFor(*plan.record, plan.counterparty, plan.fingerprint);
                if (hasOwnlessInstallment(planned)) {
                    carried->append(std::move(planned));
                    plans.removeAt(i);
                    continue;
                }
                plan = std::move(planned);
            }
            ++i;
        }
        m_revealed = revealed;
        readSnapshot(plans);
        // One reading of the clock serves the whole slice (rows keep whole seconds).
        const QDateTime now = Clock::instance().now();
        const qint64 nowSeconds = dateTimeToSql(now);
        for (const RecordPlan &plan : plans) {
            sliceNow();
            if (!plan.presumedMerged) m_marks.mark(mergeRecord(plan, now, nowSeconds), plan.fingerprint);
            m_serverIds[plan.counterparty].insert(plan.record->localId);
        }
        m_written |= m_sliceWritten;
        m_sliceWritten = {};
    }

    // Reads `kRowsPerPage` rows after `after` and notes those the server no longer lists;
    // the last id read, or none at the end of the table.
    std::optional<qint64> findAbsent(qint64 after) {
        std::optional<qint64> last;
        m_db->customSelect(m_sql.selectRowPage, {after, qint64(kRowsPerPage)}, [this, &last](const Statement &s) {
            sliceNow();
            const qint64 id = s.int64At(0);
            last = id;
            const QString counterparty = s.textAt(1);
            const auto listed = m_serverIds.constFind(counterparty);
            if (listed != m_serverIds.constEnd() && listed->contains(m_identity.serverLocalIdOf(id))) return;
            // A contact the list names under another of his hashes is named too: a row of his
            // under this hash that no record of the list took (a record matched here takes the
            // hash it is filed under) is no longer on the server, or is another row's record.
            if (listed == m_serverIds.constEnd()) {
                const QStringList others = m_others.value(counterparty);
                if (std::none_of(others.cbegin(), others.cend(),
                                 [this](const QString &other) { return m_serverIds.contains(other); }))
                    return;
            }
            const QString status = s.textAt(2);
            const bool unpushed = (status == QLatin1String("pending") || status == QLatin1String("queued")) &&
                                  !m_identity.cameFromServer(id);
            if (!unpushed) m_absent.append(id);
        });
        return last;
    }
    bool hasAbsent() const { return !m_absent.isEmpty(); }

    // Removes up to kIdsPerStatement of the rows found absent, with their installments and
    // payments; rows written or pushed after the list was asked for stay (it cannot know them).
    void removeAbsent() {
        QList<qint64> doomed;
        while (!m_absent.isEmpty() && doomed.size() < kIdsPerStatement) {
            sliceNow();
            const qint64 id = m_absent.takeLast();
            if (!m_identity.writtenSince(id, m_listMark)) doomed.append(id);
        }
        if (doomed.isEmpty()) return;
        const QList<SqlValue> ids{sqlIdArray(doomed)};
        Database &connection = m_db->connection();
        if (connection.run(m_sql.deletePaymentsOf, ids) > 0) m_written |= DbTable::LocalInstallmentPayments;
        if (connection.run(m_sql.deleteInstallmentsOf, ids) > 0) m_written |= DbTable::LocalInstallments;
        if (connection.run(m_sql.deleteTransactions, ids) > 0) m_written |= DbTable::LocalTransactions;
        for (qint64 id : std::as_const(doomed)) m_identity.forgetRow(id);
    }

private:
    // The merge's writes, prepared once.
    struct Writes {
        Statement *insertTransaction = nullptr;
        Statement *insertTransactionWithId = nullptr;
        Statement *updateTransaction = nullptr;
        Statement *insertInstallment = nullptr;
        Statement *updateInstallment = nullptr;
        Statement *insertPayment = nullptr;
    };

    void readSnapshot(const QList<RecordPlan> &plans) {
        Database &connection = m_db->connection();
        m_writes.insertTransaction = &connection.prepare(m_sql.insertTransaction);
        m_writes.insertTransactionWithId = &connection.prepare(m_sql.insertTransactionWithId);
        m_writes.updateTransaction = &connection.prepare(m_sql.updateTransaction);
        m_writes.insertInstallment = &connection.prepare(m_sql.insertInstallment);
        m_writes.updateInstallment = &connection.prepare(m_sql.updateInstallment);
        m_writes.insertPayment = &connection.prepare(m_sql.insertPayment);

        // The rows that may hold the slice's records: the one remembered for each, and the
        // one whose id is its local id.
        QSet<qint64> candidates;
        const auto note = [&candidates](qint64 rowId, const QString &) {
            candidates.insert(rowId);
            return true;
        };
        for (const RecordPlan &plan : plans) {
            if (plan.presumedMerged) continue;
            candidates.insert(plan.record->localId);
            m_identity.rowFor(plan.record->localId, plan.counterparty, note);
            for (const QString &other : m_others.value(plan.counterparty))
                m_identity.rowFor(plan.record->localId, other, note);
        }
        m_rows.clear();
        m_installments.clear();
        m_payments.clear();
        if (candidates.isEmpty()) return;
        const QList<SqlValue> ids{sqlIdArray(candidates)};
        // Kinds, statuses and counterparties repeat from row to row: one copy of each.
        m_db->customSelect(m_sql.selectTransactions, ids, [this](const Statement &s) {
            TransactionSnapshot row{
                m_texts(s.textAt(1)), s.doubleAt(2),
                m_texts(s.textAt(3)), s.isNull(4) ? std::nullopt : std::optional<QString>(s.textAt(4)),
                s.int64At(5),         m_texts(s.textAt(6)),
                m_texts(s.textAt(7)), s.textAt(8),
                m_texts(s.textAt(9))};
            m_rows.insert(s.int64At(0), std::move(row));
        });
        m_db->customSelect(m_sql.selectInstallments, ids, [this](const Statement &s) {
            m_installments[s.int64At(1)].append(InstallmentSnapshot{
                s.int64At(0), s.int64At(2), s.doubleAt(3), s.int64At(4), m_texts(s.textAt(5)), optionalInt(s, 6)});
        });
        m_db->customSelect(m_sql.selectPayments, ids, [this](const Statement &s) {
            m_payments[s.int64At(0)].append(PaymentSnapshot{s.int64At(1), s.doubleAt(2), s.int64At(3), s.textAt(4),
                                                            s.textAt(5), s.textAt(6), s.textAt(7), s.textAt(8),
                                                            optionalInt(s, 9), optionalInt(s, 10), s.textAt(11)});
        });
    }

    // Runs one of the merge's writes with its values bound in order.
    void write(Statement &statement, std::initializer_list<SqlValue> values, DbTable table) {
        int index = 0;
        for (const SqlValue &value : values) statement.bind(++index, value);
        struct Reset {
            Statement &s;
            ~Reset() { s.reset(); }
        } reset{statement};
        while (statement.step()) {
        }
        m_sliceWritten |= table;
        ++m_writeCount;
    }
    // The same for an insert; gives the new row's id.
    qint64 insert(Statement &statement, std::initializer_list<SqlValue> values, DbTable table) {
        write(statement, values, table);
        return m_db->connection().lastInsertRowId();
    }

    // Merges one record; gives the row that holds it.
    qint64 mergeRecord(const RecordPlan &plan, const QDateTime &now, qint64 nowSeconds) {
        const LedgerTransactionDto &record = *plan.record;
        const qint64 dateSeconds = dateTimeToSql(record.transactionDate);
        const auto rowExists = [this](qint64 rowId, const QString &counterparty) {
            const auto row = m_rows.constFind(rowId);
            return row != m_rows.constEnd() && row->counterparty == counterparty;
        };
        std::optional<qint64> rowId = m_identity.rowFor(record.localId, plan.counterparty, rowExists);
        // The sale may be held by a row of the same contact under another of its hashes: pushed
        // under a customer's national-id hash, it is filed under his user hash. That row is
        // this record (one sale, one row) and takes the hash the server files it under, unless
        // the list holds a record of its own under the row's hash.
        if (!rowId)
            for (const QString &other : m_others.value(plan.counterparty)) {
                if (m_listedUnderOthers.contains({record.localId, other})) continue;
                rowId = m_identity.rowFor(record.localId, other, rowExists);
                if (rowId) break;
            }
        const std::optional<QString> description(record.description);
        QString lineItemsText = plan.lineItemsText;
        const qint64 writesBefore = m_writeCount;

        if (!rowId) {
            const SqlValue descriptionValue = optionalText(description);
            qint64 id = 0;
            const auto insertWithoutId = [&] {
                return insert(*m_writes.insertTransaction,
                              {plan.type, plan.amount, plan.counterparty, descriptionValue, dateSeconds, record.status,
                               record.businessType, lineItemsText, record.createdByHash, nowSeconds, nowSeconds},
                              DbTable::LocalTransactions);
            };
            if (m_rows.contains(record.localId)) {
                id = insertWithoutId(); // the local id is taken: the database picks one
            } else {
                try {
                    id = insert(*m_writes.insertTransactionWithId,
                                {plan.type, plan.amount, plan.counterparty, descriptionValue, dateSeconds,
                                 record.status, record.businessType, lineItemsText, record.createdByHash, nowSeconds,
                                 nowSeconds, record.localId},
                                DbTable::LocalTransactions);
                } catch (const DatabaseError &) {
                    id = insertWithoutId();
                }
            }
            ++m_changes;
            rowId = id;
        } else {
            const TransactionSnapshot &row = m_rows[*rowId];
            if (record.lineItems.isEmpty() && !row.lineItemsJson.isEmpty() && row.lineItemsJson != QLatin1String("[]"))
                lineItemsText = row.lineItemsJson;
            // Dates compare as instants, at the whole seconds the rows keep: the same moment
            // sent in UTC or in local time is the same date.
            const bool changed = row.type != plan.type || row.status != record.status ||
                                 row.businessType != record.businessType || row.description != description ||
                                 row.counterparty != plan.counterparty || row.date != dateSeconds ||
                                 row.amount != plan.amount || row.lineItemsJson != lineItemsText;
            if (changed) ++m_changes;
            if (changed || row.createdBy != record.createdByHash)
                write(*m_writes.updateTransaction,
                      {plan.type, plan.amount, plan.counterparty, optionalText(description), dateSeconds, record.status,
                       record.businessType, lineItemsText, record.createdByHash, nowSeconds, *rowId},
                      DbTable::LocalTransactions);
        }
        m_rows.insert(*rowId,
                      TransactionSnapshot{plan.type, plan.amount, plan.counterparty, description, dateSeconds,
                                          record.status, record.businessType, lineItemsText, record.createdByHash});
        m_identity.assign(*rowId, record.localId, plan.counterparty);

        mergePayments(*rowId, plan.payments, now);
        mergeInstallments(*rowId, plan, nowSeconds);
        if (m_writeCount != writesBefore) m_touched.insert(plan.counterparty);
        return *rowId;
    }

    // The server's payments replace the local ones when they differ. The installment
    // statuses they imply are not written here: every installment left after the merge
    // takes the server's status.
    void mergePayments(qint64 transactionId, const QList<InstallmentPaymentRecord> &payments, const QDateTime &now) {
        const QList<PaymentSnapshot> local = m_payments.take(transactionId);
        if (local.size() == payments.size()) {
            bool same = true;
            for (qsizetype i = 0; same && i < local.size(); ++i)
                same = local.at(i) == PaymentSnapshot::of(payments.at(i));
            if (same) return;
        }
        if (!local.isEmpty())
            m_db->connection().run(m_sql.deletePaymentsOf, {sqlIdArray(QList<qint64>{transactionId})});
        const qint64 nowSeconds = dateTimeToSql(now);
        for (const auto &payment : payments) {
            const PaymentSnapshot p = PaymentSnapshot::of(payment);
            write(*m_writes.insertPayment,
                  {transactionId, p.number, p.amount, p.paidAt, nowSeconds, p.bankCode, p.method, p.tracking, p.note,
                   p.role, optionalSeconds(p.serverId), std::monostate{}, p.attachments},
                  DbTable::LocalInstallmentPayments);
        }
        m_sliceWritten |= DbTable::LocalInstallmentPayments;
        ++m_writeCount;
        QList<PaymentSnapshot> stored;
        for (const auto &payment : payments) stored.append(PaymentSnapshot::of(payment));
        if (!stored.isEmpty()) m_payments.insert(transactionId, stored);
    }

    double revealedAmount(const InstallmentSnapshot &installment) const {
        const auto revealed = m_revealed.constFind(installment.id);
        return revealed != m_revealed.constEnd() && *revealed > 0 ? *revealed : installment.amount;
    }

    void mergeInstallments(qint64 transactionId, const RecordPlan &plan, qint64 nowSeconds) {
        const auto listed = [&plan](qint64 number) {
            return std::any_of(plan.installments.begin(), plan.installments.end(),
                               [number](const InstallmentPlan &i) { return i.number == number; });
        };
        // One row per number (the lowest id: rows come by number, then id); rows of numbers
        // the server does not list go.
        QList<InstallmentSnapshot> kept = m_installments.take(transactionId);
        QList<qint64> doomed;
        for (qsizetype i = 0; i < kept.size();) {
            if ((i > 0 && kept.at(i - 1).number == kept.at(i).number) || !listed(kept.at(i).number)) {
                doomed.append(kept.at(i).id);
                kept.removeAt(i);
            } else {
                ++i;
            }
        }
        if (!doomed.isEmpty()) {
            m_db->connection().run(m_sql.deleteInstallments, {sqlIdArray(doomed)});
            m_sliceWritten |= DbTable::LocalInstallments;
            ++m_writeCount;
        }
        const qsizetype present = kept.size();
        const auto existingRow = [&kept, present](qint64 number) -> InstallmentSnapshot * {
            for (qsizetype i = 0; i < present; ++i)
                if (kept[i].number == number) return &kept[i];
            return nullptr;
        };

        const qsizetype count = plan.installments.size();
        const double share = plan.amount > 0 ? plan.amount / count : 0;
        // A number the record repeats keeps its first entry, as the lowest id stays, whether
        // its row is new or not: merging the same list again then changes nothing.
        QSet<qint64> seenNumbers;
        for (const auto &wanted : plan.installments) {
            if (seenNumbers.contains(wanted.number)) continue;
            seenNumbers.insert(wanted.number);
            InstallmentSnapshot *row = existingRow(wanted.number);
            double amount = wanted.amount;
            if (!(amount > 0) && row) amount = revealedAmount(*row);
            if (!(amount > 0) && plan.amount > 0) amount = count == 1 ? plan.amount : share;
            const bool paid = wanted.status == QLatin1String("paid");
            const qint64 due = dateTimeToSql(wanted.dueDate);

            if (!row) {
                const std::optional<qint64> paidAt = paid ? std::optional<qint64>(nowSeconds) : std::nullopt;
                const qint64 id =
                    insert(*m_writes.insertInstallment,
                           {transactionId, qint64(wanted.number), amount, due, wanted.status, optionalSeconds(paidAt)},
                           DbTable::LocalInstallments);
                kept.append(InstallmentSnapshot{id, wanted.number, amount, due, wanted.status, paidAt});
                continue;
            }

            const double newAmount = amount > 0 ? amount : row->amount;
            const std::optional<qint64> newPaidAt =
                paid ? std::optional<qint64>(row->paidAt.value_or(nowSeconds)) : row->paidAt;
            if (row->amount == newAmount && row->dueDate == due && row->status == wanted.status &&
                row->paidAt == newPaidAt)
                continue; // already as the server has it
            write(*m_writes.updateInstallment, {newAmount, due, wanted.status, optionalSeconds(newPaidAt), row->id},
                  DbTable::LocalInstallments);
            row->amount = newAmount;
            row->dueDate = due;
            row->status = wanted.status;
            row->paidAt = newPaidAt;
        }
        std::sort(kept.begin(), kept.end(), [](const InstallmentSnapshot &a, const InstallmentSnapshot &b) {
            return a.number != b.number ? a.number < b.number : a.id < b.id;
        });
        if (!kept.isEmpty()) m_installments.insert(transactionId, kept);
    }

    AppDatabase *m_db;
    LedgerRecordIdentity &m_identity;
    LedgerMergeMarks &m_marks;
    MergeStatements m_sql;
    Writes m_writes;
    SharedTexts m_texts;
    quint64 m_listMark = 0;
    ContactHashes m_others;
    QSet<LedgerRecordIdentity::Key> m_listedUnderOthers;
    QHash<qint64, double> m_revealed;
    // The slice's local rows, by transaction row id.
    QHash<qint64, TransactionSnapshot> m_rows;
    QHash<qint64, QList<InstallmentSnapshot>> m_installments;
    QHash<qint64, QList<PaymentSnapshot>> m_payments;
    // By counterparty: the local ids the list holds (for the rows it no longer lists).
    QHash<QString, QSet<qint64>> m_serverIds;
    QList<qint64> m_absent;
    QSet<QString> m_touched;
    DbTables m_sliceWritten;
    DbTables m_written;
    qint64 m_writeCount = 0;
    int m_changes = 0;
};

struct SliceArgs {
    MergeRun *run = nullptr;
    QList<RecordPlan> plans;
    QHash<qint64, double> revealed;
    QList<RecordPlan> carried; // see MergeRun::mergeSlice
    qint64 took = 0;           // the slice's own work, in milliseconds
};

QCoro::Task<void> runSlice(std::shared_ptr<SliceArgs> args) {
    const qint64 started = sliceNow();
    args->run->mergeSlice(args->plans, args->revealed, &args->carried);
    args->took = sliceNow() - started;
    co_return;
}

QCoro::Task<void> runWork(std::function<void()> work) {
    work();
    co_return;
}

// Runs `work` in a database transaction of its own.
QCoro::Task<void> inTransaction(AppDatabase *database, std::function<void()> work) {
    std::function<QCoro::Task<void>()> body = [work] { return runWork(work); };
    auto transaction = database->transactionAsync(std::move(body));
    co_await std::move(transaction);
}

// Pulls and merges on their way, from their start to their end (see pullsInFlight).
int &pullsRunning() {
    static int running = 0;
    return running;
}

struct PullInFlight {
    PullInFlight() { ++pullsRunning(); }
    ~PullInFlight() { --pullsRunning(); }
    PullInFlight(const PullInFlight &) = delete;
    PullInFlight &operator=(const PullInFlight &) = delete;
};

// What a merge checks after every wait: its database is still there and the account it
// merges for (the service's owner, under the user hash it started with) is still the active
// one. A merge that finds either gone stops where it is and
// writes nothing more (a switch of account empties the previous account's database, which
// must stay empty).
struct MergeLife {
    SharedState shared;
    QPointer<AppDatabase> database;
    QString account;
};

QCoro::Task<bool> mayGoOn(const MergeLife &life) {
    if (!life.database) co_return false;
    auto read = userHashOf(life.shared);
    const std::optional<QString> active = co_await std::move(read);
    co_return life.database &&active &&*active == life.account &&life.shared->owner.isCurrent();
}

// Amounts that older data keeps sealed, for the local installments whose server amount is
// missing; read before the slice's transaction, which waits on nothing but the database.
// Stops with what it has when the database goes.
QCoro::Task<QHash<qint64, double>> revealSealedAmounts(QPointer<AppDatabase> database,
                                                       std::shared_ptr<AccountDataCipher> cipher,
                                                       QList<RecordPlan> plans) {
    QHash<qint64, double> revealed;
    if (!cipher) co_return revealed;
    for (const RecordPlan &plan : std::as_const(plans)) {
        if (!hasOwnlessInstallment(plan)) continue;
        if (!database) co_return revealed;
        auto find = LedgerRecordIdentity::of(database).findRow(plan.record->localId, plan.counterparty);
        const auto rowId = co_await std::move(find);
        if (!rowId || !database) continue;
        QSet<qint64> ownless;
        for (const auto &installment : plan.installments)
            if (!(installment.amount > 0)) ownless.insert(installment.number);
        auto read = database->installmentsDao().getByTransactionId(*rowId);
        const auto local = co_await std::move(read);
        for (const auto &row : local)
            if (ownless.contains(row.installmentNumber) && !revealed.contains(row.id)) {
                auto reveal = cipher->revealInstAmount(row.id, row.amount);
                const double amount = co_await std::move(reveal);
                revealed.insert(row.id, amount);
            }
    }
    co_return revealed;
}

// Merges into one database run one at a time: each works in slices between which other
// work runs, and two merges' slices must not interleave. The lock lives with its database
// and is shared by the merges that hold or wait for it, so that it outlives them whatever
// happens to the database; a merge that gets the lock after its database went stops at once.
class MergeLane : public QObject {
public:
    static std::shared_ptr<AsyncMutex> of(AppDatabase *database) {
        // Known by its name: the class has no meta-object of its own to find it by.
        auto *existing = database->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly);
        return (existing ? static_cast<MergeLane *>(existing) : new MergeLane(database))->m_lock;
    }

private:
    explicit MergeLane(AppDatabase *database) : QObject(database) { setObjectName(name()); }
    static QString name() { return QStringLiteral("ledger-merge-lane"); }
    std::shared_ptr<AsyncMutex> m_lock = std::make_shared<AsyncMutex>();
};

// The slices of one merge: planned, their sealed amounts revealed, then merged in a
// transaction each, with the event loop running between them. Rows the list no longer
// holds are looked for and removed the same way. A failing slice ends the merge; what
// earlier slices merged stays. False when the merge stopped because its database or its
// account went (see MergeLife).
QCoro::Task<bool> mergeInSlices(MergeLife life, LedgerSyncService::Shared::RemoteList list, bool sellerSide,
                                MergeRun *run) {
    qsizetype next = 0;
    qsizetype sliceSize = 64;
    QList<RecordPlan> carried;
    while (next < list->size() || !carried.isEmpty()) {
        if (!life.database) co_return false;
        const qint64 started = sliceNow();
        auto args = std::make_shared<SliceArgs>();
        args->run = run;
        args->plans.swap(carried);
        args->plans.reserve(sliceSize);
        while (next < list->size() && args->plans.size() < sliceSize) {
            const LedgerTransactionDto &record = list->at(next++);
            const QString &counterparty = record.counterpartyFor(sellerSide);
            if (record.localId < 1 || counterparty.isEmpty()) continue;
            sliceNow();
            const quint64 fingerprint = mergeFingerprint(record, sellerSide);
            if (run->alreadyMerged(record, counterparty, fingerprint)) {
                RecordPlan presumed;
                presumed.record = &record;
                presumed.counterparty = counterparty;
                presumed.fingerprint = fingerprint;
                presumed.presumedMerged = true;
                args->plans.append(std::move(presumed));
                continue;
            }
            args->plans.append(planFor(record, counterparty, fingerprint));
        }
        if (args->plans.isEmpty()) continue;
        // Only the slice's own work counts: waits for the database's turn do not.
        const qint64 planned = sliceNow() - started;
        auto reveal = revealSealedAmounts(life.database, life.shared->cipher, args->plans);
        args->revealed = co_await std::move(reveal);
        // Nothing waits between this check and the slice's statements.
        auto check = mayGoOn(life);
        const bool goOn = co_await std::move(check);
        if (!goOn) co_return false;
        std::function<QCoro::Task<void>()> body = [args] { return runSlice(args); };
        auto slice = life.database->transactionAsync(std::move(body));
        try {
            co_await std::move(slice);
        } catch (...) {
            // What the slice marked may have been rolled back.
            if (life.database) LedgerMergeMarks::of(life.database).forgetAll();
            throw;
        }
        carried.append(std::move(args->carried));
        // The next slice is sized to take about kSliceMs.
        const qint64 took = planned + args->took;
        if (took > kSliceMs)
            sliceSize = std::max<qsizetype>(16, sliceSize * kSliceMs / took);
        else if (took < kSliceMs / 2)
            sliceSize = std::min<qsizetype>(2000, sliceSize * 2);
        co_await yieldToEventLoop();
    }

    std::optional<qint64> after = 0;
    while (after) {
        auto check = mayGoOn(life);
        const bool goOn = co_await std::move(check);
        if (!goOn) co_return false;
        const qint64 from = *after;
        std::function<void()> page = [run, from, &after] { after = run->findAbsent(from); };
        auto reading = inTransaction(life.database, page);
        co_await std::move(reading);
        co_await yieldToEventLoop();
    }
    while (run->hasAbsent()) {
        auto check = mayGoOn(life);
        const bool goOn = co_await std::move(check);
        if (!goOn) co_return false;
        std::function<void()> removal = [run] { run->removeAbsent(); };
        auto removing = inTransaction(life.database, removal);
        co_await std::move(removing);
        co_await yieldToEventLoop();
    }
    co_return true;
}

} // namespace

// Only rows that differ from the server's are written (dates compare as instants), and
// the tables written are told of once, when the merge ends: a list that changed nothing
// writes nothing and tells nothing.
QCoro::Task<int> pullAndMerge(SharedState shared) {
    const PullInFlight inFlight;
    const auto userHash = co_await userHashOf(shared);
    if (!userHash) co_return 0;
    LedgerSyncService::Shared::RemoteList list;
    try {
        list = co_await remoteLedgerList(shared, true);
    } catch (...) {
        co_return 0;
    }
    const QString role = co_await roleOf(shared);
    const bool sellerSide = isSellerSide(role);

    const MergeLife life{shared, shared->database, *userHash};
    if (!life.database) co_return 0;
    const std::shared_ptr<AsyncMutex> lane = MergeLane::of(life.database);
    auto waiting = lane->lock();
    const AsyncMutex::Guard turn = co_await std::move(waiting);
    if (!life.database) co_return 0;

    // The other hashes of each contact, and the records the list holds under hashes that have
    // another: a record is matched to a row of its contact under any of them.
    ContactHashes others = contactHashesOf(life.database);
    QSet<LedgerRecordIdentity::Key> listedUnderOthers;
    if (!others.isEmpty())
        for (const LedgerTransactionDto &record : *list) {
            const QString &counterparty = record.counterpartyFor(sellerSide);
            if (others.contains(counterparty)) listedUnderOthers.insert({record.localId, counterparty});
        }
    MergeRun run(life.database, list->writeMark, std::move(others), std::move(listedUnderOthers));
    std::exception_ptr failure;
    bool finished = false;
    try {
        auto merge = mergeInSlices(life, list, sellerSide, &run);
        finished = co_await std::move(merge);
    } catch (...) {
        failure = std::current_exception();
    }
    // What was merged is told of once, also when a later slice failed or the merge stopped.
    if (life.database) life.database->noteWrite(run.written());
    if (failure) std::rethrow_exception(failure);
    if (!finished) co_return run.changes();

    if (sellerSide) {
        // A few dozen counterparties at a time: two reads each time, and the event loop runs
        // between them.
        const QStringList touched(run.touched().begin(), run.touched().end());
        for (qsizetype from = 0; from < touched.size(); from += kCounterpartiesPerPrune) {
            auto check = mayGoOn(life);
            const bool goOn = co_await std::move(check);
            if (!goOn) break;
            auto prune = CounterpartyLedgerCleanup::pruneDebitInstallmentMirrorsOf(
                life.database, touched.mid(from, kCounterpartiesPerPrune));
            co_await std::move(prune);
            co_await yieldToEventLoop();
        }
    }
    co_return run.changes();
}

QCoro::Task<bool> mergePaymentsFromRemote(AppDatabase *database, qint64 transactionId, QList<QJsonObject> payments,
                                          QDateTime now) {
    QList<InstallmentPaymentRecord> records;
    records.reserve(payments.size());
    for (const QJsonObject &payment : std::as_const(payments))
        records.append(InstallmentPaymentRecord::fromJson(payment));
    records = dedupeInstallmentPayments(records);

    bool changed = false;
    std::function<void()> body = [&] {
        auto &paymentsTable = database->localInstallmentPayments();
        auto &installments = database->localInstallments();
        const qint64 local = paymentsTable.count(paymentsTable.transactionId.equals(transactionId));
        if (local == 0 && records.isEmpty()) return;
        changed = true;
        if (local > 0) paymentsTable.deleteWhere(paymentsTable.transactionId.equals(transactionId));
        if (records.isEmpty()) {
            LocalInstallmentsCompanion values;
            values.status = toWire(InstallmentStatus::pending);
            installments.update(values, installments.transactionId.equals(transactionId) &&
                                            installments.status.equals(toWire(InstallmentStatus::awaitingApproval)));
            return;
        }
        insertPayments(database, transactionId, records, now);
        const auto rows = installments.select(installments.transactionId.equals(transactionId),
                                              {installments.installmentNumber.asc(), installments.id.asc()});
        QSet<qint64> marked;
        for (const auto &record : std::as_const(records)) {
            if (marked.contains(record.installmentNumber)) continue;
            marked.insert(record.installmentNumber);
            for (const auto &row : rows) {
                if (row.installmentNumber != record.installmentNumber || row.status == QLatin1String("paid")) continue;
                LocalInstallmentsCompanion values;
                values.status = toWire(InstallmentStatus::awaitingApproval);
                installments.update(values, installments.id.equals(row.id));
                break;
            }
        }
    };
    auto write = inTransaction(database, body);
    co_await std::move(write);
    co_return changed;
}

} // namespace ledger_sync

void ledger_sync::setMergeSliceClock(std::function<qint64()> clock) { sliceClockSlot() = std::move(clock); }

int ledger_sync::pullsInFlight() { return pullsRunning(); }
