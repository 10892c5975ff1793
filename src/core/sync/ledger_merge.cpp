// The pull and merge of LedgerSyncService: the server's ledger list made into local
// transactions, installments and payments.

#include "core/async/clock.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/files/attachment_file_ids.h"
#include "core/ledger/counterparty_ledger_cleanup.h"
#include "core/sync/ledger_record_identity.h"
#include "core/sync/ledger_sync_internal.h"

#include <QHash>
#include <QSet>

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
        plan.installments.append({1, record.amountRials / 10.0, record.transactionDate, toWire(InstallmentStatus::pending)});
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

// Equal as stored: the same instant and both marked UTC or both not.
bool sameDate(const QDateTime &a, const QDateTime &b) {
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() && (a.timeSpec() == Qt::LocalTime) == (b.timeSpec() == Qt::LocalTime);
}

// A date as the database gives it back.
QDateTime asStored(const QDateTime &value) { return dateTimeFromSql(dateTimeToSql(value)); }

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
            toWire(payment.paymentMethod), payment.trackingNumber, payment.note, payment.recordedByRole,
            payment.id, std::optional<qint64>(), encodeAttachmentFileIds(payment.attachmentFileIds)));
}

// The merge of a whole list inside one database transaction, over a snapshot of the
// ledger tables read at its start and kept up to date as it writes.
class MergeRun {
public:
    MergeRun(AppDatabase *database, QList<RecordPlan> plans, QHash<qint64, double> revealed)
        : m_db(database), m_identity(LedgerRecordIdentity::of(database)), m_plans(std::move(plans)),
          m_revealed(std::move(revealed)) {}

    int changes() const { return m_changes; }
    std::exception_ptr failure() const { return m_failure; }

