/*
 * Runs the credit workflows that wait on the server: loading a page of events, downloading a
 * report, checking whether an assessment may open and sending its answers. The three notifiers
 * share one pattern: a method sets the busy state at once, then passes a QPointer to itself and
 * copies of what the request needs to a flow coroutine. The flow awaits the client, turns an
 * exception into a state or a result, and touches the holder again only if it still exists. A sent
 * assessment also reaches beyond its own form, to the assessed transactions, the sync generation
 * and the counterparty's cached entries.
 */
#include "features/credit/presentation/providers/credit_flows.h"

#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/network_error.h"
#include "core/providers/provider_container.h"
#include "core/sync/page_sync.h"
#include "features/credit/presentation/credit_texts.h"
#include "features/credit/presentation/providers/credit_providers.h"
#include "features/seller/presentation/providers/seller_providers.h"

#include <QJsonObject>

namespace {

// The "error" text of a JSON object body, when it has one.
std::optional<QString> serverErrorText(const NetworkError &error) {
    const QJsonValue body = error.responseData();
    if (!body.isObject()) return std::nullopt;
    const QJsonValue text = body.toObject().value(QStringLiteral("error"));
    // A missing key reads as undefined and is treated like an explicit null: no server text.
    if (text.isUndefined() || text.isNull()) return std::nullopt;
    if (text.isString()) return text.toString();
    // A number still yields text, 12 becoming "12", while an object or array yields an empty
    // string that counts as present.
    return text.toVariant().toString();
}

// A finished task for callers that start no work; its outcome has neither a failure nor a saved
// report.
QCoro::Task<CreditReportDownload::Outcome> nothingDownloaded() { co_return CreditReportDownload::Outcome{}; }

} // namespace

// ---- the events page ----------------------------------------------------------------------------

CreditEventsPager::CreditEventsPager(std::shared_ptr<CreditApi> api, QObject *parent)
    : Notifier(CreditEventsState{}, parent), m_api(std::move(api)) {}

// The copied state keeps the page already received, so only the flags change until the flow
// delivers.
QCoro::Task<void> CreditEventsPager::load(int page) {
    CreditEventsState next = state();
    next.loading = true;
    next.failed = false;
    setState(next);
    return loadFlow(QPointer(this), m_api, page);
}

QCoro::Task<void> CreditEventsPager::loadFlow(QPointer<CreditEventsPager> self, std::shared_ptr<CreditApi> api,
                                              int page) {
    std::optional<CreditEventsPage> received;
    try {
        // The throw lands in the catch below, so a missing client ends like a failed request:
        // `received` stays empty and the state says failed.
        if (!api) throw StateError(QStringLiteral("credit_client_unavailable"));
        received = co_await api->fetchEventsPage(page);
    } catch (...) {
    }
    if (!self) co_return;
    // Read again after the wait rather than carried over from load, so the update builds on the
    // state as it is now. On failure the earlier page stays in it.
    CreditEventsState next = self->state();
    next.loading = false;
    if (received)
        next.page = *received;
    else
        next.failed = true;
    self->setState(next);
}

// ---- the credit report download --------------------------------------------------------------------

QString creditReportFailureMessage(const std::exception_ptr &error) {
    // Rethrowing lets the handlers pick the text by type. A null error throws nothing and falls
    // through to the generic text at the end.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        // Without a server text the mapper gets an empty string, not the exception's own message;
        // failureResult differs here and passes that message.
        return mapApiError(serverErrorText(e).value_or(QString()));
    } catch (const TessaroException &e) {
        QString text = e.toString();
        // The prefix is 11 characters long, so "Exception: pdf_empty" becomes "pdf_empty" and then
        // matches the codes below, which give the generic text.
        if (text.startsWith(QLatin1String("Exception: "))) text = text.mid(11);
        if (text.isEmpty() || text == QLatin1String("pdf_failed") || text == QLatin1String("pdf_empty"))
            return CreditTexts::reportFailed;
        return text;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? CreditTexts::reportFailed : text;
    } catch (...) {
    }
    return CreditTexts::reportFailed;
}

CreditReportDownload::CreditReportDownload(std::shared_ptr<CreditApi> api, QObject *parent)
    : Notifier(false, parent), m_api(std::move(api)) {}

QCoro::Task<CreditReportDownload::Outcome> CreditReportDownload::download(std::optional<QString> hash) {
    // The state itself is the busy flag. It is set before the flow starts, so a second press finds
    // it true and sends nothing.
    if (state()) return nothingDownloaded();
    setState(true);
    return downloadFlow(QPointer(this), m_api, std::move(hash));
}

