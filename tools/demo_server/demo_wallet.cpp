/*
 * Keeps each user's wallet history and charge orders in memory and answers the wallet routes from
 * them. Rows enter a history through one function that numbers and prepends them, so paging and
 * the CSV export can read the lists as they stand. A top-up is an order that starts as pending, is
 * opened on the demo bank's page and is settled there once, which moves the balance and adds a
 * row. Balances live in the DemoUser objects, not here, so code that changes one must also add the
 * matching row. Amounts are mixed: orders and balance_after are in rials, user balances and
 * amount_toman in toman, ten rials to one toman.
 */
#include "demo_wallet.h"

#include "demo_api.h"
#include "support/stand_in_query.h"
#include "support/stand_in_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

namespace {

const QString kApi = QStringLiteral("/api/v1/wallet");

ScriptedResponse detailAnswer(const QString &text, int status) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

// The time is taken in UTC, so the text does not depend on the machine's time zone; 0 gives the
// present moment.
QString isoAgo(qint64 seconds) { return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate); }

// The amount stays positive for a deduction too, as the type tells the direction. The balance is
// passed in toman but stored in rials: 50000 becomes 500000 in balance_after, while amount_toman
// keeps its unit.
QJsonObject row(const QString &type, qint64 toman, qint64 balanceAfterToman, const QString &description,
                const QString &key, qint64 secondsAgo) {
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("amount_toman"), toman},
                       {QStringLiteral("balance_after"), balanceAfterToman * 10},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("idempotency_key"), key},
                       {QStringLiteral("created_at"), isoAgo(secondsAgo)}};
}

QByteArray htmlEscape(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

} // namespace

// Ids come from one counter shared by all users, so they grow with each call but can have gaps
// within one user's history. Rows must be added oldest first, because each goes to the front and
// nothing sorts them by created_at.
void DemoWallet::addRow(const QString &userHash, QJsonObject r) {
    r.insert(QStringLiteral("id"), m_nextRow++);
    m_history[userHash].prepend(r);
}

// Works back from the present balance to a starting one, then replays the rows forward. With a
// balance of 50000, the steps cost 9400 and the older rows 12000, so the start is -28600, the
// welcome row shows 71400, the older rows end at 59400 and the last step at 50000. The user is
// only read; the balance does not change.
void DemoWallet::seed(const DemoUser &user) {
    // Oldest first: a welcome credit, then charged services, so that the last balance is the user's.
    struct Step {
        const char *type;
        qint64 toman;
        // UTF-16 literals, since a description can hold Persian text; the type is plain ASCII and
        // is read as Latin-1 below.
        const char16_t *description;
        const char16_t *key;
    };
    const Step steps[] = {
        {"deduct", 500, u"api.cost.sync.ledger_transactions", u"api-bill:api.cost.sync.ledger_transactions:1"},
        {"deduct", 800, u"ارسال پیامک", u"sms-notification:ledger-tx-push-41"},
        {"deduct", 2000, u"credit_query", u"credit-lookup:7"},
        {"deduct", 300, u"api.cost.sync.metadata", u""},
        {"deduct", 800, u"", u"sms-notification:due-reminder-12"},
        {"deduct", 5000, u"advanced-inquiry.cheque_color", u""},
    };
    qint64 spent = 0;
    // The total is needed before the first row is written, so a step added to the table shifts the
    // start by itself and the last row still matches the user's balance.
    for (const Step &s : steps) spent += s.toman;
    qint64 balance = user.walletBalanceToman + spent;
    // Enough older rows for the history to have more than one page.
    const qint64 older = 24;
    // Can be negative, but it is not stored: the first row already includes the 100000 of the
    // welcome credit.
    qint64 start = balance + older * 500 - 100000;
    addRow(user.hashId, row(QStringLiteral("charge"), 100000, start + 100000, QStringLiteral("wallet_charge"),
                            QStringLiteral("welcome:") + user.hashId, 40 * 86400));
    qint64 running = start + 100000;
    // One row a day, from 30 days ago down to 7, which keeps them between the welcome credit at 40
    // days and the steps from 5 days ago. With those, a user has 31 rows: at the default page
    // size, 20 and then 11.
    for (int i = 0; i < older; ++i) {
        running -= 500;
        addRow(user.hashId,
               row(QStringLiteral("deduct"), 500, running, QStringLiteral("api.cost.notification.sms_reminder"),
                   QStringLiteral("sms-notification:installment-due-%1").arg(i), (30 - i) * 86400));
    }
    qint64 secondsAgo = 5 * 86400;
    for (const Step &s : steps) {
        running -= s.toman;
        addRow(user.hashId, row(QString::fromLatin1(s.type), s.toman, running, QString::fromUtf16(s.description),
                                QString::fromUtf16(s.key), secondsAgo));
        // Six hours apart, so the six steps run from 120 down to 90 hours ago and stay in date
        // order.
        secondsAgo -= 6 * 3600;
    }
}

