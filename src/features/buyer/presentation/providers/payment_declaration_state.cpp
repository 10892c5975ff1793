/*
 * Holds the form in which a buyer declares a payment to a seller, checks it and submits it. The
 * setters replace the state one change at a time, and submit() validates a copy of it, which then
 * travels through the whole submission. With an installment chosen, the payment is first recorded
 * in the ledger and then declared to the server; without one it is only declared. The account
 * taken when the form is created is checked again around the waits, and the submitting flag allows
 * one submission at a time.
 */
#include "features/buyer/presentation/providers/payment_declaration_state.h"

#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/domain/installment_payment_draft.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/http_client.h"
#include "core/network/network_error.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/sync/user_refresh.h"
#include "core/validation/persian_digits.h"
#include "core/wallet/wallet_caches.h"
#include "features/buyer/data/payments_api.h"
#include "features/buyer/presentation/buyer_texts.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

#include <QUrl>

#include <cmath>

// The account is fixed here, not at submission, so a form filled in under one account cannot be
// sent under the next.
PaymentDeclarationNotifier::PaymentDeclarationNotifier(ProviderContainer *container, QObject *parent)
    : Notifier(PaymentDeclarationState{}, parent), m_container(container), m_work(AccountWork::ofActive()) {}

QString PaymentDeclarationNotifier::installmentKey(const InstallmentWithTransaction &item) {
    // Transaction 12 with counterparty "ab" and installment 3 gives "12:ab:3". The number alone
    // would not do, since it repeats from one transaction to another.
    return QString::number(item.transaction.id) + QLatin1Char(':') + item.transaction.counterpartyHash.trimmed() +
           QLatin1Char(':') + QString::number(item.installment.number);
}

PaymentMethod PaymentDeclarationNotifier::paymentMethodFromTypeIndex(int typeIndex) {
    return declaredPaymentMethod(typeIndex);
}

