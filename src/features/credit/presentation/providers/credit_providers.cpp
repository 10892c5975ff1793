/*
 * Holds the user's credit state and the set of assessed transactions, and registers both with the
 * providers built on them. A credit load asks the server under a time limit and writes the score
 * and grade to the account's database; when any step fails, it reads those two back from there
 * instead. The assessed ids gather in memory from local marks and server answers. Both notifiers
 * are registered per account, so neither a score nor an assessed id carries over to another one.
 */
#include "features/credit/presentation/providers/credit_providers.h"

#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/async/with_timeout.h"
#include "core/credit/credit_defaults.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/json_fields.h"

#include <QJsonArray>

namespace {

// Taking the client by value keeps it alive in the coroutine's frame for as long as the request is
// out.
QCoro::Task<HttpResponse> scoreRequest(std::shared_ptr<HttpClient> client) {
    co_return co_await client->get(QStringLiteral("/api/v1/credit/score"));
}

// The objects of a list under `key`; none when it is missing or null.
QList<QJsonObject> objectsUnder(const QJsonObject &json, const QString &key) {
    return json_fields::objectList(json, key);
}

// The stored score text as a decimal integer; 0 when it is missing or does not parse.
int cachedScore(const std::optional<QString> &text) {
    if (!text) return 0;
    // "712" gives 712, while "71x" or a number too large for an int gives 0.
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    return ok ? value : 0;
}

// Inside a coroutine the throw is stored in the task, so a missing client reaches the provider as
// a failed future, not as an exception from its builder.
QCoro::Task<QList<AssessmentQuestion>> questionsOf(std::shared_ptr<CreditApi> api) {
    if (!api) throw StateError(QStringLiteral("credit_client_unavailable"));
    co_return co_await api->fetchQuestions();
}

} // namespace

// ---- the user's credit state ----------------------------------------------------------------

CreditDataNotifier::CreditDataNotifier(std::shared_ptr<HttpClient> client, AppDatabase *database, QObject *parent)
    : Notifier(AsyncValue<CreditData>::loading(), parent), m_client(std::move(client)), m_database(database) {}

// Works on its arguments alone, so the notifier may go away while it waits. The first part tries
// the server and the second falls back to the cache; both end in the same defaulting step.
QCoro::Task<CreditData> CreditDataNotifier::load(std::shared_ptr<HttpClient> client, QPointer<AppDatabase> database) {
    int score = 0;
    QString grade;
    QList<CreditHistoryPoint> history;
    QList<CreditEvent> events;
    bool failed = false;
    try {
        if (!client) throw StateError(QStringLiteral("credit_client_unavailable"));
        // An empty result means the time ran out. It is turned into an exception so that a slow
        // server takes the same way to the cache as a failing one.
        const std::optional<HttpResponse> response = co_await withTimeout(scoreRequest(client), kScoreTimeout);
        if (!response) throw StateError(QStringLiteral("credit_score_timeout"));
        if (!response->data.isObject()) throw TypeError(QStringLiteral("the score answer is not an object"));
        const QJsonObject body = response->data.toObject();
        score = credit_json::optionalInt(body, QStringLiteral("score")).value_or(0);
        grade = json_fields::optionalString(body, QStringLiteral("grade")).value_or(QString());
        // Filled in a local list and assigned when complete, so a point that fails to parse leaves
        // the history empty rather than half read. Once assigned, the history is returned even if
        // a later step fails and the score comes from the cache.
        QList<CreditHistoryPoint> points;
        for (const QJsonObject &point : objectsUnder(body, QStringLiteral("history")))
            points.append(CreditHistoryPoint::fromJson(point));
        history = points;
        // Read once, so every event of this answer is measured against the same moment.
        const QDateTime now = Clock::instance().now();
        QList<CreditEvent> changes;
        for (const QJsonObject &event : objectsUnder(body, QStringLiteral("events")))
            changes.append(CreditEvent::fromJson(event, QString(), now));
        events = changes;
        // The account's database can go while the score is awaited (a sign-out, a switch):
        // it is looked up again after every wait.
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        // Stored as decimal text, the form cachedScore parses. The writes sit inside the try, so a
        // failed one also leads to the cache.
        co_await database->userSettingsDao().set(kScoreKey, QString::number(score));
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        co_await database->userSettingsDao().set(kGradeKey, grade);
    } catch (...) {
        failed = true;
    }
    // The fallback stands outside the handler because C++ does not allow co_await in a catch
    // block; the flag carries the failure over.
    if (failed) {
        // The cache stands in for the server; a failure to read it is the only one shown.
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        const std::optional<QString> storedScore = co_await database->userSettingsDao().get(kScoreKey);
        if (!database) throw StateError(QStringLiteral("database_unavailable"));
        const std::optional<QString> storedGrade = co_await database->userSettingsDao().get(kGradeKey);
        score = cachedScore(storedScore);
        grade = storedGrade.value_or(QString());
    }
    // A missing field or an empty cache arrives here as score 0 or an empty grade, and the
    // defaults decide what is shown for them.
    const CreditDefaults::Effective effective = CreditDefaults::effective(score, grade);
    CreditData data;
    data.score = effective.score;
    data.grade = effective.grade;
    data.history = history;
    data.events = events;
    co_return data;
}

// Starts the first load without waiting for it. The constructor has already set the loading state,
// so unlike refresh this sets none.
void CreditDataNotifier::build() { runDetached(loadFlow(QPointer(this)), QStringLiteral("credit score")); }

QCoro::Task<void> CreditDataNotifier::refresh() {
    setState(AsyncValue<CreditData>::loading());
    return loadFlow(QPointer(this));
}

