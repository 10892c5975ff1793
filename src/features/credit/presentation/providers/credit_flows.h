#pragma once

#include "core/providers/notifier.h"
#include "features/credit/data/credit_api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class ProviderContainer;

// ---- the events page ----------------------------------------------------------------------------

struct CreditEventsState {
    std::optional<CreditEventsPage> page; // the last page received
    bool failed = false;                  // the last load failed
    bool loading = true;

    bool operator==(const CreditEventsState &) const = default;
    // Only the very first load, or one after a failure that left no page, shows the placeholder.
    bool showsPlaceholder() const { return loading && !page; }
};

// The pages of the user's credit events, ten at a time. A load keeps the page received before
// on screen until its own result arrives.
class CreditEventsPager : public Notifier<CreditEventsState> {
    Q_OBJECT
public:
    explicit CreditEventsPager(std::shared_ptr<CreditApi> api, QObject *parent = nullptr);

    QCoro::Task<void> load(int page);
    // A failed load starts again from the first page.
    QCoro::Task<void> retry() { return load(1); }

    int currentPage() const { return state().page ? state().page->page : 1; }
    int pageCount() const { return state().page ? state().page->totalPages : 0; }
    bool canGoBack() const { return !state().loading && currentPage() > 1; }
    bool canGoForward() const { return !state().loading && currentPage() < pageCount(); }

private:
    static QCoro::Task<void> loadFlow(QPointer<CreditEventsPager> self, std::shared_ptr<CreditApi> api, int page);
    std::shared_ptr<CreditApi> m_api;
};

// ---- the credit report download --------------------------------------------------------------------

// The text a failed credit report download shows: for an HTTP error the mapped server
// "error" text; otherwise the failure's own text, or the generic retry text for an empty
// one, a missing report or an empty document.
QString creditReportFailureMessage(const std::exception_ptr &error);

// One press of the report button: the user's own report (no hash) or a counterparty's,
// fetched once, built and offered for saving. `downloading` is the state.
class CreditReportDownload : public Notifier<bool> {
    Q_OBJECT
public:
    explicit CreditReportDownload(std::shared_ptr<CreditApi> api, QObject *parent = nullptr);

    // How one press ended: the failure's message, or whether the report was saved (a
    // cancelled dialog and a press while a download runs: neither).
    struct Outcome {
        std::optional<QString> failure;
        bool saved = false;
    };

    bool isDownloading() const { return state(); }
    // A press while a download runs does nothing.
    QCoro::Task<Outcome> download(std::optional<QString> hash = std::nullopt);

private:
    static QCoro::Task<Outcome> downloadFlow(QPointer<CreditReportDownload> self, std::shared_ptr<CreditApi> api,
                                             std::optional<QString> hash);
    std::shared_ptr<CreditApi> m_api;
};

// ---- the peer assessment -------------------------------------------------------------------------

// Whether the assessment of one transaction may open.
enum class AssessmentGate { invalidId, alreadyAssessed, open };

// An id below 1 is refused at once; an id known as assessed, locally or after asking the
// server, is refused as assessed.
QCoro::Task<AssessmentGate> checkAssessmentGate(ProviderContainer *container, qint64 localTransactionId);

struct PeerAssessmentState {
    CreditApi::Answers answers; // in the order first answered
    bool submitting = false;

    bool operator==(const PeerAssessmentState &) const = default;
    std::optional<QString> answerOf(int questionId) const;
};

// How a submit ended.
struct AssessmentSubmitResult {
    enum class Kind { sent, alreadyAssessed, failed };
    Kind kind = Kind::failed;
    QString message; // for failed

    bool operator==(const AssessmentSubmitResult &) const = default;
};

// The answers of one transaction's assessment and their submit. A holder that goes away while
// its submit runs applies nothing.
class PeerAssessmentForm : public Notifier<PeerAssessmentState> {
    Q_OBJECT
public:
    PeerAssessmentForm(ProviderContainer *container, qint64 localTransactionId, QString nationalIdHash,
                       QObject *parent = nullptr);

    // Sets (or changes) the answer of a question; an answer once given cannot be cleared.
    void choose(int questionId, const QString &option);
    // Every one of `questionCount` questions is answered and no submit runs.
    bool canSave(int questionCount) const;
    // Sends the answers. On success the transaction is marked assessed, the sync generation
    // rises and the counterparty's credit is read again; a 409 (or the server's text for it)
    // marks it assessed too.
    QCoro::Task<AssessmentSubmitResult> submit();

    qint64 localTransactionId() const { return m_localTransactionId; }
    const QString &nationalIdHash() const { return m_hash; }

    // The result of a failed submit.
    static AssessmentSubmitResult failureResult(const std::exception_ptr &error);

private:
    static QCoro::Task<AssessmentSubmitResult> submitFlow(QPointer<PeerAssessmentForm> self,
                                                          std::shared_ptr<CreditApi> api, CreditApi::Answers answers,
                                                          qint64 id, QString hash);
    void applySent();
    void markAssessed();

    QPointer<ProviderContainer> m_container;
    qint64 m_localTransactionId;
    QString m_hash;
};
