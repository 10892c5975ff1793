#pragma once

#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class HttpClient;

// What the server knows of a prospective counterparty.
struct CounterpartyResolve {
    bool found = false;
    QString nationalIdHash;
    std::optional<QString> userHash;
    bool isVerified = false;
    bool isRegistered = false;
    bool canMessage = false;
    bool canQueryCredit = false;
    // None when the answer has no "notification_queued" key.
    std::optional<bool> notificationQueued;

    // Reads an answer body: a JSON object field by field with tolerant readers, anything else
    // as "found" with every other field empty, false or none.
    static CounterpartyResolve fromResponse(const QJsonValue &data);
    bool operator==(const CounterpartyResolve &) const = default;
};

// The seller's counterparty resolution and contact link API, over the shared HTTP client. Its
// client stays its own: callers go through its calls.
class UserCounterpartyApi {
public:
    explicit UserCounterpartyApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // POST /api/v1/users/counterparty/resolve with the non-empty values.
    QCoro::Task<CounterpartyResolve> resolve(QString nationalId, QString phone);
    // POST /api/v1/users/contacts/link: records the person as the seller's customer.
    QCoro::Task<CounterpartyResolve> linkContact(bool allowPendingBuyer, QString displayName, bool identityVerified,
                                                 QString nationalId, std::optional<QString> phone);

    // The server refused a link because the person has no buyer account yet: an HTTP error
    // with status 422 whose body is an object with "code" = "buyer_account_required".
    static bool requiresBuyerAccount(const std::exception &error);

private:
    std::shared_ptr<HttpClient> m_dio;
};
