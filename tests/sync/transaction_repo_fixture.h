/*
 * Scripts a server whose POST handlers edit two in-memory stores: the inherited `ledger` array and
 * the `wallet` list. The base fixture's GET handlers read the same `ledger`, so a pushed sale, a
 * deletion step or a recorded payment shows up in the next pull. The two stores are not linked: a
 * ledger handler leaves `wallet` alone and a schedule handler leaves `ledger` alone, so a change
 * to both takes a request to each. The constructor installs the connectivity and container
 * globals, registers the handlers, then takes over the base's service and builds the repository on
 * it. The destructor settles running work before it clears those globals.
 */
#pragma once

// A ledger server that keeps what is pushed and follows the deletion steps and the
// installment payments, beside a wallet of installment schedules; and the transaction
// repository of the signed-in seller "S" on them.

#include "support/fake_connectivity.h"
#include "sync_test_support.h"

#include "core/connectivity/connectivity_service.h"
#include "core/network/network_error.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "features/seller/data/datasources/local_ds.h"
#include "features/seller/data/datasources/remote_ds.h"
#include "features/seller/data/repositories/product_repo.h"
#include "features/seller/data/repositories/transaction_repo_impl.h"
#include "features/wallet/data/installments_api.h"

namespace synctest {

inline const QString kSchedulesPath = QStringLiteral("/api/v1/wallet/installment-schedules");
inline const QString kMetadataPath = QStringLiteral("/api/v1/sync/metadata");
// The installment paths sit beside the transactions path, not below it, so the wildcard handler on
// kLedgerPath does not take their requests.
inline const QString kPaymentPath = QStringLiteral("/api/v1/sync/ledger/installments/payment");
inline const QString kConfirmPath = QStringLiteral("/api/v1/sync/ledger/installments/confirm");
inline const QString kRejectPath = QStringLiteral("/api/v1/sync/ledger/installments/reject");

// Handlers read `ledger`, `wallet` and recordedPaymentStatus when a request arrives, so a test may
// seed or change them at any time after construction.
struct RepoFixture : LedgerFixture {
    FakeConnectivity connectivity;
    ProviderContainer container;
    std::shared_ptr<LedgerSyncService> ledgerService;
    // Shared as the application shares it: work a test leaves running keeps it alive.
    std::shared_ptr<TransactionRepositoryImpl> repo;
    // The wallet's schedule rows; "declared_by" names who declared a row.
    QList<QJsonObject> wallet;
    // Starts at 1, so the 0 that toLongLong() gives for an unreadable id in a path matches no row
    // made by addSchedule().
    qint64 nextScheduleId = 1;
    qint64 nextPaymentId = 70;
    // The ledger status of an installment once a payment is recorded on it.
    QString recordedPaymentStatus = QStringLiteral("declared");

