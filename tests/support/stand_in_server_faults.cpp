// The stand-in server's fault injection: answers a misbehaving server or network gives.

#include "support/stand_in_server.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>

namespace {

QByteArray proxyPage(int status, const QByteArray &reason) {
    const QByteArray title = QByteArray::number(status) + ' ' + reason;
    return "<html><head><title>" + title + "</title></head><body><center><h1>" + title +
           "</h1></center><hr><center>nginx</center></body></html>\r\n";
}

} // namespace

// Rules are kept in the order they were injected, and answerWithFaults takes the first that
// matches, so an earlier rule hides a later one.
void StandInServer::injectFault(ServerFault fault, const QByteArray &method, const QString &path, int times) {
    // A stored count of 0 would never be used up, since only counts above 0 are lowered, and so
    // would act like -1.
    if (times == 0) return;
    m_faults.append({method, path, fault, times});
}

void StandInServer::dropWebSockets(bool dropNew) {
    // Each call sets the flag anew, so a plain dropWebSockets() also ends an earlier dropNew.
    m_dropNewWebSockets = dropNew;
    for (const QPointer<QWebSocket> &socket : std::as_const(m_sockets))
        if (socket) socket->abort();
}

// Picks the first matching rule, spends one of its uses, then either makes up an answer or alters
// what answerFor gives.
ScriptedResponse StandInServer::answerWithFaults(const RecordedRequest &request) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_faults.size() && index < 0; ++i)
        if (matches(m_faults[i].method, m_faults[i].path, request)) index = i;
    if (index < 0) return answerFor(request);
    // Copied out first, because the next line may remove the rule.
    const ServerFault fault = m_faults[index].fault;
    // With times = 2 the count goes 2, 1, 0 and the rule is removed on the second match; -1 is
    // never lowered.
    if (m_faults[index].remaining > 0 && --m_faults[index].remaining == 0) m_faults.removeAt(index);

    switch (fault) {
    case ServerFault::internalError:
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Internal Server Error")}},
                                      500);
    case ServerFault::badGateway: return ScriptedResponse::text(proxyPage(502, "Bad Gateway"), 502, "text/html");
    case ServerFault::serviceUnavailable:
        return ScriptedResponse::text(proxyPage(503, "Service Temporarily Unavailable"), 503, "text/html")
            .withHeader("Retry-After", "30");
    case ServerFault::unauthorized:
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not authenticated")}},
                                      401);
    case ServerFault::hang: return ScriptedResponse::silence();
    case ServerFault::closeMidBody: {
        // A body of 9 bytes is cut at 4.
        ScriptedResponse answer = answerFor(request);
        // A body of one byte or none cannot be cut: the connection then closes before it.
        answer.cutBodyAt = answer.body.size() / 2;
        return answer;
    }
    case ServerFault::closeBeforeAnswer: {
        ScriptedResponse answer = answerFor(request);
        answer.dropConnection = true;
        return answer;
    }
    case ServerFault::gatewayTimeout:
        // Called for the handler's effects alone; its answer is discarded.
        answerFor(request);
        return ScriptedResponse::text(proxyPage(504, "Gateway Time-out"), 504, "text/html");
    case ServerFault::malformedJson:
        answerFor(request);
        // The doubled comma and the missing value make any JSON parser fail, although the status
        // is 200.
        return ScriptedResponse::bytes("{\"transactions\": [{\"local_id\": 1,, \"amount_rials\": }",
                                       "application/json; charset=utf-8");
    case ServerFault::truncatedJson: {
        ScriptedResponse answer = answerFor(request);
        // Shortens the body itself and leaves cutBodyAt as the route set it, unlike closeMidBody.
        answer.body.truncate(answer.body.size() / 2);
        return answer;
    }
    // Still spends a use: `none` twice, then internalError, lets two requests through and fails
    // the third.
    case ServerFault::none: break;
    }
    return answerFor(request);
}
