#pragma once

#include "core/domain/ledger_models.h"
#include "core/utils/ordered_json.h"
#include "features/wallet/data/server_installment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class HttpClient;

// The due rows of the wallet's schedules, one page, with the server's count of them all.
struct DutyInstallmentsPage {
    QList<ServerInstallment> items;
    int total = 0;
};

// The REST client of the wallet's installment schedules: the wallet's copy of each credit
// transaction's installments, which buyers declare as paid and sellers confirm or reject.
// It keeps no state and catches nothing: every failure reaches the caller as the shared
// client raised it. A list whose "items" holds anything but readable schedule objects fails
// as a whole; a missing or null "items" is an empty list.
class InstallmentsApi {
public:
    explicit InstallmentsApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // GET .../duty with "offset" and "limit"; total defaults to the number of rows.
    QCoro::Task<DutyInstallmentsPage> listDutyInstallments(int limit, int offset);
    // Every schedule row of the signed-in buyer (at most 100).
    QCoro::Task<QList<ServerInstallment>> listForBuyer();
    QCoro::Task<QList<ServerInstallment>> listForBuyerTransaction(qint64 localTransactionId, QString sellerHash);
    QCoro::Task<QList<ServerInstallment>> listForSeller(QString buyerHash, qint64 localTransactionId);
    // Creates the schedules of one transaction; `installments` are objects as the caller
    // builds them ("number", "amount_rials", "due_date").
    QCoro::Task<void> createSchedules(QString buyerHash, QList<OrderedJson> installments, qint64 localTransactionId,
                                      bool transactionIsCredit);
    QCoro::Task<void> declarePayment(qint64 id);
    QCoro::Task<void> confirmPayment(qint64 id);
    QCoro::Task<void> rejectPayment(qint64 id);

    // The schedule objects of a transaction's installments: number, the Toman amount in
    // rials (halves away from zero) and the due instant in UTC with milliseconds.
    static QList<OrderedJson> scheduleMaps(const QList<Installment> &installments);

private:
    QCoro::Task<void> post(QString path, QByteArray body);

    std::shared_ptr<HttpClient> m_dio;
};
