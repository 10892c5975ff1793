#pragma once

#include "core/domain/transaction_catalogue.h"
#include "core/exceptions/app_exceptions.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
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
    // An earlier sending of this payment lost its answer and the server's copy still does not
    // show it: the user was asked, named the risk of paying twice, and chose to send it again.
    bool sendAgainConfirmed = false;

    bool operator==(const InstallmentPaymentDraft &) const = default;
};

// The StateError code of a recording that stopped before sending: an earlier sending of the
// same installment's payment lost its answer, and the server's copy read just now still does
// not show it (the server may yet record it). The user is asked; a draft with
// `sendAgainConfirmed` then sends it.
inline const QString kPaymentSendAgainQuestion = QStringLiteral("payment_send_again_unconfirmed");

// Whether a recording stopped to ask the user as above.
inline bool asksToSendPaymentAgain(const std::exception_ptr &failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &error) {
        return error.code() == kPaymentSendAgainQuestion;
    } catch (...) {
    }
    return false;
}
