/*
 * Answers the demo's notification routes from three in-memory maps keyed by user hash: linked
 * messengers, SMS copy switches and link codes still waiting. Each handler first resolves the
 * signed-in user and answers 401 without one. Issuing a code only queues it; no timer runs, so the
 * queue moves on when the accounts route is read, which is where a waiting code turns into a
 * linked account. A direct link skips the queue. The SMS prices come from the shared price list.
 */
#include "demo_notifications.h"

#include "demo_api.h"
#include "demo_prices.h"
#include "support/stand_in_server.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Errors share one body shape, an object with the text under "detail"; the status alone tells the
// cases apart.
ScriptedResponse detail(const QString &text, int status) {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

ScriptedResponse unauthorized() { return detail(QStringLiteral("Not authenticated"), 401); }

const QString kBot = QStringLiteral("TessaroNoticeBot");

// A messenger announced for later is listed with enabled false and an extra coming_soon flag; the
// others carry no coming_soon key at all. The label goes through fromUtf8 because it holds Persian
// text, while id and link are plain ASCII.
QJsonObject messenger(const char *id, const char *label, const char *link, bool soon = false) {
    QJsonObject o{{QStringLiteral("id"), QLatin1String(id)},
                  {QStringLiteral("label"), QString::fromUtf8(label)},
                  {QStringLiteral("bot_username"), QStringLiteral("@") + kBot},
                  {QStringLiteral("deep_link_base"), QLatin1String(link)},
                  {QStringLiteral("id_hint"), QStringLiteral("مثلاً 123456789")},
                  {QStringLiteral("enabled"), !soon}};
    if (soon) o.insert(QStringLiteral("coming_soon"), true);
    return o;
}

// Both the list the GET route reports and the names the PUT route accepts, so a new category needs
// adding only here.
const QStringList kCategories{QStringLiteral("transactions"), QStringLiteral("transaction_actions"),
                              QStringLiteral("installments"), QStringLiteral("reminders"), QStringLiteral("other")};

} // namespace

void DemoNotifications::seed(const QString &sellerHash) {
    // One messenger linked and one copy switch off, so the seller's screens have something other
    // than the defaults to show.
    m_accounts[sellerHash].insert(QStringLiteral("bale"), true);
    m_copies[sellerHash].insert(QStringLiteral("reminders"), false);
}

