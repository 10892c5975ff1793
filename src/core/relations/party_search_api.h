#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

class HttpClient;

// One party the server found.
struct PartySearchItem {
    QString hashId;
    QString displayName;
    QString grade; // credit grade such as A1 .. E3
    int activeCount = 0;

    // TypeError when a key holds another JSON type.
    static PartySearchItem fromJson(const QJsonObject &json);
    bool operator==(const PartySearchItem &) const = default;
};

// One page of results, in the server's order.
struct PartySearchResponse {
    QList<PartySearchItem> items;

    static PartySearchResponse fromJson(const QJsonObject &json);
    bool operator==(const PartySearchResponse &) const = default;
};

// A failed search: the server's error text, or "network".
class PartySearchException : public std::exception {
public:
    explicit PartySearchException(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

inline const QString kPartySearchNetwork = QStringLiteral("network");

// The search arguments, as the screen gathers them.
struct PartySearchQuery {
    QStringList grades; // empty: every grade
    int maxCount = 0;   // 0: no upper bound
    int minCount = 0;
    QString query;                                     // trimmed before sending; left out when empty
    QString sortBy = QStringLiteral("relation_count"); // or "credit_score"
    QString sortDir = QStringLiteral("desc");          // or "asc"

    // The request body, keys in the server's order.
    QByteArray body() const;
    bool operator==(const PartySearchQuery &) const = default;
};

// The advanced search of the parties the server knows: one page of 20 results.
class PartySearchApi {
public:
    explicit PartySearchApi(std::shared_ptr<HttpClient> dio) : m_dio(std::move(dio)) {}

    // POST /api/v1/search/parties. An HTTP failure becomes PartySearchException; a body that
    // is not an object, or a field of the wrong type, fails with its own error.
    QCoro::Task<PartySearchResponse> search(PartySearchQuery query);

private:
    std::shared_ptr<HttpClient> m_dio;
};