// The balance changes first because the row records what is left after the charge. Nothing here
// compares the price with the balance, so a caller that wants to refuse must check beforehand.
void DemoWallet::deduct(DemoUser &user, qint64 toman, const QString &description) {
    user.walletBalanceToman -= toman;
    addRow(user.hashId, row(QStringLiteral("deduct"), toman, user.walletBalanceToman, description, QString(), 0));
}

QJsonObject DemoWallet::orderJson(const Order &order) const {
    // Whole toman: a remainder below ten rials is dropped, so 15 rials show as 1.
    QJsonObject o{{QStringLiteral("order_id"), order.id},
                  {QStringLiteral("status"), order.status},
                  {QStringLiteral("amount_toman"), order.amountRials / 10},
                  {QStringLiteral("gateway"), QStringLiteral("درگاه نمایشی")},
                  {QStringLiteral("created_at"), order.createdAt}};
    // These two are filled in when the order is paid, so a pending or failed order goes out
    // without them.
    if (!order.refId.isEmpty()) o.insert(QStringLiteral("ref_id"), order.refId);
    if (order.balanceRialsAfter > 0) o.insert(QStringLiteral("balance_rials_after"), order.balanceRialsAfter);
    return o;
}

// The handlers capture this object and copies of the lookups, so the wallet must stay alive, at
// the same address, for as long as the server can call them.
void DemoWallet::install(StandInServer &server, UserOf userOf, UserByHash userByHash) {
    server.on("GET", kApi + QStringLiteral("/history"), [this, userOf](const RecordedRequest &r) {
        DemoUser *user = userOf(r);
        if (!user) return detailAnswer(QStringLiteral("not authenticated"), 401);
        const QList<QJsonObject> &rows = m_history[user->hashId];
        // A missing or unreadable page reads as 0 and becomes 1; a missing, zero or negative size
        // becomes 20 below.
        const int page = qMax(1, serverQueryValue(r, QStringLiteral("page")).toInt());
        int size = serverQueryValue(r, QStringLiteral("page_size")).toInt();
        if (size < 1) size = 20;
        QJsonArray items;
        // Page 2 of 20 over 31 rows covers indexes 20 to 30. A page past the end gives an empty
        // list with the true total. The product is widened before multiplying so that large query
        // values do not overflow an int.
        for (qsizetype i = qsizetype(page - 1) * size; i < rows.size() && i < qsizetype(page) * size; ++i)
            items.append(rows.at(i));
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("items"), items},
                                                  {QStringLiteral("total"), int(rows.size())},
                                                  {QStringLiteral("page"), page},
                                                  {QStringLiteral("page_size"), size}});
    });
    server.on("GET", kApi + QStringLiteral("/history/export"), [this, userOf](const RecordedRequest &r) {
        DemoUser *user = userOf(r);
        if (!user) return detailAnswer(QStringLiteral("not authenticated"), 401);
        QByteArray csv = "id,type,amount_toman,balance_after_rials,description,created_at\n";
        // The whole history, newest first, without paging. Fields are written without quotes, so
        // commas in a description turn into spaces to keep the columns aligned.
        for (const QJsonObject &o : m_history[user->hashId])
            csv += QStringList{QString::number(o.value(QStringLiteral("id")).toInteger()),
                               o.value(QStringLiteral("type")).toString(),
                               QString::number(o.value(QStringLiteral("amount_toman")).toInteger()),
                               QString::number(o.value(QStringLiteral("balance_after")).toInteger()),
                               o.value(QStringLiteral("description")).toString().replace(u',', u' '),
                               o.value(QStringLiteral("created_at")).toString()}
                       .join(u',')
                       .toUtf8() +
                   '\n';
        return ScriptedResponse::bytes(csv, "text/csv; charset=utf-8");
    });
    server.on("POST", kApi + QStringLiteral("/charge/init"), [this, userOf, &server](const RecordedRequest &r) {
        DemoUser *user = userOf(r);
        if (!user) return detailAnswer(QStringLiteral("not authenticated"), 401);
        const QJsonObject body = r.json().toObject();
        // A missing or non-numeric amount reads as 0 and is refused with the negative ones.
        const qint64 rials = body.value(QStringLiteral("amount_rials")).toInteger();
        if (rials <= 0) return detailAnswer(QStringLiteral("invalid amount"), 422);
        Order order;
        order.id = m_nextOrder++;
        order.userHash = user->hashId;
        order.amountRials = rials;
        order.productId = body.value(QStringLiteral("product_id")).toString();
        order.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        // Stored as pending; no money moves until the bank page's result arrives.
        m_orders.insert(order.id, order);
        // The address is asked of the server while answering, not when the route is installed.
        const QString page = server.url(QStringLiteral("/demo-bank/pay?order=%1").arg(order.id)).toString();
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("order_id"), order.id}, {QStringLiteral("redirect_url"), page}});
    });
    server.on("GET", kApi + QStringLiteral("/charge/order/*"), [this, userOf](const RecordedRequest &r) {
        DemoUser *user = userOf(r);
        if (!user) return detailAnswer(QStringLiteral("not authenticated"), 401);
        // The id is the last part of the path. Text that is not a number gives 0, which no order
        // has, since ids start at 1001.
        const qint64 id = r.path.section(u'/', -1).toLongLong();
        const auto it = m_orders.constFind(id);
        // Another user's order gets the same answer as one that does not exist.
        if (it == m_orders.constEnd() || it->userHash != user->hashId)
            return detailAnswer(QStringLiteral("order not found"), 404);
        return ScriptedResponse::json(orderJson(*it));
    });

    // The bank's page: pay or cancel, then back to the application through its return link.
    server.on("GET", QStringLiteral("/demo-bank/pay"), [this](const RecordedRequest &r) {
        const qint64 id = serverQueryValue(r, QStringLiteral("order")).toLongLong();
        const auto it = m_orders.constFind(id);
        if (it == m_orders.constEnd()) return ScriptedResponse::text("unknown order", 404);
        const QByteArray amount = QByteArray::number(it->amountRials / 10);
        // Written from the parsed number, not the query's text, so it needs no escaping in the
        // page.
        const QByteArray order = QByteArray::number(id);
        QByteArray html = "<!doctype html><html lang=\"fa\" dir=\"rtl\"><meta charset=\"utf-8\">"
                          "<title>Demo bank</title><body style=\"font-family:sans-serif;max-width:420px;margin:40px "
                          "auto;text-align:center\"><h2>" +
                          htmlEscape(QStringLiteral("درگاه پرداخت نمایشی")) + "</h2><p>" +
                          htmlEscape(QStringLiteral("سفارش")) + " #" + order + " &mdash; " + amount + " " +
                          htmlEscape(QStringLiteral("تومان")) + "</p><p><a href=\"/demo-bank/complete?order=" + order +
                          "&amp;result=paid\">" + htmlEscape(QStringLiteral("پرداخت")) +
                          "</a> &nbsp; | &nbsp; <a href=\"/demo-bank/complete?order=" + order +
                          "&amp;result=failed\">" + htmlEscape(QStringLiteral("انصراف")) + "</a></p></body></html>";
        return ScriptedResponse::bytes(html, "text/html; charset=utf-8");
    });
    server.on("GET", QStringLiteral("/demo-bank/complete"), [this, userByHash](const RecordedRequest &r) {
        const qint64 id = serverQueryValue(r, QStringLiteral("order")).toLongLong();
        auto it = m_orders.find(id);
        if (it == m_orders.end()) return ScriptedResponse::text("unknown order", 404);
        const bool paid = serverQueryValue(r, QStringLiteral("result")) == QLatin1String("paid");
        // Only a pending order can change. Reloading the paid link does not credit twice, and a
        // later failed result leaves a paid order paid.
        if (it->status == QLatin1String("pending")) {
            DemoUser *user = userByHash(it->userHash);
            // A result other than "paid", or an owner who is not found, ends the order as failed.
            if (paid && user) {
                it->status = QStringLiteral("paid");
                it->refId = QString::number(QRandomGenerator::global()->bounded(100000000, 999999999));
                // Credit first, then copy the balance to the order and the row: 500000 rials add
                // 50000 toman, and both record the balance after that.
                user->walletBalanceToman += it->amountRials / 10;
                it->balanceRialsAfter = user->walletBalanceToman * 10;
                addRow(it->userHash, row(QStringLiteral("charge"), it->amountRials / 10, user->walletBalanceToman,
                                         QStringLiteral("wallet_charge"), QStringLiteral("charge:%1").arg(it->id), 0));
            } else {
                it->status = QStringLiteral("failed");
            }
        }
        // The link carries the stored status, not the one in the query, so repeated visits report
        // the same outcome.
        QString link = QStringLiteral("tessaro://wallet/charge-result?status=%1&order_id=%2").arg(it->status).arg(id);
        if (!it->refId.isEmpty()) link += QStringLiteral("&ref_id=") + it->refId;
        const QByteArray html = "<!doctype html><meta charset=\"utf-8\"><p><a href=\"" + link.toUtf8() + "\">" +
                                htmlEscape(QStringLiteral("بازگشت به تسارو")) + "</a></p>";
        // The redirect opens the application through its own scheme; the body repeats the link for
        // a browser that does not follow it.
        return ScriptedResponse::bytes(html, "text/html; charset=utf-8", 302).withHeader("Location", link.toUtf8());
    });
}