    // Merges every record and then removes the rows the server no longer lists. A
    // database failure ends the run; what was merged before it stays.
    void execute() {
        try {
            readSnapshot();
            for (const RecordPlan &plan : std::as_const(m_plans)) mergeRecord(plan);
            purgeAbsentFromServer();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

private:
    void readSnapshot() {
        auto &transactions = m_db->localTransactions();
        transactions.selectEach({}, {}, [this](LocalTransaction &&row) { m_rows.insert(row.id, std::move(row)); });
        auto &installments = m_db->localInstallments();
        installments.selectEach({}, {installments.transactionId.asc(), installments.installmentNumber.asc(), installments.id.asc()},
                                [this](LocalInstallment &&row) { m_installments[row.transactionId].append(std::move(row)); });
        auto &payments = m_db->localInstallmentPayments();
        payments.selectEach({}, {}, [this](LocalInstallmentPayment &&row) { m_withPayments.insert(row.transactionId); });
    }

    void mergeRecord(const RecordPlan &plan) {
        const LedgerTransactionDto &record = *plan.record;
        const QDateTime now = Clock::instance().now();
        const auto rowExists = [this](qint64 rowId, const QString &counterparty) {
            const auto row = m_rows.constFind(rowId);
            return row != m_rows.constEnd() && row->counterpartyHash == counterparty;
        };
        std::optional<qint64> rowId = m_identity.rowFor(record.localId, plan.counterparty, rowExists);
        const std::optional<QString> description(record.description);
        auto &transactions = m_db->localTransactions();

        if (!rowId) {
            auto values = LocalTransactionsCompanion::insert(plan.type, plan.amount, plan.counterparty, record.transactionDate,
                                                             now, now, description, record.status, record.businessType,
                                                             plan.lineItemsText, record.createdByHash);
            qint64 id = 0;
            if (m_rows.contains(record.localId)) {
                id = transactions.insert(values); // the local id is taken: the database picks one
            } else {
                values.id = record.localId;
                try {
                    id = transactions.insert(values);
                } catch (const DatabaseError &) {
                    values.id = Value<qint64>();
                    id = transactions.insert(values);
                }
            }
            ++m_changes;
            m_rows.insert(id, LocalTransaction{id, plan.type, plan.amount, plan.counterparty, description,
                                               asStored(record.transactionDate), record.status, record.businessType,
                                               plan.lineItemsText, record.createdByHash, asStored(now), asStored(now)});
            rowId = id;
        } else {
            LocalTransaction &row = m_rows[*rowId];
            QString lineItemsText = plan.lineItemsText;
            if (record.lineItems.isEmpty() && !row.lineItemsJson.isEmpty() && row.lineItemsJson != QLatin1String("[]"))
                lineItemsText = row.lineItemsJson;
            const bool changed = row.type != plan.type || row.status != record.status ||
                                 row.businessType != record.businessType || row.description != description ||
                                 row.counterpartyHash != plan.counterparty ||
                                 !sameDate(row.transactionDate, record.transactionDate) || row.amount != plan.amount ||
                                 row.lineItemsJson != lineItemsText;
            if (changed) ++m_changes;
            LocalTransactionsCompanion values;
            values.type = plan.type;
            values.amount = plan.amount;
            values.counterpartyHash = plan.counterparty;
            values.description = description;
            values.transactionDate = record.transactionDate;
            values.status = record.status;
            values.businessType = record.businessType;
            values.lineItemsJson = lineItemsText;
            values.createdByHash = record.createdByHash;
            values.updatedAt = now;
            transactions.update(values, transactions.id.equals(*rowId));
            row = LocalTransaction{*rowId, plan.type, plan.amount, plan.counterparty, description,
                                   asStored(record.transactionDate), record.status, record.businessType, lineItemsText,
                                   record.createdByHash, row.createdAt, asStored(now)};
        }
        m_identity.assign(*rowId, record.localId, plan.counterparty);

        mergePayments(*rowId, plan.payments, now);
        mergeInstallments(*rowId, plan, now);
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

    double revealedAmount(const LocalInstallment &installment) const {
        const auto revealed = m_revealed.constFind(installment.id);
        return revealed != m_revealed.constEnd() && *revealed > 0 ? *revealed : installment.amount;
    }

    void mergeInstallments(qint64 transactionId, const RecordPlan &plan, const QDateTime &now) {
        auto &table = m_db->localInstallments();
        const QList<LocalInstallment> local = m_installments.take(transactionId); // by number, then id

        QSet<qint64> planNumbers;
        for (const auto &installment : plan.installments) planNumbers.insert(installment.number);

        // One row per number (the lowest id); rows of numbers the server does not list go.
        QHash<qint64, LocalInstallment> byNumber;
        QList<qint64> doomed;
        for (const auto &row : local) {
            if (byNumber.contains(row.installmentNumber) || !planNumbers.contains(row.installmentNumber))
                doomed.append(row.id);
            else
                byNumber.insert(row.installmentNumber, row);
        }
        deleteByIds(table, table.id, doomed);

        const qsizetype count = plan.installments.size();
        const double share = plan.amount > 0 ? plan.amount / count : 0;
        QList<LocalInstallment> kept;
        QSet<qint64> inserted;
        for (const auto &wanted : plan.installments) {
            const auto existing = byNumber.find(wanted.number);
            const bool found = existing != byNumber.end();
            double amount = wanted.amount;
            if (!(amount > 0) && found) amount = revealedAmount(*existing);
            if (!(amount > 0) && plan.amount > 0) amount = count == 1 ? plan.amount : share;
            const bool paid = wanted.status == QLatin1String("paid");

            if (!found) {
                // A number the record repeats keeps its first entry, as the lowest id stays.
                if (inserted.contains(wanted.number)) continue;
                const std::optional<QDateTime> paidAt = paid ? std::optional<QDateTime>(now) : std::nullopt;
                const qint64 id = table.insert(LocalInstallmentsCompanion::insert(transactionId, wanted.number, amount,
                                                                                  wanted.dueDate, wanted.status, paidAt));
                inserted.insert(wanted.number);
                kept.append(LocalInstallment{id, transactionId, wanted.number, amount, asStored(wanted.dueDate), wanted.status,
                                             paidAt ? std::optional<QDateTime>(asStored(*paidAt)) : std::nullopt});
                continue;
            }

            LocalInstallment &row = *existing;
            const double newAmount = amount > 0 ? amount : row.amount;
            const std::optional<QDateTime> newPaidAt =
                paid ? std::optional<QDateTime>(row.paidAt.value_or(asStored(now))) : row.paidAt;
            if (row.amount == newAmount && dateTimeToSql(row.dueDate) == dateTimeToSql(wanted.dueDate) &&
                row.status == wanted.status && row.paidAt == newPaidAt)
                continue; // already as the server has it
            LocalInstallmentsCompanion values;
            if (amount > 0) values.amount = amount;
            values.dueDate = wanted.dueDate;
            values.status = wanted.status;
            if (paid) values.paidAt = newPaidAt;
            table.update(values, table.id.equals(row.id));
            row.amount = newAmount;
            row.dueDate = asStored(wanted.dueDate);
            row.status = wanted.status;
            row.paidAt = newPaidAt;
        }
        for (const auto &row : std::as_const(byNumber)) kept.append(row);
        std::sort(kept.begin(), kept.end(), [](const LocalInstallment &a, const LocalInstallment &b) {
            return a.installmentNumber != b.installmentNumber ? a.installmentNumber < b.installmentNumber : a.id < b.id;
        });
        if (!kept.isEmpty()) m_installments.insert(transactionId, kept);
    }

    // Rows of a counterparty the list names that the server no longer lists are removed
    // with their installments and payments; rows never pushed stay.
    void purgeAbsentFromServer() {
        QHash<QString, QSet<qint64>> serverIds;
        for (const RecordPlan &plan : std::as_const(m_plans)) serverIds[plan.counterparty].insert(plan.record->localId);

        QList<qint64> doomed;
        for (const LocalTransaction &row : std::as_const(m_rows)) {
            const auto listed = serverIds.constFind(row.counterpartyHash);
            if (listed == serverIds.constEnd() || listed->contains(m_identity.serverLocalIdOf(row.id))) continue;
            const bool unpushed = (row.status == QLatin1String("pending") || row.status == QLatin1String("queued")) &&
                                  !m_identity.cameFromServer(row.id);
            if (!unpushed) doomed.append(row.id);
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
    QList<RecordPlan> m_plans;
    QHash<qint64, double> m_revealed;
    QHash<qint64, LocalTransaction> m_rows;
    QHash<qint64, QList<LocalInstallment>> m_installments;
    QSet<qint64> m_withPayments;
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

    MergeRun run(database, std::move(plans), revealed);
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
    for (const QJsonObject &payment : std::as_const(payments)) records.append(InstallmentPaymentRecord::fromJson(payment));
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
