#pragma once

#include "core/async/shared_result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AccountWork;
class HttpClient;

// One relation of the signed-in user with a counterparty.
struct UserRelationItem {
    QString hashId;
    std::optional<QString> userHash;
    QString nationalIdHash;
    bool isVerified = false;
    QString displayName;
    QString phone;
    QString nationalId;
    QString status = QStringLiteral("active");
    bool shareEnabled = false;
    QString creditGrade;
    int creditScore = 0;
    QDateTime startedAt;

    // Throws std::invalid_argument when a key holds a value of another JSON type.
    static UserRelationItem fromJson(const QJsonObject &json);
};

// One page of relations.
struct UserRelationsPage {
    QList<UserRelationItem> items;
    int total = 0;
    int pageSize = 20;

    // Throws std::invalid_argument for a malformed page.
    static UserRelationsPage fromJson(const QJsonObject &json);
};

// The signed-in user's relation counts.
struct UserRelationStats {
    QString role;
    int sellerCount = 0;
    int buyerCount = 0;

    // The number of counterparties on the other side of the user's role.
    int oppositeCount() const { return role == QStringLiteral("seller") ? buyerCount : sellerCount; }
    // Throws std::invalid_argument for a value of the wrong JSON type.
    static UserRelationStats fromJson(const QJsonObject &json);
};

// One party's identity block on an invoice.
struct InvoicePartySide {
    QString displayName;
    QString nationalId;
    QString phone;
    // The party the side names ("hash_id"), when the server says; empty otherwise.
    QString hashId;

    static InvoicePartySide fromJson(const QJsonObject &json);
};

struct InvoicePartyResponse {
    InvoicePartySide seller;
    InvoicePartySide buyer;

    // Throws std::invalid_argument when a side is present but not an object.
    static InvoicePartyResponse fromJson(const QJsonObject &json);
};

// The REST client of the signed-in user's relations, over the shared HTTP client or one bound
// to an account (AccountWork::client). Its client stays its own: callers go through its calls.
class UserRelationsApi {
public:
    explicit UserRelationsApi(std::shared_ptr<HttpClient> dio);

    // The same client with every request bound to that account; its cached lists are that
    // account's.
    std::shared_ptr<UserRelationsApi> boundTo(const AccountWork &work) const;

    // GET /api/v1/users/me/relations with "status", "page" and (when pageSize > 0)
    // "page_size"; none for every failure.
    QCoro::Task<std::optional<UserRelationsPage>> fetchMyRelations(int pageSize, int page = 1,
                                                                   QString status = QStringLiteral("active"));
    // Every active relation, through a process-wide cache of 45 s per server and account
    // shared by all instances: the account the client is bound to, else the one active when
    // called. Concurrent callers of one account share one walk, whose requests all carry that
    // account; its list is kept only while that account is still the active one. Never fails
    // (a failed page ends the walk).
    QCoro::Task<QList<UserRelationItem>> fetchAllMyRelations();
    // Forgets the stored lists; a running walk still answers its callers but keeps nothing.
    static void invalidateAllCache();

    // GET /api/v1/users/me/stats; none for every failure.
    QCoro::Task<std::optional<UserRelationStats>> fetchMyStats();
    // The first page of 100 relations with status "deletion_requested" (empty on failure).
    QCoro::Task<QList<UserRelationItem>> fetchPendingRelationDeletions();
    // POST .../request-deletion, .../approve-deletion, .../reject-deletion with
    // {"counterparty_hash": hash}; the client's error reaches the caller; the cache is
    // cleared after success.
    QCoro::Task<void> requestRelationDeletion(QString counterpartyHash);
    QCoro::Task<void> approveRelationDeletion(QString counterpartyHash);
    QCoro::Task<void> rejectRelationDeletion(QString counterpartyHash);
    // GET /api/v1/users/invoice-party?counterparty_hash=…; none for a blank hash (without a
    // request) and for every failure.
    QCoro::Task<std::optional<InvoicePartyResponse>> fetchInvoiceParty(QString counterpartyHash);

private:
    static QCoro::Task<void> postDeletion(std::shared_ptr<HttpClient> dio, QString path, QString counterpartyHash);
    static QCoro::Task<QList<UserRelationItem>> walkAll(std::shared_ptr<HttpClient> dio, QString cacheKey,
                                                        QString account);
    // The account whose lists this instance reads and keeps.
    QString cacheAccount() const;
    QString cacheKey(const QString &account) const;

    std::shared_ptr<HttpClient> m_dio;
};
