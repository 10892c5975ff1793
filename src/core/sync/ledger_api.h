#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// The server ledger's records as pulled. Amounts are integer rials, as on the wire.

// One installment entry of a server transaction.
struct LedgerInstallmentDto {
    int number = 1;
    qint64 amountRials = 0;
    QDateTime dueDate;
    QString status = QStringLiteral("pending");

    LedgerInstallmentDto() = default;
    LedgerInstallmentDto(int number, qint64 amountRials, QDateTime dueDate, QString status)
        : number(number), amountRials(amountRials), dueDate(std::move(dueDate)), status(std::move(status)) {}
};

// One transaction of the server's ledger.
struct LedgerTransactionDto {
    qint64 localId = 0;
    QString sellerHash;
    QString buyerHash;
    QString type = QStringLiteral("debit");
    QString businessType = QStringLiteral("goods");
    QList<QJsonObject> lineItems;
    qint64 amountRials = 0;
    QString description;
    QDateTime transactionDate;
    QString status = QStringLiteral("pending");
    QList<LedgerInstallmentDto> installments;
    QList<QJsonObject> payments;
    QString createdByHash;
};
