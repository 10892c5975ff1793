/*
 * Drives the page of one transaction: it reads the server's copy, runs the status, deletion,
 * payment and review actions, and prepares reminders and documents. start() sets the key, the side
 * and the account; each public method then hands a guarded pointer and the present generation to a
 * static flow. After a wait a flow goes on only if the notifier exists and its generation still
 * holds, and it speaks only for the same account. Status, deletion and review go through runKeyed,
 * which holds a busy key while they run, and a success ends in a fresh read or in closing the
 * page.
 */
#include "features/seller/presentation/providers/transaction_detail_notifier.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/errors/user_text_attempt.h"
#include "core/exceptions/app_exceptions.h"
#include "core/export/invoice_party_resolver.h"
#include "core/export/invoice_service.h"
#include "core/export/transaction_receipt_service.h"
#include "core/ledger/ledger_arithmetic.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/app_container.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/user_refresh.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/transaction_detail_texts.h"

// Needs a credit with no deletion requested and at least one installment not paid: two paid and
// one open give true, while a credit without installments gives false.
bool offersSmsReminder(const Transaction &tx) {
    if (tx.type != TransactionType::credit || tx.status == TransactionStatus::deletionRequested) return false;
    for (const Installment &i : tx.installments)
        if (i.status != InstallmentStatus::paid) return true;
    return false;
}

// Empty while a transaction is shown, even if the latest read failed, and before the first read
// has ended. After that it is the read's error, or the not-found text when the read succeeded
// without a result.
QString TransactionDetailState::message() const {
    if (shown() || !readOnce) return {};
    return readError.isEmpty() ? TxDetailTexts::notFound : readError;
}

// The local id stays the one the page was opened with, but the counterparty comes from the shown
// transaction, which may name it when the opening key left it empty.
LedgerKey TransactionDetailState::shownKey() const {
    const std::optional<Transaction> tx = shown();
    return LedgerKey(key.localId(), tx ? tx->counterpartyHash : key.counterpartyHash());
}

namespace {

QCoro::Task<std::optional<Transaction>> readDetailFromServer(std::shared_ptr<TransactionRepository> repo,
                                                             LedgerKey key) {
    // No repository counts as a read that found nothing, not as a failed one.
    if (!repo) co_return std::nullopt;
    co_return co_await repo->fetchDetailFromServer(key);
}

// Given to tryForUserText by runKeyed, so that a failed action gets the wording for changes; reads
// go without it.
QString detailMutationText(const std::exception &error) { return mutationErrorMessage(error); }

} // namespace

// The source is kept rather than a repository: repository() calls it anew for each flow.
TransactionDetailNotifier::TransactionDetailNotifier(RepoSource repo, QObject *parent)
    : FormNotifier(TransactionDetailState{}, parent), m_repo(std::move(repo)), m_work(AccountWork::ofActive()) {}

void TransactionDetailNotifier::start(qint64 id, const QString &counterpartyHash, std::optional<Transaction> handedOver,
                                      bool sellerView, std::optional<QString> viewerHash) {
    // Raised before the state is replaced, so answers still on their way for the former
    // transaction are dropped. Nothing is read here; that is left to reload().
    ++m_generation;
    m_work = AccountWork::ofActive();
    QString counterparty = counterpartyHash.trimmed();
    // Must come before handedOver is moved into the state below. A blank hash with a handed-over
    // transaction of counterparty "abc" gives a key with "abc".
    if (counterparty.isEmpty() && handedOver) counterparty = handedOver->counterpartyHash.trimmed();
    TransactionDetailState s;
    s.key = LedgerKey(id, counterparty);
    s.sellerView = sellerView;
    s.viewerHash = std::move(viewerHash);
    s.handedOver = std::move(handedOver);
    // Replaces the whole state, so busy keys, errors and loaded data of the former transaction do
    // not carry over.
    setState(std::move(s));
}

// Makes the number held by every running flow stale; their requests are not cancelled, only their
// answers ignored.
void TransactionDetailNotifier::dispose() { ++m_generation; }

