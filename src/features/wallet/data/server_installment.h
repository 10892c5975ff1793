#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

// One row of the wallet's installment schedules as the server gives it. A row built from
// a ledger installment carries id 0: no wallet schedule stands behind it.
struct ServerInstallment {
    qint64 id = 0;
    QString sellerHash;
    QString buyerHash;
    int installmentNumber = 1;
    qint64 amountRials = 0; // the Toman amount is amountRials / 10
    QDateTime dueDate;
    QString status = QStringLiteral("pending"); // the server's text, unchanged
    qint64 localTransactionId = 0;              // 0 when the server has none
    bool transactionIsCredit = true;

    // Absent or null keys take the defaults above (a due date that is absent or does not
    // parse reads as now). A missing or non-numeric "id", or a value of another kind under
    // a known key, throws TypeError. Numbers are truncated toward zero.
    static ServerInstallment fromJson(const QJsonObject &json);

    bool operator==(const ServerInstallment &) const = default;
};

inline size_t qHash(const ServerInstallment &row, size_t seed = 0) noexcept {
    return qHashMulti(seed, row.id, row.sellerHash, row.buyerHash, row.installmentNumber, row.amountRials,
                      row.dueDate.toMSecsSinceEpoch(), row.status, row.localTransactionId, row.transactionIsCredit);
}
