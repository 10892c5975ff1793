/*
 * Serves a user's manual records, folders and reminders from an in-memory store kept per user
 * hash. seed fills one store with sample data; install registers the routes, and each handler
 * resolves the user first, answers 401 for an empty hash and then works on that user's store
 * alone. Records are known by the client's local_id, while folders and reminders get ids from
 * counters shared by all users. Records point to folders by folder_id and reminders to records by
 * local_id, so the delete routes tidy up these links themselves.
 */
#include "demo_quick_records.h"

#include "support/stand_in_query.h"
#include "support/stand_in_server.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

const QString kBase = QStringLiteral("/api/v1/sync/manual");

ScriptedResponse unauthorized() {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not authenticated")}}, 401);
}
ScriptedResponse notFound() {
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("not found")}}, 404);
}
// Converts to UTC before formatting, so dates written through here have one form and compare as
// text in time order.
QString isoUtc(const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); }

// The number after `prefix` in the path ("…/transactions/42/sms" → 42).
qint64 idAfter(const QString &path, const QString &prefix) {
    // Only the prefix's length is used, so the path has to start with it. A segment that is not a
    // number gives 0.
    return path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0).toLongLong();
}

// Folders and records ordered as the server keeps them: by sort order, folders first, then
// folders by name and records newest first.
bool recordBefore(const QJsonObject &a, const QJsonObject &b) {
    // The lowest sort_order comes first. Records never placed by hand hold 0 and so come before
    // the placed ones, which count from 1.
    const int sa = a.value(QStringLiteral("sort_order")).toInt(), sb = b.value(QStringLiteral("sort_order")).toInt();
    if (sa != sb) return sa < sb;
    const QString da = a.value(QStringLiteral("transaction_date")).toString();
    const QString db = b.value(QStringLiteral("transaction_date")).toString();
    // The dates are compared as text, later first. This matches time order as long as they share
    // the format and time zone isoUtc produces.
    if (da != db) return da > db;
    // Records with the same date fall back to the larger local_id, so the order does not depend on
    // their position in the store.
    return a.value(QStringLiteral("local_id")).toInteger() > b.value(QStringLiteral("local_id")).toInteger();
}

} // namespace