// Turns a failing source into null, so each flow has to handle null: most stop or read nothing,
// the reminder uses the page's copy, and the payment throws because its caller waits for an
// outcome.
std::shared_ptr<TransactionRepository> TransactionDetailNotifier::repository() const {
    try {
        return m_repo ? m_repo() : nullptr;
    } catch (const std::exception &) {
        return nullptr; // no signed-in account's services: nothing to read or change
    }
}

bool TransactionDetailNotifier::live(int generation) const { return current(generation) && m_work.isCurrent(); }

// Confirming installment 3 gives "confirm_payment_3", so a review in progress does not hold back
// the same step on another installment.
QString TransactionDetailNotifier::reviewKey(int installmentNumber, bool confirm) {
    return QStringLiteral("%1_payment_%2")
        .arg(confirm ? QStringLiteral("confirm") : QStringLiteral("reject"))
        .arg(installmentNumber);
}

// ---- reads -------------------------------------------------------------------------------------

QCoro::Task<void> TransactionDetailNotifier::reload() { return readFlow(QPointer(this), m_generation); }

QCoro::Task<void> TransactionDetailNotifier::readFlow(QPointer<TransactionDetailNotifier> self, int generation) {
    if (!self) co_return;
    self->update([](TransactionDetailState &s) { s.loading = true; });
    QCoro::Task<std::optional<Transaction>> reading = readDetailFromServer(self->repository(), self->state().key);
    QCoro::Task<UserAttempt<std::optional<Transaction>>> trying = tryForUserText(std::move(reading));
    const UserAttempt<std::optional<Transaction>> read = co_await std::move(trying);
    // A stale answer leaves the state alone, loading flag included, since start() may have put
    // another transaction's state there.
    if (!self || !self->live(generation)) co_return;
    self->update([&read](TransactionDetailState &s) {
        s.loading = false;
        s.readOnce = true;
        // Counts failed reads as well as successful ones.
        ++s.reads;
        s.readError = read.failure;
        // A failed read keeps the last value; a read that found nothing drops it.
        if (read.value) s.loaded = *read.value;
    });
}

QCoro::Task<void> TransactionDetailNotifier::refresh() { return refreshFlow(QPointer(this), m_generation); }

QCoro::Task<void> TransactionDetailNotifier::refreshFlow(QPointer<TransactionDetailNotifier> self, int generation) {
    if (!self) co_return;
    QPointer<ProviderContainer> container(AppContainer::instance().container);
    const std::optional<Transaction> tx = self->state().shown();
    // The wider refresh needs a transaction to work from; without one, or without a container,
    // only the page's own read below runs.
    if (tx && container) {
        try {
            QCoro::Task<void> refreshing = refreshTransactionScope(container, *tx);
            co_await std::move(refreshing);
        } catch (const std::exception &) {
            // the page still reads what the server has
        }
    }
    if (!self || !self->live(generation)) co_return;
    co_await readFlow(self, generation);
}

// ---- actions -----------------------------------------------------------------------------------

