// The pull and merge of LedgerSyncService: the server's ledger list made into local
// transactions, installments and payments.

#include "core/async/clock.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/files/attachment_file_ids.h"
#include "core/ledger/counterparty_ledger_cleanup.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_internal.h"
#include "core/utils/shared_texts.h"

#include <QHash>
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
};

QString encodeRemoteLineItems(const QList<QJsonObject> &lineItems) {
    if (lineItems.isEmpty()) return QStringLiteral("[]");
    OrderedJson array = OrderedJson::array();
    for (const QJsonObject &item : lineItems) array.append(TransactionLineItem::fromJson(item).toJson());
    return QString::fromUtf8(array.toJson());
}

RecordPlan planFor(const LedgerTransactionDto &record, const QString &counterparty) {
    RecordPlan plan;
    plan.record = &record;
    plan.counterparty = counterparty;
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

template<typename TableT>
void deleteByIds(TableT &table, const Column &column, const QList<qint64> &ids) {
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement)
        table.deleteWhere(column.isIn(ids.mid(from, kIdsPerStatement)));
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
// values are bound.
struct MergeStatements {
    QString selectTransactions, selectInstallments, selectPaidTransactions;
    QString insertTransaction, insertTransactionWithId, updateTransaction;
    QString insertInstallment, updateInstallment;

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
        const QString tx = QLatin1Char('"') + t.actualTableName() + QLatin1Char('"');
        const QString inst = QLatin1Char('"') + i.actualTableName() + QLatin1Char('"');

        selectTransactions = QStringLiteral("SELECT ") +
                             list({&t.id, &t.type, &t.amount, &t.counterpartyHash, &t.description, &t.transactionDate,
                                   &t.status, &t.businessType, &t.lineItemsJson}) +
                             QStringLiteral(" FROM ") + tx;
        selectInstallments =
            QStringLiteral("SELECT ") +
            list({&i.id, &i.transactionId, &i.installmentNumber, &i.amount, &i.dueDate, &i.status, &i.paidAt}) +
            QStringLiteral(" FROM ") + inst + QStringLiteral(" ORDER BY ") +
            list({&i.transactionId, &i.installmentNumber, &i.id});
        selectPaidTransactions = QStringLiteral("SELECT DISTINCT ") + p.transactionId.quotedName() +
                                 QStringLiteral(" FROM \"") + p.actualTableName() + QLatin1Char('"');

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

SqlValue optionalText(const std::optional<QString> &text) {
    return text ? SqlValue(*text) : SqlValue(std::monostate{});
}
SqlValue optionalSeconds(const std::optional<qint64> &s) { return s ? SqlValue(*s) : SqlValue(std::monostate{}); }

// The merge of a whole list inside one database transaction, over a snapshot of the
// ledger tables read at its start and kept up to date as it writes.
class MergeRun {
public:
    // `listMark` is the local write mark taken when the list's fetch began.
    MergeRun(AppDatabase *database, QList<RecordPlan> plans, QHash<qint64, double> revealed, quint64 listMark)
        : m_db(database), m_identity(LedgerRecordIdentity::of(database)), m_sql(database), m_plans(std::move(plans)),
          m_revealed(std::move(revealed)), m_listMark(listMark) {}

    int changes() const { return m_changes; }
    std::exception_ptr failure() const { return m_failure; }

    // Merges every record and then removes the rows the server no longer lists. A
    // database failure ends the run; what was merged before it stays.
    void execute() {
        try {
            prepareWrites();
            readSnapshot();
            // One reading of the clock serves the whole list (rows keep whole seconds).
            const QDateTime now = Clock::instance().now();
            const qint64 nowSeconds = dateTimeToSql(now);
            for (const RecordPlan &plan : std::as_const(m_plans)) mergeRecord(plan, now, nowSeconds);
            purgeAbsentFromServer();
        } catch (...) {
            m_failure = std::current_exception();
        }
        if (m_written) m_db->noteWrite(m_written);
    }

private:
    // The merge's writes, prepared once for the whole list.
    struct Writes {
        Statement *insertTransaction = nullptr;
        Statement *insertTransactionWithId = nullptr;
        Statement *updateTransaction = nullptr;
        Statement *insertInstallment = nullptr;
        Statement *updateInstallment = nullptr;
    };

    void prepareWrites() {
        Database &connection = m_db->connection();
        m_writes.insertTransaction = &connection.prepare(m_sql.insertTransaction);
        m_writes.insertTransactionWithId = &connection.prepare(m_sql.insertTransactionWithId);
        m_writes.updateTransaction = &connection.prepare(m_sql.updateTransaction);
        m_writes.insertInstallment = &connection.prepare(m_sql.insertInstallment);
        m_writes.updateInstallment = &connection.prepare(m_sql.updateInstallment);
    }

    void readSnapshot() {
        // Kinds, statuses and counterparties repeat from row to row: one copy of each.
        m_db->customSelect(m_sql.selectTransactions, {}, [this](const Statement &s) {
            TransactionSnapshot row{
                m_texts(s.textAt(1)), s.doubleAt(2),
                m_texts(s.textAt(3)), s.isNull(4) ? std::nullopt : std::optional<QString>(s.textAt(4)),
                s.int64At(5),         m_texts(s.textAt(6)),
                m_texts(s.textAt(7)), s.textAt(8)};
            m_rows.insert(s.int64At(0), std::move(row));
        });
        m_db->customSelect(m_sql.selectInstallments, {}, [this](const Statement &s) {
            m_installments[s.int64At(1)].append(
                InstallmentSnapshot{s.int64At(0), s.int64At(2), s.doubleAt(3), s.int64At(4), m_texts(s.textAt(5)),
                                    s.isNull(6) ? std::nullopt : std::optional<qint64>(s.int64At(6))});
        });
        m_db->customSelect(m_sql.selectPaidTransactions, {},
                           [this](const Statement &s) { m_withPayments.insert(s.int64At(0)); });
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
        m_written |= table;
    }
    // The same for an insert; gives the new row's id.
    qint64 insert(Statement &statement, std::initializer_list<SqlValue> values, DbTable table) {
        write(statement, values, table);
        return m_db->connection().lastInsertRowId();
    }

    void mergeRecord(const RecordPlan &plan, const QDateTime &now, qint64 nowSeconds) {
        const LedgerTransactionDto &record = *plan.record;
        const qint64 dateSeconds = dateTimeToSql(record.transactionDate);
        const auto rowExists = [this](qint64 rowId, const QString &counterparty) {
            const auto row = m_rows.constFind(rowId);
            return row != m_rows.constEnd() && row->counterparty == counterparty;
        };
        std::optional<qint64> rowId = m_identity.rowFor(record.localId, plan.counterparty, rowExists);
        const std::optional<QString> description(record.description);
        QString lineItemsText = plan.lineItemsText;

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
            // Stored dates read back as local time: a date sent in UTC counts as changed.
            const bool sameDate = record.transactionDate.timeSpec() == Qt::LocalTime &&
                                  record.transactionDate.toMSecsSinceEpoch() == row.date * 1000;
            const bool changed = row.type != plan.type || row.status != record.status ||
                                 row.businessType != record.businessType || row.description != description ||
                                 row.counterparty != plan.counterparty || !sameDate || row.amount != plan.amount ||
                                 row.lineItemsJson != lineItemsText;
            if (changed) ++m_changes;
            write(*m_writes.updateTransaction,
                  {plan.type, plan.amount, plan.counterparty, optionalText(description), dateSeconds, record.status,
                   record.businessType, lineItemsText, record.createdByHash, nowSeconds, *rowId},
                  DbTable::LocalTransactions);
        }
        m_rows.insert(*rowId, TransactionSnapshot{plan.type, plan.amount, plan.counterparty, description, dateSeconds,
                                                  record.status, record.businessType, lineItemsText});
        m_identity.assign(*rowId, record.localId, plan.counterparty);

        mergePayments(*rowId, plan.payments, now);
        mergeInstallments(*rowId, plan, nowSeconds);
    }

    // The server's payments replace the local ones. The installment statuses they imply are
    // not written here: every installment left after the merge takes the server's status.
    void mergePayments(qint64 transactionId, const QList<InstallmentPaymentRecord> &payments, const QDateTime &now) {
        const bool hasLocal = m_withPayments.contains(transactionId);
        if (!hasLocal && payments.isEmpty()) return;
        auto &table = m_db->localInstallmentPayments();
        if (hasLocal) {
            table.deleteWhere(table.transactionId.equals(transactionId));
            m_withPayments.remove(transactionId);
        }
        if (payments.isEmpty()) return;
        insertPayments(m_db, transactionId, payments, now);
        m_withPayments.insert(transactionId);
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
            auto &table = m_db->localInstallments();
            deleteByIds(table, table.id, doomed);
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

    // Rows of a counterparty the list names that the server no longer lists are removed
    // with their installments and payments; rows never pushed stay, and so do rows written
    // or pushed after the list was asked for (the list cannot know them yet).
    void purgeAbsentFromServer() {
        QHash<QString, QSet<qint64>> serverIds;
        for (const RecordPlan &plan : std::as_const(m_plans)) serverIds[plan.counterparty].insert(plan.record->localId);

        QList<qint64> doomed;
        for (auto row = m_rows.constBegin(); row != m_rows.constEnd(); ++row) {
            const auto listed = serverIds.constFind(row->counterparty);
            if (listed == serverIds.constEnd() || listed->contains(m_identity.serverLocalIdOf(row.key()))) continue;
            if (m_identity.writtenSince(row.key(), m_listMark)) continue;
            const bool unpushed = (row->status == QLatin1String("pending") || row->status == QLatin1String("queued")) &&
                                  !m_identity.cameFromServer(row.key());
            if (!unpushed) doomed.append(row.key());
        }
        if (doomed.isEmpty()) return;
        auto &payments = m_db->localInstallmentPayments();
        auto &installments = m_db->localInstallments();
        auto &transactions = m_db->localTransactions();
        deleteByIds(payments, payments.transactionId, doomed);
        deleteByIds(installments, installments.transactionId, doomed);
        deleteByIds(transactions, transactions.id, doomed);
        for (qint64 id : std::as_const(doomed)) {
            m_identity.forgetRow(id);
            m_rows.remove(id);
            m_installments.remove(id);
        }
    }

    AppDatabase *m_db;
    LedgerRecordIdentity &m_identity;
    MergeStatements m_sql;
    Writes m_writes;
    SharedTexts m_texts;
    QList<RecordPlan> m_plans;
    QHash<qint64, double> m_revealed;
    quint64 m_listMark = 0;
    QHash<qint64, TransactionSnapshot> m_rows;
    QHash<qint64, QList<InstallmentSnapshot>> m_installments;
    QSet<qint64> m_withPayments;
    DbTables m_written;
    int m_changes = 0;
    std::exception_ptr m_failure;
};

QCoro::Task<void> runMerge(MergeRun *run) {
    run->execute();
    co_return;
}

QCoro::Task<void> runWork(std::function<void()> work) {
    work();
    co_return;
}

// Amounts that older data keeps sealed, for the local installments whose server amount is
// missing; read before the merge's transaction, which waits on nothing but the database.
QCoro::Task<QHash<qint64, double>> revealSealedAmounts(AppDatabase *database, std::shared_ptr<AccountDataCipher> cipher,
                                                       QList<RecordPlan> plans) {
    QHash<qint64, double> revealed;
    if (!cipher) co_return revealed;
    LedgerRecordIdentity &identity = LedgerRecordIdentity::of(database);
    for (const RecordPlan &plan : std::as_const(plans)) {
        if (!hasOwnlessInstallment(plan)) continue;
        const auto rowId = co_await identity.findRow(plan.record->localId, plan.counterparty);
        if (!rowId) continue;
        QSet<qint64> ownless;
        for (const auto &installment : plan.installments)
            if (!(installment.amount > 0)) ownless.insert(installment.number);
        const auto local = co_await database->installmentsDao().getByTransactionId(*rowId);
        for (const auto &row : local)
            if (ownless.contains(row.installmentNumber) && !revealed.contains(row.id)) {
                const double amount = co_await cipher->revealInstAmount(row.id, row.amount);
                revealed.insert(row.id, amount);
            }
    }
    co_return revealed;
}

} // namespace

QCoro::Task<int> pullAndMerge(SharedState shared) {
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

    QList<RecordPlan> plans;
    plans.reserve(list->size());
    for (const auto &record : *list) {
        const QString &counterparty = record.counterpartyFor(sellerSide);
        if (record.localId < 1 || counterparty.isEmpty()) continue;
        plans.append(planFor(record, counterparty));
    }

    AppDatabase *database = shared->database;
    const QHash<qint64, double> revealed = co_await revealSealedAmounts(database, shared->cipher, plans);

    MergeRun run(database, std::move(plans), revealed, list->writeMark);
    std::exception_ptr failure;
    try {
        MergeRun *runPtr = &run;
        std::function<QCoro::Task<void>()> body = [runPtr] { return runMerge(runPtr); };
        auto merge = database->transactionAsync(std::move(body));
        co_await std::move(merge);
    } catch (...) {
        failure = std::current_exception();
    }
    if (run.failure()) std::rethrow_exception(run.failure());
    if (failure) std::rethrow_exception(failure);

    if (sellerSide) co_await CounterpartyLedgerCleanup::pruneAllDebitInstallmentMirrors(database);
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
    std::function<QCoro::Task<void>()> transactionBody = [body] { return runWork(body); };
    auto write = database->transactionAsync(std::move(transactionBody));
    co_await std::move(write);
    co_return changed;
}

} // namespace ledger_sync