void DemoQuickRecords::seed(const QString &userHash) {
    // The reference stays valid through the whole method because nothing below adds another user
    // to m_byUser. Sample data is appended, so seeding the same user twice would double it.
    Store &store = m_byUser[userHash];
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Returns the new id, so a parent has to be created before the folders inside it. A null
    // parent makes a top-level folder.
    const auto folder = [&](const QString &name, QJsonValue parent) {
        const qint64 id = m_nextFolderId++;
        store.folders.append(QJsonObject{{QStringLiteral("id"), id},
                                         {QStringLiteral("parent_id"), parent},
                                         {QStringLiteral("name"), name},
                                         {QStringLiteral("sort_order"), 0}});
        return id;
    };
    const qint64 family = folder(QStringLiteral("خانواده"), QJsonValue::Null);
    const qint64 shop = folder(QStringLiteral("مغازه"), QJsonValue::Null);
    const qint64 suppliers = folder(QStringLiteral("تامین کنندگان"), shop);
    // Local ids are counted up from a millisecond timestamp 30 days back, one per record. That
    // keeps them unique within the seed and below the ids a client would take from the current
    // time.
    qint64 localId = now.addDays(-30).toMSecsSinceEpoch();
    const auto record = [&](QJsonValue folderId, const QString &name, const QString &company, const QString &phone,
                            const QString &type, const QString &business, qint64 rials, const QString &description,
                            int daysAgo, QJsonArray installments = {}) {
        store.records.append(QJsonObject{{QStringLiteral("local_id"), ++localId},
                                         {QStringLiteral("folder_id"), folderId},
                                         {QStringLiteral("manual_person_name"), name},
                                         {QStringLiteral("manual_company_name"), company},
                                         {QStringLiteral("phone"), phone},
                                         {QStringLiteral("type"), type},
                                         {QStringLiteral("business_type"), business},
                                         {QStringLiteral("amount_rials"), rials},
                                         {QStringLiteral("description"), description},
                                         {QStringLiteral("transaction_date"), isoUtc(now.addDays(-daysAgo))},
                                         {QStringLiteral("sort_order"), 0},
                                         {QStringLiteral("installments"), installments},
                                         {QStringLiteral("status"), QStringLiteral("active")}});
    };
    // Due dates count forward from now, while the record's own date counts back from now. The
    // first record below is 12 days old with installments due in 18 and 48 days, so 30 and 60 days
    // after its date.
    const auto installment = [&](int number, qint64 rials, int inDays) {
        return QJsonObject{{QStringLiteral("number"), number},
                           {QStringLiteral("amount_rials"), rials},
                           {QStringLiteral("due_date"), isoUtc(now.addDays(inDays))},
                           {QStringLiteral("status"), QStringLiteral("pending")}};
    };
    record(QJsonValue::Null, QStringLiteral("رضا احمدی"), {}, QStringLiteral("+989123334455"), QStringLiteral("credit"),
           QStringLiteral("loan_given"), 20000000, QStringLiteral("قرض برای خرید خودرو"), 12,
           {installment(1, 10000000, 18), installment(2, 10000000, 48)});
    record(QJsonValue::Null, QStringLiteral("مریم کریمی"), QStringLiteral("آرایشگاه مریم"), {}, QStringLiteral("debit"),
           QStringLiteral("service"), 1500000, {}, 3);
    record(family, QStringLiteral("برادر"), {}, {}, QStringLiteral("credit"), QStringLiteral("loan_given"), 5000000,
           QStringLiteral("تا آخر ماه"), 20);
    record(family, QStringLiteral("خاله"), {}, {}, QStringLiteral("debit"), QStringLiteral("other"), 2500000, {}, 8);
    record(shop, QStringLiteral("صاحبخانه"), {}, {}, QStringLiteral("debit"), QStringLiteral("rent"), 80000000,
           QStringLiteral("اجاره ماهانه مغازه"), 1);
    record(suppliers, QStringLiteral("حسین نوری"), QStringLiteral("پخش نوری"), QStringLiteral("+989381234567"),
           QStringLiteral("debit"), QStringLiteral("goods"), 45000000, QStringLiteral("خرید عمده"), 5);
    // Twelve more records of 1 to 12 million rials, credit and debit in turn, dated 30 to 41 days
    // back. With the six above the user has 18 records, enough for the list to need paging.
    for (int i = 0; i < 12; ++i)
        record(shop, QStringLiteral("مشتری %1").arg(i + 1), {}, {},
               i % 2 ? QStringLiteral("debit") : QStringLiteral("credit"), QStringLiteral("goods"), 1000000 * (i + 1),
               {}, 30 + i);
}