QCoro::Task<CreditReportDownload::Outcome> CreditReportDownload::downloadFlow(QPointer<CreditReportDownload> self,
                                                                              std::shared_ptr<CreditApi> api,
                                                                              std::optional<QString> hash) {
    std::exception_ptr error;
    bool saved = false;
    try {
        if (!api) throw StateError(QStringLiteral("pdf_failed"));
        saved = co_await api->shareCreditReportPdf(hash);
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared after success and failure alike, otherwise every later press would be turned away.
    // If the holder is gone the outcome is still returned to the caller.
    if (self) self->setState(false);
    if (!error) co_return Outcome{std::nullopt, saved};
    co_return Outcome{creditReportFailureMessage(error), false};
}

// ---- the peer assessment -------------------------------------------------------------------------

QCoro::Task<AssessmentGate> checkAssessmentGate(ProviderContainer *container, qint64 localTransactionId) {
    if (localTransactionId < 1) co_return AssessmentGate::invalidId;
    if (!container) co_return AssessmentGate::invalidId;
    // The raw pointer cannot tell whether the container outlived the wait below; the guard can.
    QPointer<ProviderContainer> guard(container);
    std::shared_ptr<ReviewedTransactionIdsNotifier> reviewed = reviewedTransactionIdsProvider.notifier(*container);
    if (reviewed->isReviewed(localTransactionId)) co_return AssessmentGate::alreadyAssessed;
    QList<qint64> ids{localTransactionId};
    // A failed sync is swallowed in syncFlow and adds no ids. The check afterwards then rests on
    // what was known locally, and an id not in the set gives open.
    auto sync = reviewed->syncFromServer(ids);
    co_await std::move(sync);
    if (!guard) co_return AssessmentGate::invalidId;
    // The account may have changed meanwhile: ask the holder that is current now.
    reviewed = reviewedTransactionIdsProvider.notifier(*guard);
    co_return reviewed->isReviewed(localTransactionId) ? AssessmentGate::alreadyAssessed : AssessmentGate::open;
}

std::optional<QString> PeerAssessmentState::answerOf(int questionId) const {
    for (const auto &[id, answer] : answers)
        if (id == questionId) return answer;
    return std::nullopt;
}

PeerAssessmentForm::PeerAssessmentForm(ProviderContainer *container, qint64 localTransactionId, QString nationalIdHash,
                                       QObject *parent)
    : Notifier(PeerAssessmentState{}, parent), m_container(container), m_localTransactionId(localTransactionId),
      m_hash(std::move(nationalIdHash)) {}

// Keeps one entry per question, in its first place: with answers 3=A and 5=B, choosing C for 3
// gives 3=C and 5=B. canSave counts entries and relies on this.
void PeerAssessmentForm::choose(int questionId, const QString &option) {
    PeerAssessmentState next = state();
    bool replaced = false;
    for (auto &[id, answer] : next.answers)
        if (id == questionId) {
            answer = option;
            replaced = true;
        }
    if (!replaced) next.answers.append({questionId, option});
    setState(next);
}

bool PeerAssessmentForm::canSave(int questionCount) const {
    // With five questions, four answers are refused and five accepted. The ids are not compared,
    // only their number.
    return !state().submitting && state().answers.size() >= questionCount;
}

AssessmentSubmitResult PeerAssessmentForm::failureResult(const std::exception_ptr &error) {
    AssessmentSubmitResult result;
    result.kind = AssessmentSubmitResult::Kind::failed;
    // Set before the rethrow, so a null error or one that is not a NetworkError keeps this generic
    // text.
    result.message = CreditTexts::submitFailed;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        const std::optional<QString> serverText = serverErrorText(e);
        // Either sign is enough, and the server's text may be part of a longer message. This case
        // is not a failure to show, so the message is emptied.
        if (e.statusCode() == 409 || (serverText && serverText->contains(CreditTexts::alreadyAssessedServerText))) {
            result.kind = AssessmentSubmitResult::Kind::alreadyAssessed;
            result.message.clear();
            return result;
        }
        result.message = mapApiError(serverText ? *serverText : e.message());
    } catch (...) {
    }
    return result;
}

// Sends whatever answers are held without asking canSave, so the caller checks that first. The
// flow gets its own copy, and a later choose does not alter the request under way.
QCoro::Task<AssessmentSubmitResult> PeerAssessmentForm::submit() {
    PeerAssessmentState next = state();
    next.submitting = true;
    setState(next);
    std::shared_ptr<CreditApi> api = m_container ? m_container->read(creditApiProvider) : nullptr;
    return submitFlow(QPointer(this), api, state().answers, m_localTransactionId, m_hash);
}

QCoro::Task<AssessmentSubmitResult> PeerAssessmentForm::submitFlow(QPointer<PeerAssessmentForm> self,
                                                                   std::shared_ptr<CreditApi> api,
                                                                   CreditApi::Answers answers, qint64 id,
                                                                   QString hash) {
    std::exception_ptr error;
    try {
        if (!api) throw StateError(QStringLiteral("credit_client_unavailable"));
        co_await api->submitAssessment(answers, id, hash);
    } catch (...) {
        error = std::current_exception();
    }
    AssessmentSubmitResult result;
    if (!error)
        result.kind = AssessmentSubmitResult::Kind::sent;
    else
        result = failureResult(error);
    // The caller still learns how the submit ended, but without the holder nothing is marked or
    // invalidated.
    if (!self) co_return result;
    // The marks come before `submitting` is cleared, so a listener that sees the submit end
    // already finds the transaction assessed.
    if (result.kind == AssessmentSubmitResult::Kind::sent) self->applySent();
    if (result.kind == AssessmentSubmitResult::Kind::alreadyAssessed) self->markAssessed();
    PeerAssessmentState next = self->state();
    next.submitting = false;
    self->setState(next);
    co_return result;
}

void PeerAssessmentForm::markAssessed() {
    // The notifier is looked up at this moment, not kept from the press, so the mark goes to the
    // one now registered.
    if (m_container) reviewedTransactionIdsProvider.notifier(*m_container)->markReviewed(m_localTransactionId);
}

void PeerAssessmentForm::applySent() {
    if (!m_container) return;
    markAssessed();
    // A step from 4 to 5, say, gives whatever watches the generation a changed value to react to.
    syncGenerationProvider.update(*m_container, [](int generation) { return generation + 1; });
    // Both entries are keyed by this form's hash, so those of other contacts stay as they are.
    contactCreditEnsureProvider.invalidate(*m_container, m_hash);
    contactDetailProvider.invalidate(*m_container, m_hash);
}