QCoro::Task<void> CreditDataNotifier::loadFlow(QPointer<CreditDataNotifier> self) {
    if (!self) co_return;
    // Both are copied out before the wait, since `self` may be gone after it. The database becomes
    // a QPointer again as load's parameter, which lets load notice its removal.
    std::shared_ptr<HttpClient> client = self->m_client;
    AppDatabase *database = self->m_database;
    std::optional<CreditData> loaded;
    std::exception_ptr error;
    try {
        loaded = co_await load(client, database);
    } catch (...) {
        error = std::current_exception();
    }
    // The object may be destroyed, or still be held with `m_alive` false; in both cases the result
    // is dropped.
    if (!self || !self->m_alive) co_return;
    // An error gets here only when the cache could not stand in, because load handles the server's
    // failures itself.
    self->setState(loaded ? AsyncValue<CreditData>::data(*loaded) : AsyncValue<CreditData>::failure(error));
}

// ---- the reviewed transactions ----------------------------------------------------------------

ReviewedTransactionIdsNotifier::ReviewedTransactionIdsNotifier(ProviderContainer *container, QObject *parent)
    : Notifier({}, parent), m_container(container) {}

bool ReviewedTransactionIdsNotifier::isReviewed(qint64 localTransactionId) const {
    return localTransactionId >= 1 && state().contains(localTransactionId);
}

void ReviewedTransactionIdsNotifier::markReviewed(qint64 localTransactionId) {
    // Ids below 1 are kept out here and in markReviewedAll, matching the range isReviewed accepts.
    if (localTransactionId < 1) return;
    QSet<qint64> next = state();
    next.insert(localTransactionId);
    setState(std::move(next));
}

// Adds to the set and never removes: {3} with {0, 5} becomes {3, 5}. One setState covers the whole
// batch, so listeners are not told once per id.
void ReviewedTransactionIdsNotifier::markReviewedAll(const QSet<qint64> &ids) {
    QSet<qint64> next = state();
    for (const qint64 id : ids)
        if (id >= 1) next.insert(id);
    setState(std::move(next));
}

QCoro::Task<void> ReviewedTransactionIdsNotifier::syncFromServer(QList<qint64> ids) {
    // The client is read at the time of the call; without one the flow ends quietly and the set
    // stays as it is.
    std::shared_ptr<CreditApi> api = m_container ? m_container->read(creditApiProvider) : nullptr;
    return syncFlow(QPointer(this), api, std::move(ids));
}

QCoro::Task<void> ReviewedTransactionIdsNotifier::syncFlow(QPointer<ReviewedTransactionIdsNotifier> self,
                                                           std::shared_ptr<CreditApi> api, QList<qint64> ids) {
    QList<qint64> kept;
    for (const qint64 id : ids)
        if (id >= 1) kept.append(id);
    // With no valid id left there is nothing to ask, so no request is sent.
    if (kept.isEmpty() || !api) co_return;
    QSet<qint64> reviewed;
    try {
        reviewed = co_await api->fetchReviewedTransactionIds(kept);
    } catch (...) {
        // A failed request leaves the set untouched and the caller untold; checkAssessmentGate
        // then decides by the ids already known.
        co_return;
    }
    if (!self || reviewed.isEmpty()) co_return;
    self->markReviewedAll(reviewed);
}

// ---- the registry entries ----------------------------------------------------------------------

Provider<std::shared_ptr<CreditApi>> creditApiProvider("creditApiProvider", [](Ref &ref) {
    return std::make_shared<CreditApi>(AccountWork::ofEntry(ref).client(ref));
});

NotifierProvider<CreditDataNotifier> creditDataProvider("creditDataProvider", [](Ref &ref) {
    // Read, not watched: the account switch drops this entry, and nothing else changes them.
    // The score is asked with the account whose database keeps it.
    const AccountWork owner(ref.read(activeAccountHashProvider).value_or(QString()));
    auto notifier = std::make_shared<CreditDataNotifier>(owner.client(ref.container()), ref.read(appDatabaseProvider));
    // A shared pointer in the callback would make the entry's own cleanup keep the notifier alive.
    std::weak_ptr<CreditDataNotifier> weak = notifier;
    ref.onDispose([weak] {
        if (const auto n = weak.lock()) n->dispose();
    });
    // Started last, once a shared pointer owns the notifier and its disposal is arranged, because
    // the flow refers back to it through a QPointer.
    notifier->build();
    return notifier;
});

NotifierProvider<ReviewedTransactionIdsNotifier> reviewedTransactionIdsProvider(
    "reviewedTransactionIdsProvider", [](Ref &ref) {
        // The value is not used; watching it rebuilds the entry on an account change, which starts
        // again with an empty set.
        ref.watch(activeAccountHashProvider);
        return std::make_shared<ReviewedTransactionIdsNotifier>(&ref.container());
    });

// For an id below 1 the check stops before the watch, so such an entry does not depend on the set.
ProviderFamily<Provider<bool>, qint64> transactionAssessmentReviewedProvider(
    "transactionAssessmentReviewedProvider",
    [](Ref &ref, const qint64 &id) { return id >= 1 && ref.watch(reviewedTransactionIdsProvider).contains(id); });

FutureProvider<QList<AssessmentQuestion>> assessmentQuestionsProvider("assessmentQuestionsProvider", [](Ref &ref) {
    // Watching the client means the questions are fetched again when it is replaced.
    return questionsOf(ref.watch(creditApiProvider));
});

// A score and the assessed transactions belong to the account that asked for them.
[[maybe_unused]] static const bool creditDataScoped = AccountScope::registerPerAccount(creditDataProvider);
// Statics of one source file are initialized in the order they are defined, so the registrations
// must stay below the providers they name.
[[maybe_unused]] static const bool reviewedIdsScoped = AccountScope::registerPerAccount(reviewedTransactionIdsProvider);