QCoro::Task<bool> TransactionDetailNotifier::runKeyed(QPointer<TransactionDetailNotifier> self, int generation,
                                                      QString key, std::function<QCoro::Task<void>()> action) {
    // False covers a key already in use, a page that is gone or restarted, an account switch and a
    // failed action alike. Callers simply stop on it, because the failure notice has already been
    // sent here.
    if (!self || !self->live(generation) || self->state().busy.contains(key)) co_return false;
    self->update([&key](TransactionDetailState &s) { s.busy.insert(key); });
    // The request is created only after its key is taken, so a refused call sends nothing. The
    // action stays in this coroutine through the wait and keeps the repository it captured alive.
    QCoro::Task<void> running = action();
    QCoro::Task<UserAttempt<void>> trying = tryForUserText(std::move(running), detailMutationText);
    const UserAttempt<void> ran = co_await std::move(trying);
    // Tests the generation alone, not live(): after an account switch the key must still be
    // removed from this page's state. After start() the busy set is a new one and must not be
    // touched.
    if (!self || !self->current(generation)) co_return false;
    self->update([&key](TransactionDetailState &s) { s.busy.remove(key); });
    // Comes after the key is freed and before the notice, so an error of the former account is not
    // shown under the new one.
    if (!self->m_work.isCurrent()) co_return false;
    if (!ran.ok()) {
        Q_EMIT self->notice(ran.failure, QColor());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> TransactionDetailNotifier::updateStatus(TransactionStatus status) {
    return statusFlow(QPointer(this), m_generation, status);
}

QCoro::Task<void> TransactionDetailNotifier::statusFlow(QPointer<TransactionDetailNotifier> self, int generation,
                                                        TransactionStatus status) {
    if (!self) co_return;
    // Confirming has its own key; every other status shares the dispute key.
    const QString key = status == TransactionStatus::confirmed ? confirmKey : disputeKey;
    const std::shared_ptr<TransactionRepository> repo = self->repository();
    if (!repo) co_return;
    std::function<QCoro::Task<void>()> action = [repo, status, record = self->state().key] {
        return repo->updateStatus(record, status);
    };
    const bool succeeded = co_await runKeyed(self, generation, key, std::move(action));
    if (!self || !succeeded) co_return;
    Q_EMIT self->statusSaved();
    Q_EMIT self->notice(TxDetailTexts::saved, QColor());
    // The seller's page closes after a saved status, while the buyer's stays open and reads the
    // new state.
    if (self->state().sellerView)
        Q_EMIT self->leave();
    else
        co_await readFlow(self, generation);
}

namespace {

using DeletionStep = TransactionDetailNotifier::DeletionStep;

// The repository and key are held by value, so they last until the request ends even if the page
// has gone.
QCoro::Task<void> runTransactionDeletionStep(std::shared_ptr<TransactionRepository> repo, DeletionStep step,
                                             LedgerKey key) {
    switch (step) {
    case DeletionStep::request: co_await repo->requestTransactionDeletion(key); break;
    case DeletionStep::approve: co_await repo->approveTransactionDeletion(key); break;
    case DeletionStep::reject: co_await repo->rejectTransactionDeletion(key); break;
    }
}

} // namespace

QCoro::Task<void> TransactionDetailNotifier::requestDeletion() {
    return deletionFlow(QPointer(this), m_generation,
                        {DeletionStep::request, requestDeleteKey, TxDetailTexts::deletionRequested, 0xFFF59E0B, false});
}

QCoro::Task<void> TransactionDetailNotifier::approveDeletion() {
    // Approval is the one step that closes the page, as the transaction is then deleted; a request
    // or a rejection leaves it in place to be read again.
    return deletionFlow(QPointer(this), m_generation,
                        {DeletionStep::approve, approveDeleteKey, TxDetailTexts::deleted, 0xFFE74C3C, true});
}

QCoro::Task<void> TransactionDetailNotifier::rejectDeletion() {
    return deletionFlow(QPointer(this), m_generation,
                        {DeletionStep::reject, rejectDeleteKey, TxDetailTexts::deletionRejected, 0xFF22C55E, false});
}

// The three deletion steps share one road: run under the key, then a notice in the step's
// tint and either a fresh read or the page's close.
QCoro::Task<void> TransactionDetailNotifier::deletionFlow(QPointer<TransactionDetailNotifier> self, int generation,
                                                          Deletion deletion) {
    if (!self) co_return;
    const std::shared_ptr<TransactionRepository> repo = self->repository();
    // A shown transaction is required because shownKey() takes the counterparty from it.
    if (!repo || !self->state().shown()) co_return;
    std::function<QCoro::Task<void>()> action = [repo, step = deletion.step, record = self->state().shownKey()] {
        return runTransactionDeletionStep(repo, step, record);
    };
    const bool succeeded = co_await runKeyed(self, generation, deletion.key, std::move(action));
    if (!self || !succeeded) co_return;
    // The tint is read as 0xAARRGGBB: 0xFFE74C3C is opaque, with red E7, green 4C and blue 3C.
    // Without the leading FF the colour would be transparent.
    Q_EMIT self->notice(deletion.done, QColor::fromRgba(deletion.tint));
    if (deletion.leaves)
        Q_EMIT self->leave();
    else
        co_await readFlow(self, generation);
}

QCoro::Task<void> TransactionDetailNotifier::prepareSmsReminder() { return reminderFlow(QPointer(this), m_generation); }

// Sends nothing itself: it settles on the newest copy it can get, checks that a reminder still
// applies, and hands copy, amount and due date to the page through a signal.
QCoro::Task<void> TransactionDetailNotifier::reminderFlow(QPointer<TransactionDetailNotifier> self, int generation) {
    if (!self) co_return;
    const std::shared_ptr<TransactionRepository> repo = self->repository();
    std::optional<Transaction> fresh;
    if (repo) {
        try {
            QCoro::Task<std::optional<Transaction>> reading = repo->getById(self->state().key);
            fresh = co_await std::move(reading);
        } catch (const std::exception &) {
            // the page's own copy stands in
        }
    }
    if (!self || !self->live(generation)) co_return;
    // Reached after a failed read, a read without a result and a missing repository alike.
    if (!fresh) fresh = self->state().shown();
    if (!fresh) co_return;
    // Nothing owed any more (or a deletion asked meanwhile): no paid reminder; the page
    // reads again and drops the button.
    if (!offersSmsReminder(*fresh)) {
        co_await readFlow(self, generation);
        co_return;
    }
    const InstallmentReminderTarget target = resolveInstallmentReminder(*fresh);
    Q_EMIT self->smsReminderReady(*fresh, target.amount, target.dueDate);
}

QCoro::Task<void> TransactionDetailNotifier::recordPayment(InstallmentPaymentDraft draft, int installmentNumber) {
    return paymentFlow(QPointer(this), m_generation, std::move(draft), installmentNumber);
}

// Unlike the actions under runKeyed, this one lets its errors reach the caller and takes no busy
// key, so whoever awaits the task learns of a failure by exception.
QCoro::Task<void> TransactionDetailNotifier::paymentFlow(QPointer<TransactionDetailNotifier> self, int generation,
                                                         InstallmentPaymentDraft draft, int installmentNumber) {
    if (!self || !self->current(generation)) co_return;
    // Like every other action of the page, the payment is the page's account's: recorded
    // through that account's repository only while it is the active one, and a switch while
    // it runs is a failure, never a payment said to be saved.
    const AccountWork work = self->m_work;
    // Throws before the repository is fetched, so no payment is started under another account.
    work.ensureCurrent();
    const std::shared_ptr<TransactionRepository> repo = self->repository();
    if (!repo) throw StateError(QStringLiteral("ledger_sync_unavailable"));
    const LedgerKey key = self->state().shownKey();
    // The payment's answer ends the sheet's wait: what follows it (the wallet's schedule, the
    // ledger pulled) goes on in the repository, and the page reads the sale again after it.
    try {
        co_await repo->recordInstallmentPayment(std::move(draft), installmentNumber, key, PaymentFollowUps::afterwards);
    } catch (...) {
        // A request refused because another account became active meanwhile is the switch,
        // whatever error the repository made of it.
        work.ensureCurrent();
        throw;
    }
    work.ensureCurrent(); // the sheet is told of the payment only on its own account's page
    // The payment is already recorded at this point; a page that has gone only means there is
    // nothing to read again, so the task still ends normally.
    if (!self || !self->live(generation)) co_return;
    // Detached so that the caller's wait ends with the payment and not with the read that follows
    // it.
    runDetached(readFlow(self, generation), QStringLiteral("transaction detail"));
}

QCoro::Task<void> TransactionDetailNotifier::reviewPayment(Installment installment, bool confirm) {
    return reviewFlow(QPointer(this), m_generation, std::move(installment), confirm);
}

namespace {

// A coroutine with its own copies, which stay valid for the whole request; only one branch runs,
// so each value is moved once.
QCoro::Task<void> answerDetailPayment(std::shared_ptr<TransactionRepository> repo, LedgerKey key,
                                      Installment installment, bool confirm, QString buyerHash) {
    if (confirm)
        co_await repo->confirmInstallmentPayment(std::move(key), std::move(installment), std::move(buyerHash));
    else
        co_await repo->rejectInstallmentPayment(std::move(key), std::move(installment), std::move(buyerHash));
}

} // namespace

QCoro::Task<void> TransactionDetailNotifier::reviewFlow(QPointer<TransactionDetailNotifier> self, int generation,
                                                        Installment installment, bool confirm) {
    if (!self) co_return;
    const std::shared_ptr<TransactionRepository> repo = self->repository();
    // One copy of the state supplies the transaction, the viewer and the side, so the buyer's hash
    // and the record key belong to the same moment.
    const TransactionDetailState s = self->state();
    const std::optional<Transaction> tx = s.shown();
    if (!repo || !tx) co_return;
    const QString buyer = walletBuyerHashFor(*tx, s.viewerHash, s.sellerView);
    const QString key = reviewKey(installment.number, confirm);
    std::function<QCoro::Task<void>()> action = [repo, installment, confirm, record = s.shownKey(), buyer] {
        return answerDetailPayment(repo, record, installment, confirm, buyer);
    };
    const bool succeeded = co_await runKeyed(self, generation, key, std::move(action));
    if (!self || !succeeded) co_return;
    Q_EMIT self->notice(TxDetailTexts::saved, QColor());
    // Fetches the installment's new status; the review itself changes nothing in the local state.
    co_await readFlow(self, generation);
}

// ---- documents ---------------------------------------------------------------------------------

QCoro::Task<void> TransactionDetailNotifier::shareDocument(bool invoice) {
    return documentFlow(QPointer(this), m_generation, invoice);
}

// Gathers the display name, then the counterparty's details, then builds the document. Each wait
// before the building step is followed by an account check, so one account's name does not end up
// in another's document.
QCoro::Task<void> TransactionDetailNotifier::documentFlow(QPointer<TransactionDetailNotifier> self, int generation,
                                                          bool invoice) {
    if (!self) co_return;
    QPointer<ProviderContainer> container(AppContainer::instance().container);
    const std::optional<Transaction> tx = self->state().shown();
    if (!tx) co_return;
    const AccountWork work = self->m_work;
    bool failed = false;
    bool saved = false;
    try {
        if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
        auto name = currentDisplayNameProvider.future(*container);
        const QString sellerName = co_await std::move(name);
        work.ensureCurrent();
        // Stays empty when there is no resolver, and the document is still made without the
        // counterparty's details.
        InvoicePartyDetails details;
        if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
        if (const std::shared_ptr<InvoicePartyResolver> resolver = container->read(invoicePartyResolverProvider)) {
            auto resolve = resolver->resolve(tx->counterpartyHash);
            details = co_await std::move(resolve);
            work.ensureCurrent();
        }
        if (invoice) {
            InvoiceService service;
            saved = co_await service.shareInvoice(*tx, details, sellerName);
        } else {
            // Only the receipt needs the account's client, and with it the container, which may
            // have gone during the waits above; the invoice does without both.
            if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
            TransactionReceiptService service(work.client(*container));
            const TransactionReceiptService::Offered offered = co_await service.offerReceipt(details, sellerName, *tx);
            saved = offered.saved;
        }
    } catch (const std::exception &) {
        failed = true;
    }
    // A switch caught above as a failure stops here, because live() is then false, and so brings
    // no failure notice.
    if (!self || !self->live(generation)) co_return;
    // A cancelled dialog says nothing.
    if (failed)
        Q_EMIT self->notice(invoice ? TxDetailTexts::invoiceFailed : TxDetailTexts::receiptFailed, QColor());
    else if (saved)
        Q_EMIT self->notice(TxDetailTexts::documentSaved, QColor());
}