QJsonObject DemoNotifications::accountsOf(const QString &userHash) {
    // Codes older than a few seconds count as sent to the bot: their messenger is now linked.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A reference, because the loop below removes the settled codes from the stored list itself.
    QList<PendingCode> &pending = m_pending[userHash];
    for (auto it = pending.begin(); it != pending.end();) {
        const qint64 age = it->issuedAt.secsTo(now);
        // With the limits of 6 and 120 seconds, a code read at age 3 stays queued, at 6 to 119 it
        // links its messenger, and from 120 on it is dropped unlinked. Age is measured at this
        // read, so a code first looked at after two minutes links nothing.
        if (age >= kConfirmAfterSeconds && age < kCodeLifetimeSeconds) {
            m_accounts[userHash].insert(it->messenger, true);
            // erase returns the next element, so the iterator advances only in the branch that
            // keeps the code.
            it = pending.erase(it);
        } else if (age >= kCodeLifetimeSeconds) {
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    QJsonArray accounts;
    // QMap iterates in key order, so the accounts come out sorted by messenger id, whatever order
    // they were linked in.
    const QMap<QString, bool> linked = m_accounts.value(userHash);
    for (auto it = linked.begin(); it != linked.end(); ++it)
        accounts.append(QJsonObject{{QStringLiteral("messenger"), it.key()},
                                    {QStringLiteral("is_verified"), it.value()},
                                    {QStringLiteral("hash_id"), userHash}});
    return QJsonObject{{QStringLiteral("accounts"), accounts}};
}

void DemoNotifications::install(StandInServer &server, UserOf userOf) {
    const QString api = QStringLiteral("/api/v1");
    server.on("GET", api + QStringLiteral("/wallet/pricing"), [userOf](const RecordedRequest &r) {
        if (!userOf(r)) return unauthorized();
        // The list holds rials and toman() divides by 10, so the factor restores the rials the
        // client expects: 5000 becomes 500 and then 5000 again. This is exact only for prices that
        // are multiples of 10.
        const qint64 seller = demo_prices::toman(demo_prices::kSellerSms) * 10;
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("sms_cost_seller"), seller},
                        {QStringLiteral("sms_cost_buyer"), demo_prices::toman(demo_prices::kBuyerSms) * 10},
                        {QStringLiteral("sms_cost"), seller}});
    });

    server.on("GET", api + QStringLiteral("/notifications/seller-sms-copies"),
              [this, userOf](const RecordedRequest &r) {
                  const DemoUser *user = userOf(r);
                  if (!user) return unauthorized();
                  QJsonObject copies;
                  // A switch that was never set counts as on; m_copies holds only what was
                  // changed. The lookups use value(), so reading creates no entries.
                  for (const QString &key : kCategories)
                      copies.insert(key, m_copies.value(user->hashId).value(key, true));
                  return ScriptedResponse::json(QJsonObject{{QStringLiteral("copies"), copies}});
              });
    server.on("PUT", api + QStringLiteral("/notifications/seller-sms-copies"),
              [this, userOf](const RecordedRequest &r) {
                  const DemoUser *user = userOf(r);
                  if (!user) return unauthorized();
                  // Reading the switches needs only a signed-in user; changing them needs the
                  // seller role.
                  if (user->role != QLatin1String("seller")) return detail(QStringLiteral("sellers only"), 403);
                  const QJsonObject body = r.json().toObject();
                  const QString category = body.value(QStringLiteral("category")).toString();
                  // A missing or non-boolean "enabled" is refused here, since toBool() below would
                  // silently read it as off.
                  if (!kCategories.contains(category) || !body.value(QStringLiteral("enabled")).isBool())
                      return detail(QStringLiteral("invalid category"), 422);
                  m_copies[user->hashId].insert(category, body.value(QStringLiteral("enabled")).toBool());
                  return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
              });

    server.on("GET", api + QStringLiteral("/bots/directory"), [userOf](const RecordedRequest &r) {
        if (!userOf(r)) return unauthorized();
        const QJsonArray list{
            messenger("bale", "بله", "https://ble.ir/"),      messenger("rubika", "روبیکا", "https://rubika.ir/"),
            messenger("telegram", "تلگرام", "https://t.me/"), messenger("eitaa", "ایتا", "https://eitaa.com/"),
            messenger("gap", "گپ", "https://gap.im/", true),  messenger("whatsapp", "واتساپ", "https://wa.me/", true)};
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("messengers"), list}});
    });
    server.on("GET", api + QStringLiteral("/bots/accounts"), [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        return ScriptedResponse::json(accountsOf(user->hashId));
    });
    server.on("POST", api + QStringLiteral("/bots/link"), [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        const QString id = r.json().toObject().value(QStringLiteral("messenger")).toString();
        if (id.isEmpty()) return detail(QStringLiteral("messenger is required"), 422);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The queue keeps the messenger and the issue time but not the code itself: accountsOf
        // confirms by age alone.
        m_pending[user->hashId].append({id, now});
        // The upper bound is exclusive, so the code is 100000 to 999999 and has six digits without
        // padding.
        const QString code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("code"), code},
                        {QStringLiteral("expires_at"), now.addSecs(kCodeLifetimeSeconds).toString(Qt::ISODate)},
                        {QStringLiteral("bot_username"), QStringLiteral("@") + kBot}});
    });
    server.on("PUT", api + QStringLiteral("/bots/direct-link"), [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        const QJsonObject body = r.json().toObject();
        // Compiled once and shared by later requests. The chat id has to arrive as a JSON string:
        // a JSON number reads as an empty string through toString() and is refused with 422.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{5,15}$"));
        const QString id = body.value(QStringLiteral("messenger")).toString();
        if (id.isEmpty() || !digits.match(body.value(QStringLiteral("chat_id")).toString()).hasMatch())
            return detail(QStringLiteral("invalid chat id"), 422);
        // Linked as verified at once, with no code and no waiting time; the chat id is checked but
        // not kept.
        m_accounts[user->hashId].insert(id, true);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("linked")}});
    });
    server.on("DELETE", api + QStringLiteral("/bots/link/*"), [this, userOf](const RecordedRequest &r) {
        const DemoUser *user = userOf(r);
        if (!user) return unauthorized();
        // The messenger id is the last path segment. Removing one that is not linked changes
        // nothing and gets the same answer.
        m_accounts[user->hashId].remove(r.path.section(QLatin1Char('/'), -1));
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("unlinked")}});
    });
}
