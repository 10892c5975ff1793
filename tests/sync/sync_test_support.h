#pragma once

// A stand-in ledger server and a ledger sync service over a fresh account database.

#include "core/database/app_database.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/dio_client.h"
#include "core/relations/user_relations_api.h"
#include "core/sync/ledger_merge_slices.h"
#include "core/sync/ledger_sync_service.h"
#include "support/await_task.h"
#include "support/manual_clock.h"
#include "support/stand_in_server.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <memory>

namespace synctest {

inline const QString kLedgerPath = QStringLiteral("/api/v1/sync/ledger/transactions");

inline QJsonObject installment(int number, qint64 rials, const QString &due, const QString &status = {}) {
    QJsonObject json{{QStringLiteral("number"), number},
                     {QStringLiteral("amount_rials"), double(rials)},
                     {QStringLiteral("due_date"), due}};
    if (!status.isEmpty()) json.insert(QStringLiteral("status"), status);
    return json;
}

// A server record sold by "S" (the signed-in seller unless a test says otherwise).
inline QJsonObject record(qint64 localId, const QString &buyer, qint64 rials, QJsonArray installments = {},
                          const QString &date = QStringLiteral("2024-03-05T10:00:00")) {
    QJsonObject json{{QStringLiteral("local_id"), double(localId)},
                     {QStringLiteral("seller_hash"), QStringLiteral("S")},
                     {QStringLiteral("buyer_hash"), buyer},
                     {QStringLiteral("type"), QStringLiteral("credit")},
                     {QStringLiteral("amount_rials"), double(rials)},
                     {QStringLiteral("transaction_date"), date},
                     {QStringLiteral("status"), QStringLiteral("synced")}};
    if (!installments.isEmpty()) json.insert(QStringLiteral("installments"), installments);
    return json;
}

inline QJsonObject lineItem(int quantity, qint64 unitPriceRials) {
    return QJsonObject{{QStringLiteral("title"), QStringLiteral("کالا")},
                       {QStringLiteral("quantity"), quantity},
                       {QStringLiteral("unit_price_rials"), double(unitPriceRials)}};
}

inline QJsonObject payment(qint64 id, int number, qint64 rials) {
    return QJsonObject{{QStringLiteral("id"), double(id)},
                       {QStringLiteral("installment_number"), number},
                       {QStringLiteral("amount_rials"), double(rials)},
                       {QStringLiteral("payment_method"), QStringLiteral("cash")},
                       {QStringLiteral("tracking_number"), QStringLiteral("TR-%1").arg(id)},
                       {QStringLiteral("paid_at"), QStringLiteral("2024-03-10T09:00:00")}};
}

inline QCoro::Task<std::optional<QString>> valueOf(std::shared_ptr<std::optional<QString>> value) {
    co_return std::optional<QString>(*value); // a copy: QCoro moves from a co_returned lvalue
}

// The code of the StateError a task throws, or an empty text.
template<typename T>
QString stateErrorOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const StateError &e) {
        return e.code();
    }
    return {};
}

// A stand-in server and a plain HTTP client on it.
struct StandInClient {
    StandInServer server;
    std::shared_ptr<HttpClient> client;

    StandInClient() {
        if (!server.listen()) qFatal("the stand-in server did not start");
        client = std::make_shared<HttpClient>(DioClient::baseOptions(server.baseUrl().toString()));
    }

    // Ends the calls and ledger pulls a test left on their way while the fixture's objects
    // still live: one still waiting would otherwise resume in a later test, against what
    // this one freed (a pull in its slices holds the fixture's database). The most derived
    // fixture calls it first thing in its destructor.
    //
    // Work that ends one call can pass through the event loop or a worker thread before it
    // makes the next (a queued signal, a database read), so the fixture counts as settled
    // only once nothing has been in flight over a few quiet turns of the loop.
    void settleCalls() {
        server.close();
        const auto idle = [this] {
            return client->callsInFlight() == 0 && ledger_sync::pullsInFlight() == 0 &&
                   QThreadPool::globalInstance()->activeThreadCount() == 0;
        };
        QDeadlineTimer deadline(10000);
        for (int quietTurns = 0; quietTurns < 3 && !deadline.hasExpired();) {
            processEventsUntil(idle);
            processEventsFor(5);
            quietTurns = idle() ? quietTurns + 1 : 0;
        }
    }
};

