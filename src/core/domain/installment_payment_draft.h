#pragma once

#include "core/domain/transaction_catalogue.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The payment of one installment as a user entered it (recorded by the seller or declared
// by the buyer), before it is sent.
struct InstallmentPaymentDraft {
    PaymentMethod method = PaymentMethod::cardToCard;
    // A code of the bank table (IranianBanks), present only when the user picked a bank.
    std::optional<QString> bankCode;
    // The tracking or reference number, trimmed.
    QString reference;
    // When it was paid, in local time, to the minute.
    QDateTime paidAt;
    // The note, trimmed (empty when none was written).
    std::optional<QString> note;
    // Server file ids of the uploaded receipt images, in upload order.
    QList<qint64> attachmentIds;

    bool operator==(const InstallmentPaymentDraft &) const = default;
};