namespace {

std::optional<double> paymentDeclarationAmountOf(const QString &text) {
    QString plain = text;
    plain.remove(QLatin1Char(','));
    plain.remove(QChar(0x066C)); // the Persian thousands separator
    bool ok = false;
    const double value = normalisePersianDigits(plain.trimmed()).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> PaymentDeclarationNotifier::validateAmount(const QString &text) {
    if (text.trimmed().isEmpty()) return BuyerTexts::required;
    const std::optional<double> value = paymentDeclarationAmountOf(text);
    // Text that is no number gets the same message as zero or a negative amount: "abc", "0" and
    // "-5" all end here, while blank text was already reported as required.
    if (!value || *value <= 0) return BuyerTexts::amountPositive;
    return std::nullopt;
}

double PaymentDeclarationNotifier::parseAmountToman(const QString &text) {
    // Unreadable text becomes 0, so this result alone cannot tell a bad entry from a zero;
    // submit() validates the text before the amount is used.
    return paymentDeclarationAmountOf(text).value_or(0);
}

void PaymentDeclarationNotifier::setType(int index) {
    PaymentDeclarationState s = state();
    s.typeIndex = index;
    setState(std::move(s));
}

void PaymentDeclarationNotifier::setBank(const QString &code) {
    PaymentDeclarationState s = state();
    s.bankCode = code;
    s.bankError.reset();
    setState(std::move(s));
}

void PaymentDeclarationNotifier::chooseSeller(const BuyerSellerEntry &seller) {
    PaymentDeclarationState s = state();
    s.seller = seller;
    // The installment belongs to the seller chosen before, so it is dropped with its error. The
    // amount text stays as it was.
    s.installment.reset();
    s.sellerError.reset();
    s.installmentError.reset();
    setState(std::move(s));
}

void PaymentDeclarationNotifier::chooseInstallment(const InstallmentWithTransaction &item) {
    PaymentDeclarationState s = state();
    s.installment = item;
    s.installmentError.reset();
    // The installment's amount replaces whatever was typed, rounded to whole toman: 1250.6 becomes
    // "1251".
    s.amountText = QString::number(std::llround(item.installment.amount));
    // Checked again only if an error is already showing, so the form does not complain about the
    // amount before the first submission.
    if (s.amountError) s.amountError = validateAmount(s.amountText);
    setState(std::move(s));
}

void PaymentDeclarationNotifier::setAmountText(const QString &text) {
    if (text == state().amountText) return;
    PaymentDeclarationState s = state();
    s.amountText = text;
    if (s.amountError) s.amountError = validateAmount(text);
    setState(std::move(s));
}

void PaymentDeclarationNotifier::setReference(const QString &text) {
    if (text == state().reference) return;
    PaymentDeclarationState s = state();
    s.reference = text;
    setState(std::move(s));
}

void PaymentDeclarationNotifier::setDescription(const QString &text) {
    if (text == state().description) return;
    PaymentDeclarationState s = state();
    s.description = text;
    setState(std::move(s));
}

void PaymentDeclarationNotifier::setProofFileIds(const QList<qint64> &ids) {
    PaymentDeclarationState s = state();
    s.proofFileIds = ids;
    setState(std::move(s));
}

bool PaymentDeclarationNotifier::installmentsToChooseFrom(const PaymentDeclarationState &s) const {
    // Known installments must be chosen from; while they load (or when they failed) the
    // declaration goes without one.
    if (!s.seller || !m_container) return false;
    // True needs a loaded list with at least one row. The list is looked up by the seller in the
    // state passed in, which is the copy submit() is checking.
    const AsyncValue<QList<InstallmentWithTransaction>> rows =
        m_container->read(buyerSellerInstallmentsProvider(s.seller->sellerHash));
    return rows.hasValue() && !rows.value()->isEmpty();
}

QCoro::Task<PaymentDeclarationOutcome> PaymentDeclarationNotifier::submit(bool sendAgainConfirmed) {
    using Kind = PaymentDeclarationOutcome::Kind;
    PaymentDeclarationState s = state();
    if (s.submitting) co_return PaymentDeclarationOutcome{Kind::stopped, QString(), std::nullopt, QString()};
    // Every field is checked at once, so an empty form shows all that it lacks.
    const auto unless = [](bool ok, const QString &text) { return ok ? std::nullopt : std::optional<QString>(text); };
    s.amountError = validateAmount(s.amountText);
    s.sellerError = unless(s.seller.has_value(), BuyerTexts::pickSeller);
    s.bankError = unless(s.bankCode && !s.bankCode->isEmpty(), BuyerTexts::pickBank);
    s.installmentError = unless(s.installment || !installmentsToChooseFrom(s), BuyerTexts::pickInstallment);
    if (s.amountError || s.sellerError || s.bankError || s.installmentError) {
        setState(s);
        // One message is returned, the seller's before the bank's before the installment's. A
        // wrong amount alone gives an empty message, since its text is only in the state's
        // amountError.
        const QString message = s.sellerError.value_or(s.bankError.value_or(s.installmentError.value_or(QString())));
        co_return PaymentDeclarationOutcome{Kind::invalid, message, std::nullopt, QString()};
    }
    // Set before the flow starts, so a second call returns stopped. The flow gets its own copy of
    // the form, and edits made meanwhile do not change what is sent.
    s.submitting = true;
    setState(s);
    QPointer<PaymentDeclarationNotifier> self(this);
    QPointer<ProviderContainer> container = m_container;
    auto flow = submitFlow(self, container, s, m_work, sendAgainConfirmed);
    co_return co_await std::move(flow);
}

void PaymentDeclarationNotifier::finish() {
    // The current state is read afresh rather than the submitted copy put back, so edits made
    // during the submission survive.
    PaymentDeclarationState s = state();
    s.submitting = false;
    setState(std::move(s));
}

QString PaymentDeclarationNotifier::declarationKey(const PaymentDeclarationState &form) {
    // Toman times ten gives rials. For seller "ab", no installment, 1250 toman and type 1 the key
    // is "ab||12500|1". Bank, reference and description are not part of it, so changing only those
    // still counts as the same declaration.
    const qint64 rials = std::llround(parseAmountToman(form.amountText) * 10);
    return (form.seller ? form.seller->sellerHash : QString()) + QLatin1Char('|') +
           (form.installment ? installmentKey(*form.installment) : QString()) + QLatin1Char('|') +
           QString::number(rials) + QLatin1Char('|') + QString::number(form.typeIndex);
}

namespace {

QCoro::Task<void> recordPayment(std::shared_ptr<TransactionRepository> repo, InstallmentPaymentDraft draft, int number,
                                LedgerKey transaction) {
    co_await repo->recordInstallmentPayment(std::move(draft), number, std::move(transaction));
}

QCoro::Task<void> declare(std::shared_ptr<HttpClient> client, PaymentDeclarationState form, qint64 rials) {
    // The API object lives in this coroutine's frame and so outlasts the wait below.
    PaymentsApi api(std::move(client));
    std::optional<qint64> transactionId;
    std::optional<qint64> installmentId;
    if (form.installment) {
        transactionId = form.installment->transaction.id;
        installmentId = form.installment->installment.serverInstallmentId;
    }
    // The seller is read without a test; submit() lets no form through without one.
    const QString hash = form.seller->sellerHash;
    const QString reference = form.reference.trimmed();
    const QString description = form.description.trimmed();
    co_await api.declarePayment(hash, rials, form.typeIndex, form.bankCode, transactionId, installmentId, reference,
                                description);
}

// The ledger key of the chosen installment's transaction: filed under the transaction's
// counterparty, which on the buyer's side is the chosen seller.
LedgerKey transactionKeyOf(const PaymentDeclarationState &form) {
    const Transaction &tx = form.installment->transaction;
    // A blank counterparty falls back to the chosen seller. The form must have an installment, so
    // this is called only in the branch that has checked for one.
    return LedgerKey(tx.id, !tx.counterpartyHash.trimmed().isEmpty() ? tx.counterpartyHash : form.seller->sellerHash);
}

QString transactionLocation(const Transaction &tx, const QString &sellerHash) {
    QString location = QStringLiteral("/buyer/transaction/") + QString::number(tx.id);
    const QString cp = !tx.counterpartyHash.isEmpty() ? tx.counterpartyHash : sellerHash;
    // The hash is encoded so that characters with a meaning in a URL stay inside the value:
    // transaction 12 with "a/b" gives "/buyer/transaction/12?cp=a%2Fb".
    if (!cp.isEmpty()) location += QStringLiteral("?cp=") + QString::fromUtf8(QUrl::toPercentEncoding(cp));
    return location;
}

} // namespace

QCoro::Task<PaymentDeclarationOutcome> PaymentDeclarationNotifier::submitFlow(QPointer<PaymentDeclarationNotifier> self,
                                                                              QPointer<ProviderContainer> container,
                                                                              PaymentDeclarationState form,
                                                                              AccountWork work,
                                                                              bool sendAgainConfirmed) {
    using Kind = PaymentDeclarationOutcome::Kind;
    PaymentDeclarationOutcome outcome;
    try {
        if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
        // The submission is the form's account's: recorded through its repository, declared
        // as that account, and stopped at its next wait once another account is active
        // (AccountChangedError), before anything is sent under the other account.
        work.ensureCurrent();
        const qint64 rials = std::llround(parseAmountToman(form.amountText) * 10);
        // The account's repository: the ledger payment, and the memory of declarations whose
        // answer was lost.
        std::shared_ptr<TransactionRepository> repo;
        try {
            repo = container->read(transactionRepoProvider);
        } catch (const AccountChangedError &) {
            // An account change must end the submission, so it is rethrown ahead of the handler
            // that forgives a missing ledger.
            throw;
        } catch (const std::exception &) {
            // no ledger for the account: a declaration without an installment still goes
        }
        // The ledger payment first. The repository reads the server's copy of the sale: the
        // buyer's payment already open on the installment (one recorded before a declaration
        // that failed, on this page or an earlier one) is never sent again; it is declared.
        bool recorded = false;
        if (form.installment) {
            InstallmentPaymentDraft draft;
            draft.method = paymentMethodFromTypeIndex(form.typeIndex);
            draft.bankCode = form.bankCode;
            draft.reference = form.reference.trimmed();
            draft.paidAt = Clock::instance().now().toLocalTime();
            const QString note = form.description.trimmed();
            // A blank description leaves the note unset instead of storing an empty one.
            if (!note.isEmpty()) draft.note = note;
            draft.attachmentIds = form.proofFileIds;
            draft.sendAgainConfirmed = sendAgainConfirmed;
            // Without a repository the payment cannot be recorded, so a form with an installment
            // fails here, before anything is declared.
            if (!repo) throw StateError(QStringLiteral("ledger_sync_unavailable"));
            const int number = form.installment->installment.number;
            auto recording = recordPayment(repo, std::move(draft), number, transactionKeyOf(form));
            co_await std::move(recording);
            // Set only once the recording has returned; it later decides whether a failed
            // declaration is reported as recorded but not declared.
            recorded = true;
            work.ensureCurrent();
        }
        const QString declared = declarationKey(form);
        // Without a repository there is no memory of lost answers and the declaration goes ahead.
        // When one is remembered, the send is skipped but a payment recorded above stays recorded.
        if (repo && repo->declarationAnswerLost(declared)) {
            // Its answer was lost before: sending it again could bill a second SMS.
            outcome.kind = Kind::failed;
            outcome.message = BuyerTexts::declarationOutcomeUnknown;
        }
        bool sent = false;
        if (outcome.kind != Kind::failed) {
            try {
                if (!container) throw StateError(QStringLiteral("ledger_sync_unavailable"));
                std::shared_ptr<HttpClient> client = work.client(*container);
                // Set before the call, because a request whose answer fails or gets lost may still
                // have been billed.
                sent = true;
                auto declaring = declare(std::move(client), form, rials);
                co_await std::move(declaring);
                work.ensureCurrent();
            } catch (const AccountChangedError &) {
                throw;
            } catch (const std::exception &error) {
                outcome.kind = Kind::failed;
                // An unknown outcome is noted under the key, so the next submission with the same
                // key stops before sending. Other errors leave no note and the buyer can try
                // again.
                if (isUnknownOutcome(std::current_exception())) {
                    if (repo) repo->noteDeclarationAnswerLost(declared);
                    outcome.message = BuyerTexts::declarationOutcomeUnknown;
                } else {
                    outcome.message = recorded ? BuyerTexts::recordedNotDeclared : mutationErrorMessage(error);
                }
            }
        }
        // The declaration's SMS is billed to the buyer: the balance shown is read again.
        if (sent && container) invalidateWalletCaches(*container);
        // Data is refreshed only after a declaration that went through: the transaction's scope
        // when there is an installment, otherwise the dashboard and the seller's installments.
        if (outcome.kind != Kind::failed && container) {
            if (form.installment) {
                ProviderContainer *registry = container.data();
                const Transaction tx = form.installment->transaction;
                auto refreshing = refreshTransactionScope(registry, tx);
                co_await std::move(refreshing);
                work.ensureCurrent(); // the transaction page opens only for its own account
            } else {
                if (container->exists(buyerDashboardProvider)) buyerDashboardProvider.notifier(*container)->reload();
                buyerSellerInstallmentsProvider.invalidate(*container, form.seller->sellerHash);
            }
            outcome.message = BuyerTexts::declared;
            if (form.installment) {
                outcome.kind = Kind::openTransaction;
                outcome.transaction = form.installment->transaction;
                outcome.location = transactionLocation(form.installment->transaction, form.seller->sellerHash);
            } else {
                outcome.kind = Kind::closed;
            }
        }
    } catch (const std::exception &error) {
        // This is a question, not a failure: the message is cleared, and the buyer's consent comes
        // back as submit(true), which reaches the repository in the draft's sendAgainConfirmed.
        if (asksToSendPaymentAgain(std::current_exception())) {
            outcome.kind = Kind::askSendAgain;
            outcome.message.clear();
        } else {
            outcome.kind = Kind::failed;
            outcome.message = mutationErrorMessage(error);
        }
    }
    // Reached after success and after a handled error alike, so the form can be submitted again.
    // If the page is gone, the outcome is still returned.
    if (self) self->finish();
    co_return outcome;
}