// The service of a signed-in seller "S" (role and hash can be changed by the test) over a
// stand-in server that serves `ledger` as the ledger list and single transactions.
struct LedgerFixture : StandInClient {
    ManualClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
    AppDatabase db{AppDatabase::openConnection()};
    std::shared_ptr<std::optional<QString>> userHash = std::make_shared<std::optional<QString>>(QStringLiteral("S"));
    std::shared_ptr<std::optional<QString>> role = std::make_shared<std::optional<QString>>(QStringLiteral("seller"));
    QJsonArray ledger;
    QJsonArray relations;
    std::unique_ptr<LedgerSyncService> service;

    ~LedgerFixture() { settleCalls(); }

    explicit LedgerFixture(bool withRelations = false) {
        UserRelationsApi::invalidateAllCache();
        server.on("GET", kLedgerPath, [this](const RecordedRequest &) {
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), ledger}});
        });
        server.on("GET", kLedgerPath + QStringLiteral("/*"), [this](const RecordedRequest &r) {
            const qint64 id = r.path.section(QLatin1Char('/'), -1).toLongLong();
            const QString counterparty =
                r.query.queryItemValue(QStringLiteral("counterparty_hash"), QUrl::FullyDecoded);
            for (const QJsonValue &v : std::as_const(ledger)) {
                const QJsonObject o = v.toObject();
                if (qint64(o.value(QStringLiteral("local_id")).toDouble()) == id &&
                    (o.value(QStringLiteral("buyer_hash")).toString() == counterparty ||
                     o.value(QStringLiteral("seller_hash")).toString() == counterparty))
                    return ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), o}});
            }
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), QJsonValue::Null}});
        });
        server.on("GET", "/api/v1/users/me/relations", [this](const RecordedRequest &) {
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), relations}, {QStringLiteral("total"), relations.size()}});
        });
        m_withRelations = withRelations;
        makeService(AccountWork::ofActive());
    }

    // (Re)builds the service for that account (the one active when the fixture was made, by
    // default: the single session's while no account store is open).
    void makeService(const AccountWork &owner) {
        auto hash = userHash;
        auto roleValue = role;
        service = std::make_unique<LedgerSyncService>(
            owner, nullptr, &db, client, m_withRelations ? std::make_shared<UserRelationsApi>(client) : nullptr,
            [hash] { return valueOf(hash); }, [roleValue] { return valueOf(roleValue); });
    }
    bool m_withRelations = false;

    int pull() { return awaitTask(service->pullAndMerge()); }
    // Past the forced-read window, so the next read fetches again.
    void later() { clock.advance(std::chrono::seconds(10)); }
    int ledgerRequests() const { return server.countOf(kLedgerPath, "GET"); }

    QList<LocalTransaction> transactions() {
        auto &t = db.localTransactions();
        return t.select({}, {t.id.asc()});
    }
    std::optional<LocalTransaction> transaction(qint64 id) { return awaitTask(db.transactionsDao().getById(id)); }
    QList<LocalInstallment> installmentsOf(qint64 id) { return awaitTask(db.installmentsDao().getByTransactionId(id)); }
    QList<LocalInstallmentPayment> paymentsOf(qint64 id) {
        return awaitTask(db.installmentPaymentsDao().getByTransaction(id));
    }
    // A local row as the app itself writes it (not from the server).
    qint64 addLocal(const QString &counterparty, const QString &status, std::optional<qint64> id = std::nullopt) {
        const QDateTime now = clock.now();
        auto values = LocalTransactionsCompanion::insert(QStringLiteral("credit"), 1000, counterparty, now, now, now);
        values.status = status;
        if (id) values.id = *id;
        const qint64 rowId = db.localTransactions().insert(values);
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(rowId, 1, 1000, now));
        db.localInstallmentPayments().insert(LocalInstallmentPaymentsCompanion::insert(rowId, 1, 1000, now, now));
        return rowId;
    }
    // Every row of the three ledger tables as text, to show that nothing changed.
    QString dump() {
        QString out;
        for (const auto &r : db.localTransactions().select()) out += r.toString() + QLatin1Char('\n');
        for (const auto &r : db.localInstallments().select()) out += r.toString() + QLatin1Char('\n');
        for (const auto &r : db.localInstallmentPayments().select()) out += r.toString() + QLatin1Char('\n');
        return out;
    }
};

} // namespace synctest
