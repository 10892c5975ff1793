#pragma once

#include "core/providers/async_value.h"
#include "core/providers/provider.h"
#include "features/credit/data/credit_api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

class AppDatabase;
class HttpClient;
class ProviderContainer;

// The user's own credit state: the effective score and grade, the score history and the
// recent score changes.
struct CreditData {
    int score = 0;
    QString grade;
    QList<CreditHistoryPoint> history;
    QList<CreditEvent> events;

    bool operator==(const CreditData &) const = default;
};

// Loads the user's credit state: the server's score (at most 8 s), else the score and grade
// last cached in the account's settings, then the defaults. Network and server failures never
// reach the state; only a failed read of the cache does.
class CreditDataNotifier : public Notifier<AsyncValue<CreditData>> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kScoreTimeout{8000};
    static inline const QString kScoreKey = QStringLiteral("credit.score.local");
    static inline const QString kGradeKey = QStringLiteral("credit.grade.local");

    // Every load reads through `client` and caches in `database` (the active account's).
    CreditDataNotifier(std::shared_ptr<HttpClient> client, AppDatabase *database, QObject *parent = nullptr);

    // Starts the first load (the registry calls it once when it creates the holder).
    void build();
    // Back to loading (the shown data is dropped), then the load's result.
    QCoro::Task<void> refresh();
    // The registry dropped the holder: loads still on their way set nothing.
    void dispose() { m_alive = false; }

    static QCoro::Task<CreditData> load(std::shared_ptr<HttpClient> client, QPointer<AppDatabase> database);

private:
    static QCoro::Task<void> loadFlow(QPointer<CreditDataNotifier> self);

    std::shared_ptr<HttpClient> m_client;
    AppDatabase *m_database;
    bool m_alive = true;
};

// The local transaction ids of the active account known to be assessed; empty at the start
// and after every change of the active account.
class ReviewedTransactionIdsNotifier : public Notifier<QSet<qint64>> {
    Q_OBJECT
public:
    explicit ReviewedTransactionIdsNotifier(ProviderContainer *container, QObject *parent = nullptr);

    bool isReviewed(qint64 localTransactionId) const;
    void markReviewed(qint64 localTransactionId);
    // Adds every id of 1 or more; the set is published again even when nothing was added.
    void markReviewedAll(const QSet<qint64> &ids);
    // Asks the server which of the ids are assessed and adds them; never fails.
    QCoro::Task<void> syncFromServer(QList<qint64> ids);

private:
    static QCoro::Task<void> syncFlow(QPointer<ReviewedTransactionIdsNotifier> self, std::shared_ptr<CreditApi> api,
                                      QList<qint64> ids);

    QPointer<ProviderContainer> m_container;
};

// The credit service over the shared HTTP client.
extern Provider<std::shared_ptr<CreditApi>> creditApiProvider;
// The user's own credit state; dropped on every account switch.
extern NotifierProvider<CreditDataNotifier> creditDataProvider;
extern NotifierProvider<ReviewedTransactionIdsNotifier> reviewedTransactionIdsProvider;
// Whether the reviewed-id set holds that local transaction id.
extern ProviderFamily<Provider<bool>, qint64> transactionAssessmentReviewedProvider;
// The assessment questions, fetched once per credit service instance (a failure included).
extern FutureProvider<QList<AssessmentQuestion>> assessmentQuestionsProvider;