    explicit RepoFixture(bool withRelations = false) : LedgerFixture(withRelations) {
        // Both globals now point at members of this object, so only one fixture can be live at a
        // time: a second would replace the pointers, and whichever is destroyed first would null
        // them for the other.
        ConnectivityService::setInstance(&connectivity);
        AppContainer::instance().container = &container;
        server.on("POST", kLedgerPath, [this](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            pushed.insert(QStringLiteral("seller_hash"), QStringLiteral("S"));
            // Turns the pushed form into the listed form: take() removes counterparty_hash and its
            // value becomes buyer_hash, the key that recordAt() and the base's single-transaction
            // handler match on.
            pushed.insert(QStringLiteral("buyer_hash"), pushed.take(QStringLiteral("counterparty_hash")));
            // Nothing looks for an earlier copy: pushing local_id 5 twice for one buyer leaves two
            // records, and lookups then find the first.
            ledger.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
        server.on("POST", kLedgerPath + QStringLiteral("/*"), [this](const RecordedRequest &r) {
            // Counts path sections from the end: in ".../transactions/42/approve-deletion",
            // section -2 is the id 42 and section -1 is the step.
            const qint64 id = r.path.section(QLatin1Char('/'), -2, -2).toLongLong();
            const QString step = r.path.section(QLatin1Char('/'), -1);
            const qsizetype at =
                recordAt(id, r.json().toObject().value(QStringLiteral("counterparty_hash")).toString());
            if (at < 0) return notFound();
            QJsonObject o = ledger.at(at).toObject();
            if (step == QLatin1String("approve-deletion")) {
                // Approval drops the record whatever its status was. The list no longer holds it,
                // and a single read answers with a null transaction unless another record matches.
                ledger.removeAt(at);
                return ScriptedResponse::json(QJsonObject{});
            }
            // Any step other than approval or request-deletion puts the record back to synced.
            o.insert(QStringLiteral("status"), step == QLatin1String("request-deletion")
                                                   ? QStringLiteral("deletion_requested")
                                                   : QStringLiteral("synced"));
            // QJsonArray hands out values, so `o` is a copy and the change reaches the ledger only
            // through replace().
            ledger.replace(at, o);
            return ScriptedResponse::json(QJsonObject{});
        });
        server.on("POST", kPaymentPath, [this](const RecordedRequest &r) {
            const QJsonObject body = r.json().toObject();
            const qsizetype at = recordAt(body.value(QStringLiteral("local_id")).toInteger(),
                                          body.value(QStringLiteral("counterparty_hash")).toString());
            if (at < 0) return notFound();
            const int number = body.value(QStringLiteral("installment_number")).toInt();
            // The stored payment differs from the request: it gets the next id (70, then 71) and a
            // prefixed tracking number, so "TR-5" comes back as "SRV-TR-5". A test can thus tell a
            // row taken from the server's answer from one kept as sent.
            QJsonObject payment{{QStringLiteral("id"), double(nextPaymentId++)},
                                {QStringLiteral("installment_number"), number},
                                {QStringLiteral("amount_rials"), body.value(QStringLiteral("amount_rials"))},
                                {QStringLiteral("payment_method"), body.value(QStringLiteral("payment_method"))},
                                {QStringLiteral("tracking_number"),
                                 QStringLiteral("SRV-") + body.value(QStringLiteral("tracking_number")).toString()},
                                {QStringLiteral("paid_at"), body.value(QStringLiteral("paid_at"))},
                                {QStringLiteral("recorded_by_role"), QStringLiteral("seller")}};
            QJsonObject record = ledger.at(at).toObject();
            // A record without payments yields an empty array here, so the first payment creates
            // the list.
            QJsonArray payments = record.value(QStringLiteral("payments")).toArray();
            payments.append(payment);
            record.insert(QStringLiteral("payments"), payments);
            // An installment number the record lacks changes no status, yet the payment is still
            // kept and answered.
            record = withInstallmentStatus(record, number, recordedPaymentStatus);
            ledger.replace(at, record);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("payment"), payment}});
        });
        for (const QString &path : {kConfirmPath, kRejectPath}) {
            // Captured by value below, because the handler runs long after this loop variable is
            // gone.
            const bool confirm = path == kConfirmPath;
            server.on("POST", path, [this, confirm](const RecordedRequest &r) {
                const QJsonObject body = r.json().toObject();
                const qsizetype at = recordAt(body.value(QStringLiteral("local_id")).toInteger(),
                                              body.value(QStringLiteral("counterparty_hash")).toString());
                if (at < 0) return notFound();
                // Only the installment's status moves; a rejected payment stays in the record's
                // payments list. Unlike the wallet's answers, this does not require the
                // installment to be declared first.
                ledger.replace(
                    at, withInstallmentStatus(ledger.at(at).toObject(),
                                              body.value(QStringLiteral("installment_number")).toInt(),
                                              confirm ? QStringLiteral("confirmed") : QStringLiteral("pending")));
                return ScriptedResponse::json(QJsonObject{});
            });
        }
        server.on("POST", kMetadataPath, ScriptedResponse::json(QJsonObject{}));
        server.on("GET", kSchedulesPath, [this](const RecordedRequest &r) {
            QJsonArray items;
            for (const QJsonObject &row : std::as_const(wallet)) {
                bool keep = true;
                // An absent or empty filter lets all rows through, and given filters combine:
                // buyer_hash=B with local_transaction_id=7 keeps only rows that match both.
                for (const char *key : {"buyer_hash", "seller_hash"}) {
                    const QString wanted = r.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
                    if (!wanted.isEmpty() && row.value(QLatin1String(key)).toString() != wanted) keep = false;
                }
                const QString localId = r.query.queryItemValue(QStringLiteral("local_transaction_id"));
                if (!localId.isEmpty() &&
                    row.value(QStringLiteral("local_transaction_id")).toInteger() != localId.toLongLong())
                    keep = false;
                if (keep) items.append(row);
            }
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items}});
        });
        server.on("POST", kSchedulesPath, [this](const RecordedRequest &r) {
            const QJsonObject body = r.json().toObject();
            // Only the buyer, the local id and the installment numbers are taken from the body;
            // addSchedule() fills in a fixed amount and due date.
            for (const QJsonValue &v : body.value(QStringLiteral("installments")).toArray())
                addSchedule(body.value(QStringLiteral("buyer_hash")).toString(),
                            body.value(QStringLiteral("local_transaction_id")).toInteger(),
                            v.toObject().value(QStringLiteral("number")).toInt(), QStringLiteral("pending"));
            return ScriptedResponse::json(QJsonObject{}, 201);
        });
        // Declared by anyone; answered only while declared. The wallet mirrors the ledger,
        // which alone holds who may answer a payment.
        server.on("POST", kSchedulesPath + QStringLiteral("/*"), [this](const RecordedRequest &r) {
            // This id is the schedule row's own, given by addSchedule(), not the local transaction
            // id.
            const qint64 id = r.path.section(QLatin1Char('/'), -2, -2).toLongLong();
            const QString action = r.path.section(QLatin1Char('/'), -1);
            // Iterates by reference so that the inserts below change the stored row itself.
            for (QJsonObject &row : wallet) {
                if (row.value(QStringLiteral("id")).toInteger() != id) continue;
                const bool declared = row.value(QStringLiteral("status")).toString() == QLatin1String("declared");
                if (action == QLatin1String("declare")) {
                    // A pending or confirmed row can be declared, but a second declaration in a
                    // row gets 409.
                    if (declared) return conflict();
                    row.insert(QStringLiteral("status"), QStringLiteral("declared"));
                    row.insert(QStringLiteral("declared_by"), QStringLiteral("S"));
                    return ScriptedResponse::json(row);
                }
                // An answer ends the declared state, so repeating it gets 409 until the row is
                // declared again. Any action but "confirm" counts as a rejection and returns the
                // row to pending; declared_by keeps its value.
                if (!declared) return conflict();
                row.insert(QStringLiteral("status"), action == QLatin1String("confirm") ? QStringLiteral("confirmed")
                                                                                        : QStringLiteral("pending"));
                return ScriptedResponse::json(row);
            }
            return notFound();
        });
        // Leaves the base's `service` empty, so pull() must not be called unless makeService() has
        // built another. That new one would not reach the repository, which keeps this instance.
        ledgerService = std::shared_ptr<LedgerSyncService>(std::move(service));
        repo = std::make_shared<TransactionRepositoryImpl>(
            std::make_shared<SellerLocalDataSource>(&db, nullptr), std::make_shared<SellerRemoteDataSource>(client),
            std::make_shared<InstallmentsApi>(client), ledgerService, std::make_shared<ProductRepository>(&db),
            withRelations ? std::make_shared<UserRelationsApi>(client) : nullptr);
    }
    // Settling comes first because work still running may use the globals and members. The base
    // destructor settles too, but by then `repo`, `container` and `wallet` are already destroyed.
    ~RepoFixture() {
        settleCalls();
        AppContainer::instance().container = nullptr;
        ConnectivityService::setInstance(nullptr);
    }

    static ScriptedResponse notFound() {
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("not found")}}, 404);
    }
    static ScriptedResponse conflict() {
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("not awaiting approval")}},
                                      409);
    }
    // Finds the first record where both the local id and either party match, so equal local ids
    // with different buyers stay apart. The index holds only until `ledger` is next changed; -1
    // means no match, which callers turn into a 404 before indexing.
    qsizetype recordAt(qint64 localId, const QString &counterparty) const {
        for (qsizetype i = 0; i < ledger.size(); ++i) {
            const QJsonObject o = ledger.at(i).toObject();
            // The counterparty is the buyer for the seller, the seller for the buyer.
            if (o.value(QStringLiteral("local_id")).toInteger() == localId &&
                (o.value(QStringLiteral("buyer_hash")).toString() == counterparty ||
                 o.value(QStringLiteral("seller_hash")).toString() == counterparty))
                return i;
        }
        return -1;
    }
    // Works on its own copy, so the caller must store the result. All entries with that number are
    // changed, and a record without installments comes back with an empty array.
    static QJsonObject withInstallmentStatus(QJsonObject record, int number, const QString &status) {
        QJsonArray installments = record.value(QStringLiteral("installments")).toArray();
        for (qsizetype i = 0; i < installments.size(); ++i) {
            QJsonObject entry = installments.at(i).toObject();
            if (entry.value(QStringLiteral("number")).toInt() != number) continue;
            entry.insert(QStringLiteral("status"), status);
            installments.replace(i, entry);
        }
        record.insert(QStringLiteral("installments"), installments);
        return record;
    }
    // Used by the schedule handler and open to tests, which can seed a row in any state, such as
    // one declared by the buyer. Returns the id needed in the path of a declare or answer request.
    qint64 addSchedule(const QString &buyer, qint64 localId, int number, const QString &status,
                       const QString &declaredBy = {}) {
        const qint64 id = nextScheduleId++;
        wallet.append(QJsonObject{{QStringLiteral("id"), double(id)},
                                  {QStringLiteral("seller_hash"), QStringLiteral("S")},
                                  {QStringLiteral("buyer_hash"), buyer},
                                  {QStringLiteral("installment_number"), number},
                                  {QStringLiteral("amount_rials"), 10000},
                                  {QStringLiteral("due_date"), QStringLiteral("2024-04-05T06:30:00Z")},
                                  {QStringLiteral("status"), status},
                                  {QStringLiteral("local_transaction_id"), double(localId)},
                                  {QStringLiteral("declared_by"), declaredBy}});
        return id;
    }

    // Method and path of each request, in order.
    QStringList trail() const {
        QStringList out;
        for (const RecordedRequest &r : server.requests())
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        return out;
    }
    QStringList posts() const {
        QStringList out;
        for (const RecordedRequest &r : server.requests())
            if (r.method == "POST") out << r.path;
        return out;
    }
    // At least one POST to the path must have been made, as last() is not valid on an empty list.
    QJsonObject lastBodyTo(const QString &path) const {
        return server.requestsTo(path, "POST").last().json().toObject();
    }
};

} // namespace synctest
