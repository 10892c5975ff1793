#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AccountWork;
class ProviderContainer;

// A buyer's report, to the support team, of a seller who does not update the status of a
// transaction or of its installments.
struct SellerReport {
    QString sellerHash;
    std::optional<QString> sellerName;
    std::optional<qint64> transactionId;
    std::optional<qint64> installmentId;
    QString buyerText; // what the buyer wrote, possibly empty

    bool operator==(const SellerReport &) const = default;
};

// The message: a fixed header and sentence, the seller's phone and name and the ids when
// known, then the buyer's words; trimmed and cut to 512 code points.
QString buildSellerReportBody(const SellerReport &report, const std::optional<QString> &sellerPhone);

// The seller's mobile number in export form: the server's invoice party, else the phone kept
// with the local contact; nothing when neither is a mobile number. Never fails.
QCoro::Task<std::optional<QString>> resolveSellerPhone(ProviderContainer *container, QString sellerHash);
// The same for the flow of that account: the server is asked as that account, and the local
// contact is read only while it is the active one.
QCoro::Task<std::optional<QString>> resolveSellerPhone(ProviderContainer *container, QString sellerHash,
                                                       AccountWork work);

// Sends the report into the buyer's support room of the category "report", then drops the
// support room entry so the support chat shows it. Every request goes out as the account
// active when it starts. Fails with StateError "no_active_account" when no signed-in
// identity is found, with AccountChangedError once another account is active (nothing more
// is sent), and with the chat client's errors.
QCoro::Task<void> sendSellerReport(ProviderContainer *container, SellerReport report);