// The handlers capture this and a copy of userOf, so this object has to live as long as the server
// can still call them.
void DemoQuickRecords::install(StandInServer &server, UserOf userOf) {
    server.on("GET", kBase + QStringLiteral("/transactions"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        const Store &store = m_byUser[user];
        // A missing, unreadable or non-positive value becomes 1, for the page and for its size
        // alike. A request without page_size therefore gets one record per page.
        const int page = std::max(1, serverQueryValue(r, QStringLiteral("page")).toInt());
        const int pageSize = std::max(1, serverQueryValue(r, QStringLiteral("page_size")).toInt());
        QList<QJsonObject> matching;
        // An absent folder_id and a folder_id of 0 mean different things, so presence is asked for
        // separately from the value.
        const bool byFolder = serverHasQueryValue(r, QStringLiteral("folder_id"));
        const qint64 folderId = serverQueryValue(r, QStringLiteral("folder_id")).toLongLong();
        const QString q = serverQueryValue(r, QStringLiteral("q"));
        for (const QJsonObject &record : store.records) {
            const QJsonValue f = record.value(QStringLiteral("folder_id"));
            // Without folder_id every record passes. With 0 only records in no folder pass, and
            // with another id only those directly in that folder; records in its subfolders are
            // not included.
            if (byFolder && (folderId == 0 ? !f.isNull() : f.toInteger() != folderId)) continue;
            // The search text is matched against the person's name only, with upper and lower case
            // kept apart.
            if (!q.isEmpty() && !record.value(QStringLiteral("manual_person_name")).toString().contains(q)) continue;
            matching.append(record);
        }
        // Sorting precedes paging, since a page is a slice of the ordered matches. The store
        // itself keeps its own order.
        std::stable_sort(matching.begin(), matching.end(), recordBefore);
        QJsonArray items;
        // The start is widened to qsizetype before multiplying. For 18 matches and a page size of
        // 10, page 2 starts at index 10 and returns 8 records. A page past the end starts beyond
        // the list and returns none.
        for (qsizetype i = qsizetype(page - 1) * pageSize; i < matching.size() && items.size() < pageSize; ++i)
            items.append(matching[i]);
        return ScriptedResponse::json(
            QJsonObject{{QStringLiteral("transactions"), items},
                        {QStringLiteral("page"), page},
                        {QStringLiteral("page_size"), pageSize},
                        {QStringLiteral("total"), matching.size()},
                        {QStringLiteral("has_more"), qsizetype(page) * pageSize < matching.size()}});
    });
    // Creates a record or replaces the one with the same local_id, so a client may send the same
    // record again without making a duplicate.
    server.on("POST", kBase + QStringLiteral("/transactions"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        Store &store = m_byUser[user];
        QJsonObject record = r.json().toObject();
        const qint64 localId = record.value(QStringLiteral("local_id")).toInteger();
        // The list route's folder filter recognises "in no folder" by a null value, so a missing
        // folder_id is stored as an explicit null.
        if (!record.contains(QStringLiteral("folder_id"))) record.insert(QStringLiteral("folder_id"), QJsonValue::Null);
        // The server sets the status, whatever the client sent.
        record.insert(QStringLiteral("status"), QStringLiteral("active"));
        int sortOrder = 0;
        for (qsizetype i = 0; i < store.records.size(); ++i)
            if (store.records[i].value(QStringLiteral("local_id")).toInteger() == localId) {
                // The replaced record's place in the manual order carries over, so editing a
                // record does not move it. A sort_order in the request is ignored, and a new
                // record starts with 0.
                sortOrder = store.records[i].value(QStringLiteral("sort_order")).toInt();
                store.records.removeAt(i);
                // The loop has to end here: the removal shifted the later records, and a local_id
                // is held by one record at most.
                break;
            }
        record.insert(QStringLiteral("sort_order"), sortOrder);
        store.records.append(record);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("transaction"), record}});
    });
    // Two actions share this wildcard and are told apart by the end of the path; anything else
    // gets 404.
    server.on("POST", kBase + QStringLiteral("/transactions/*"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        Store &store = m_byUser[user];
        const qint64 localId = idAfter(r.path, kBase + QStringLiteral("/transactions/"));
        // The reply is fixed: nothing is sent, and the record is not looked up.
        if (r.path.endsWith(QStringLiteral("/sms")))
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("sent")}});
        if (!r.path.endsWith(QStringLiteral("/reminder"))) return notFound();
        const QJsonObject body = r.json().toObject();
        QJsonObject reminder{{QStringLiteral("local_id"), localId},
                             {QStringLiteral("remind_at"), body.value(QStringLiteral("remind_at"))},
                             {QStringLiteral("message"), body.value(QStringLiteral("message")).toString()},
                             {QStringLiteral("status"), QStringLiteral("pending")},
                             {QStringLiteral("attempts"), 0}};
        // A record has at most one reminder. Setting it again overwrites the old one under its old
        // id, so an id the client already holds stays usable for deletion; status and attempts
        // start afresh.
        for (QJsonObject &existing : store.reminders)
            if (existing.value(QStringLiteral("local_id")).toInteger() == localId) {
                reminder.insert(QStringLiteral("id"), existing.value(QStringLiteral("id")));
                existing = reminder;
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("reminder"), reminder}});
            }
        // Only a new reminder uses up an id from the counter.
        reminder.insert(QStringLiteral("id"), m_nextReminderId++);
        store.reminders.append(reminder);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("reminder"), reminder}});
    });
    // The AI expense analysis, made from the user's debit records: registered after the
    // record wildcard so that this path wins over it.
    server.on("POST", kBase + QStringLiteral("/transactions/ai-analysis"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        QHash<QString, qint64> byBusiness;
        qint64 total = 0;
        int count = 0;
        // as_const lets the loop read the list without detaching a shared copy.
        for (const QJsonObject &record : std::as_const(m_byUser[user].records)) {
            // Whatever is not marked credit counts as an expense, a record with a missing type
            // included.
            if (record.value(QStringLiteral("type")).toString() == QStringLiteral("credit")) continue;
            const qint64 rials = record.value(QStringLiteral("amount_rials")).toInteger();
            byBusiness[record.value(QStringLiteral("business_type")).toString()] += rials;
            total += rials;
            ++count;
        }
        static const QHash<QString, QString> kLabels = {{QStringLiteral("goods"), QStringLiteral("خرید کالا")},
                                                        {QStringLiteral("service"), QStringLiteral("خدمات")},
                                                        {QStringLiteral("rent"), QStringLiteral("اجاره")},
                                                        {QStringLiteral("salary"), QStringLiteral("حقوق")},
                                                        {QStringLiteral("loan_taken"), QStringLiteral("اقساط وام")},
                                                        {QStringLiteral("other"), QStringLiteral("سایر")}};
        QList<QPair<QString, qint64>> ranked(byBusiness.keyValueBegin(), byBusiness.keyValueEnd());
        // Largest amount first. The hash has no fixed order, so types with equal amounts may
        // appear either way round.
        std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        QJsonArray categories;
        // A business type without a label is shown as "other" but keeps its own entry, so that
        // label can appear more than once. The percentage is rounded to two decimals by scaling to
        // hundredths first: rent of 80 million in the seeded total of 171 million gives 46.78. A
        // total of 0 gives 0 instead of a division by zero.
        for (const auto &[business, rials] : ranked)
            categories.append(QJsonObject{
                {QStringLiteral("category"), kLabels.value(business, QStringLiteral("سایر"))},
                {QStringLiteral("amount_rials"), rials},
                {QStringLiteral("percent"), total > 0 ? std::round(10000.0 * double(rials) / double(total)) / 100 : 0},
                {QStringLiteral("explanation"),
                 QStringLiteral("بخش قابل توجهی از هزینه‌های ثبت‌شده شما")}});
        // A tenth of the expenses, split two to one between the suggestions below. The seeded
        // 171,000,000 rials give 17,100,000, split into 11,400,000 and 5,700,000. Whole-number
        // division can leave the two parts one rial short of the sum.
        const qint64 saving = total / 10;
        const QJsonArray opportunities = {
            QJsonObject{
                {QStringLiteral("title"), QStringLiteral("بازنگری در خریدهای عمده")},
                {QStringLiteral("action"),
                 QStringLiteral("خریدها را با دو تأمین‌کننده دیگر مقایسه کنید.")},
                {QStringLiteral("estimated_monthly_saving_rials"), saving * 2 / 3}},
            QJsonObject{{QStringLiteral("title"), QStringLiteral("بودجه ماهانه ثابت")},
                        {QStringLiteral("action"), QStringLiteral("برای هر دسته سقف ماهانه تعیین کنید.")},
                        {QStringLiteral("estimated_monthly_saving_rials"), saving / 3}}};
        // The amounts, categories, count and budget health follow from the user's records; the
        // summary is fixed text. Budget health changes only above 100,000,000 rials, so a total of
        // exactly that amount still reads good.
        const QJsonObject analysis{
            {QStringLiteral("summary"),
             QStringLiteral("بیشتر هزینه‌های شما در چند دسته محدود متمرکز است؛ با برنامه‌ریزی ماهانه می‌توانید "
                            "بخشی "
                            "از آن را کم کنید.")},
            {QStringLiteral("budget_health"),
             total > 100000000 ? QStringLiteral("needs_attention") : QStringLiteral("good")},
            {QStringLiteral("top_spending_categories"), categories},
            {QStringLiteral("saving_opportunities"), opportunities},
            {QStringLiteral("estimated_monthly_saving_rials"), saving},
            {QStringLiteral("warnings"),
             QJsonArray{QStringLiteral("اجاره بیش از نیمی از هزینه‌های شما است.")}},
            {QStringLiteral("transaction_count"), count},
            {QStringLiteral("total_expense_rials"), total},
            {QStringLiteral("cost_rials"), 50000}};
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("analysis"), analysis}});
    });
    server.on("DELETE", kBase + QStringLiteral("/transactions/*"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        Store &store = m_byUser[user];
        const qint64 localId = idAfter(r.path, kBase + QStringLiteral("/transactions/"));
        // Works for both lists because a reminder carries its record's local_id. Removing the
        // reminders with the record keeps them from pointing at something that is gone.
        const auto sameRecord = [localId](const QJsonObject &o) {
            return o.value(QStringLiteral("local_id")).toInteger() == localId;
        };
        store.records.removeIf(sameRecord);
        store.reminders.removeIf(sameRecord);
        // Deleting an unknown record gets the same answer, so a repeated request does no harm.
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}});
    });

    server.on("GET", kBase + QStringLiteral("/folders"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        QJsonArray folders;
        for (const QJsonObject &folder : m_byUser[user].folders) folders.append(folder);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("folders"), folders}});
    });
    server.on("POST", kBase + QStringLiteral("/folders"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        const QJsonObject body = r.json().toObject();
        const QJsonObject folder{{QStringLiteral("id"), m_nextFolderId++},
                                 {QStringLiteral("parent_id"), body.value(QStringLiteral("parent_id")).isDouble()
                                                                   ? body.value(QStringLiteral("parent_id"))
                                                                   : QJsonValue(QJsonValue::Null)},
                                 {QStringLiteral("name"), body.value(QStringLiteral("name")).toString()},
                                 {QStringLiteral("sort_order"), 0}};
        m_byUser[user].folders.append(folder);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("folder"), folder}}, 201);
    });
    server.on("PATCH", kBase + QStringLiteral("/folders/*"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        const qint64 id = idAfter(r.path, kBase + QStringLiteral("/folders/"));
        const QJsonObject body = r.json().toObject();
        // Both fields are replaced together, so the client has to send the name and the parent
        // even when it changes only one: a body without a name leaves the folder with an empty
        // one.
        for (QJsonObject &folder : m_byUser[user].folders)
            if (folder.value(QStringLiteral("id")).toInteger() == id) {
                folder.insert(QStringLiteral("name"), body.value(QStringLiteral("name")).toString());
                folder.insert(QStringLiteral("parent_id"), body.value(QStringLiteral("parent_id")));
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("folder"), folder}});
            }
        return notFound();
    });
    server.on("DELETE", kBase + QStringLiteral("/folders/*"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        Store &store = m_byUser[user];
        // The folder and every folder below it go; their records stay, in no folder.
        QList<qint64> gone{idAfter(r.path, kBase + QStringLiteral("/folders/"))};
        // The list grows while it is walked, hence the index and the size read anew each round. If
        // the shop folder is 2 and its suppliers folder 3, deleting 2 starts with {2}, finds 3 as
        // its child, and then looks for children of 3.
        for (qsizetype i = 0; i < gone.size(); ++i)
            for (const QJsonObject &folder : store.folders)
                if (folder.value(QStringLiteral("parent_id")).toInteger(-1) == gone[i])
                    gone.append(folder.value(QStringLiteral("id")).toInteger());
        // The folders are removed only after the search is complete, because the search follows
        // their parent links. The -1 default in these lookups keeps a null link from reading as 0,
        // the id an unreadable path segment gives.
        store.folders.removeIf(
            [&gone](const QJsonObject &f) { return gone.contains(f.value(QStringLiteral("id")).toInteger()); });
        for (QJsonObject &record : store.records)
            if (gone.contains(record.value(QStringLiteral("folder_id")).toInteger(-1)))
                record.insert(QStringLiteral("folder_id"), QJsonValue::Null);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}});
    });
    server.on("PUT", kBase + QStringLiteral("/reorder"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        Store &store = m_byUser[user];
        const QJsonArray items = r.json().toObject().value(QStringLiteral("items")).toArray();
        // An entry's position in the request becomes its place, counted from 1, with folders and
        // records in one shared numbering. Items the request leaves out keep their old value, and
        // ids that match nothing are passed over.
        for (int i = 0; i < items.size(); ++i) {
            const QJsonObject entry = items[i].toObject();
            const bool folder = entry.value(QStringLiteral("kind")).toString() == QLatin1String("folder");
            const qint64 id = entry.value(QStringLiteral("id")).toInteger();
            // The kind picks both the list to search and the key to compare, since folders are
            // known by id and records by local_id. Anything other than "folder" is treated as a
            // record.
            for (QJsonObject &o : folder ? store.folders : store.records)
                if (o.value(folder ? QStringLiteral("id") : QStringLiteral("local_id")).toInteger() == id)
                    o.insert(QStringLiteral("sort_order"), i + 1);
        }
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });
    server.on("GET", kBase + QStringLiteral("/reminders"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        QJsonArray reminders;
        for (const QJsonObject &reminder : m_byUser[user].reminders) reminders.append(reminder);
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("reminders"), reminders}});
    });
    server.on("DELETE", kBase + QStringLiteral("/reminders/*"), [this, userOf](const RecordedRequest &r) {
        const QString user = userOf(r);
        if (user.isEmpty()) return unauthorized();
        // This is the reminder's own id, not the local_id of its record; the record itself stays.
        const qint64 id = idAfter(r.path, kBase + QStringLiteral("/reminders/"));
        m_byUser[user].reminders.removeIf(
            [id](const QJsonObject &o) { return o.value(QStringLiteral("id")).toInteger() == id; });
        return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}});
    });
}
