/*
 * Holds the new-transaction form and saves it as a pending transaction. Setters change the state,
 * and submit() checks it, marks it as submitting and runs the save: connection check, a fresh look
 * at the form, then the repository. Errors become user text on the way out. Each step after a wait
 * first checks that the form still exists and still shows the same sale, which a generation number
 * tells. The moment of the first save attempt and the sale's origin are kept across retries and
 * renewed by start().
 */
#include "features/seller/presentation/providers/new_transaction_form.h"

#include "core/async/clock.h"
#include "core/connectivity/online_check.h"
#include "core/errors/error_messages.h"
#include "core/errors/user_text_attempt.h"
#include "core/exceptions/app_exceptions.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/seller/domain/transaction_repository.h"
#include "features/seller/presentation/new_transaction_texts.h"
#include "features/seller/presentation/providers/earlier_sales_text.h"
#include "features/seller/presentation/providers/transaction_repo_provider.h"

#include <cmath>

double NewTransactionFormState::amount() const {
    bool ok = false;
    const double value = amountText.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

QList<TransactionLineItem> NewTransactionFormState::keptLineItems() const { return completeLineItems(lines); }

std::optional<QString> NewTransactionFormState::linesProblem() const {
    // Lines stay in the form when the business type changes, so unfinished ones must not block a
    // sale that is no longer one of goods.
    if (businessType != TransactionBusinessType::goods) return std::nullopt;
    return goodsLinesProblem(lines);
}

// One complete line is enough to take the amount over from the numpad.
bool NewTransactionFormState::amountFollowsLines() const {
    return businessType == TransactionBusinessType::goods && !keptLineItems().isEmpty();
}

bool NewTransactionFormState::isReady() const { return customer.has_value() && amount() > 0; }

// An unfinished goods line leaves the button pressable on purpose: pressing it makes submit()
// return the message that says what is missing.
bool NewTransactionFormState::isPressable() const { return (isReady() || linesProblem()) && !submitting; }

std::optional<QString> NewTransactionFormState::savedDescription() const {
    const QString note = detailNote.trimmed();
    const QString text = description.trimmed();
    // The detail note wins over the description for the types that use one. Text of blanks alone
    // counts as absent in both.
    if (TransactionBusinessTypeX::usesDetailNote(businessType) && !note.isEmpty()) return note;
    if (!text.isEmpty()) return text;
    return std::nullopt;
}

std::optional<QString> NewTransactionFormState::perInstallmentLine() const {
    // A single installment needs no such line, and the test also keeps a count of 0 out of the
    // division below. An amount of 1200000 in 4 installments shows 300000 each.
    if (!planEnabled || planCount <= 1) return std::nullopt;
    return formatPersianInt(planCount) + QLatin1Char(' ') + NewTxTexts::installmentCount + QStringLiteral(" — ") +
           formatAmount(amount() / planCount) + QLatin1Char(' ') + NewTxTexts::toman + NewTxTexts::perInstallment;
}

QList<Installment> installmentsForSave(double total, const NewTransactionPlan &plan, const QDateTime &openedAt) {
    QList<Installment> out;
    auto make = [](int number, double value, const QDateTime &due) {
        Installment i;
        i.number = number;
        i.amount = value;
        i.dueDate = due;
        i.status = InstallmentStatus::pending;
        return i;
    };
    if (!plan.enabled) {
        // The first due date as held: the moment the form opened until another day is picked.
        const QDateTime due =
            plan.firstDate == JalaliDate::fromDateTime(openedAt) ? openedAt : plan.firstDate.toLocalDateTime();
        out.append(make(1, total, due));
        return out;
    }
    const int count = int(plan.rows.size());
    for (int i = 0; i < count; ++i) {
        const InstallmentScheduleSeed &row = plan.rows.at(i);
        // A row without an amount of its own takes an even share of the total: 900 over 3 rows
        // gives 300.
        const double value = row.amountToman > 0 ? double(row.amountToman) : total / count;
        out.append(make(i + 1, value, row.dueDate.toLocalDateTime()));
    }
    // A plan switched on but without rows still yields one installment for the whole total, so the
    // result is not empty in any case.
    if (out.isEmpty()) out.append(make(1, total, plan.firstDate.toLocalDateTime()));
    return out;
}

NewTransactionForm::NewTransactionForm(std::optional<domain::Contact> customer, RepoSource repo, OnlineCheck online,
                                       QObject *parent)
    : FormNotifier(NewTransactionFormState{}, parent), m_repo(std::move(repo)), m_online(std::move(online)),
      m_openedAt(Clock::instance().now()) {
    // An empty check stands for the app's usual one; passing another replaces it.
    if (!m_online) m_online = [] { return ensureOnlineForMutation(); };
    if (customer) update([&](NewTransactionFormState &s) { s.customer = std::move(customer); });
}

NewTransactionForm::NewTransactionForm(ProviderContainer *container, QObject *parent)
    : NewTransactionForm(std::nullopt, repositoryOf(container), {}, parent) {}

void NewTransactionForm::start(std::optional<domain::Contact> customer) {
    // A save still running for the previous sale sees the changed number and leaves the new form
    // alone.
    ++m_generation;
    m_openedAt = Clock::instance().now();
    // The save moment and the origin belong to one sale. Kept over, they would make the next sale
    // go out with the previous one's date and identity.
    m_firstSaveAt.reset();
    m_origin = SaleOrigin::fresh();
    NewTransactionFormState fresh;
    fresh.customer = std::move(customer);
    setState(std::move(fresh));
}

NewTransactionForm::RepoSource NewTransactionForm::repositoryOf(ProviderContainer *container) {
    QPointer<ProviderContainer> registry(container);
    // The repository is looked up at each call, not when the form is made. Once the container is
    // gone the answer is null, which saveSteps turns into an error.
    return [registry]() -> std::shared_ptr<TransactionRepository> {
        return registry ? registry->read(transactionRepoProvider) : nullptr;
    };
}

// Gives the amount as text for the amount field, rounded to a whole number: lines adding up to
// 3000.6 give "3001". No value means that the lines do not decide the amount and the field keeps
// what it has.
std::optional<QString> NewTransactionForm::amountOfLines(const NewTransactionFormState &form) {
    if (form.businessType != TransactionBusinessType::goods) return std::nullopt;
    double total = 0;
    for (const TransactionLineItem &item : form.keptLineItems()) total += item.lineTotal();
    // Written as a negation so that a total that is not a number is turned away as well.
    if (!(total > 0)) return std::nullopt;
    return QString::number(std::llround(total));
}

void NewTransactionForm::pressKey(const QString &key) {
    update([&](NewTransactionFormState &s) {
        // Kept goods lines decide the amount; the numpad waits until none is kept.
        if (s.amountFollowsLines()) return;
        // Deleting from an empty amount changes nothing.
        if (key == QLatin1String("del"))
            s.amountText.chop(1);
        else if (s.amountText.size() < NewTransactionFormState::kMaxAmountLength)
            s.amountText += key;
    });
}

void NewTransactionForm::setType(TransactionType type) {
    update([&](NewTransactionFormState &s) { s.type = type; });
}

void NewTransactionForm::setBusinessType(TransactionBusinessType type) {
    update([&](NewTransactionFormState &s) {
        s.businessType = type;
        // Going back to goods with complete lines overwrites an amount typed meanwhile; going to
        // another type leaves the amount as it stands and frees the numpad.
        if (const std::optional<QString> total = amountOfLines(s)) s.amountText = *total;
    });
}

void NewTransactionForm::setCustomer(const domain::Contact &contact) {
    update([&](NewTransactionFormState &s) { s.customer = contact; });
}

// When the last complete line goes away, the amount keeps its last sum and can be edited with the
// numpad again.
void NewTransactionForm::setLines(const QList<GoodsLineDraft> &lines) {
    update([&](NewTransactionFormState &s) {
        s.lines = lines;
        // The amount is the sum of the kept lines, the amount every installment is built from.
        if (const std::optional<QString> total = amountOfLines(s)) s.amountText = *total;
    });
}

void NewTransactionForm::setDetailNote(const QString &text) {
    update([&](NewTransactionFormState &s) { s.detailNote = text; });
}

void NewTransactionForm::setDescription(const QString &text) {
    update([&](NewTransactionFormState &s) { s.description = text; });
}

void NewTransactionForm::addAttachment(const QString &path) {
    update([&](NewTransactionFormState &s) { s.attachments.append(path); });
}

void NewTransactionForm::removeAttachment(int index) {
    update([&](NewTransactionFormState &s) {
        // A position outside the list is ignored, as removeAt needs a valid one.
        if (index >= 0 && index < s.attachments.size()) s.attachments.removeAt(index);
    });
}

// These two values feed the per-installment line on screen; the installments saved come from the
// plan given to submit().
void NewTransactionForm::setPlan(bool enabled, int count) {
    update([&](NewTransactionFormState &s) {
        s.planEnabled = enabled;
        s.planCount = count;
    });
}

// Does not cancel a save under way; its outcome is merely reported as left and the state is not
// touched.
void NewTransactionForm::dispose() { ++m_generation; }

void NewTransactionForm::finishSave() {
    update([](NewTransactionFormState &s) { s.submitting = false; });
}

Transaction NewTransactionForm::transactionOf(const NewTransactionFormState &form, const NewTransactionPlan &plan,
                                              const QDateTime &openedAt, const QDateTime &now) {
    const bool goods = form.businessType == TransactionBusinessType::goods;
    Transaction tx;
    tx.id = 0;
    tx.type = form.type;
    tx.amount = form.amount();
    tx.counterpartyHash = form.customer ? form.customer->hashId : QString();
    tx.createdByHash = QString();
    tx.description = form.savedDescription();
    tx.businessType = form.businessType;
    // The form may still hold lines from before the type was changed; they are not saved with a
    // sale of another type.
    tx.lineItems = goods ? form.keptLineItems() : QList<TransactionLineItem>();
    tx.transactionDate = now;
    tx.status = TransactionStatus::pending;
    tx.installments = installmentsForSave(form.amount(), plan, openedAt);
    tx.createdAt = now;
    tx.updatedAt = now;
    return tx;
}

QCoro::Task<NewTransactionOutcome> NewTransactionForm::submit(NewTransactionPlan plan, bool sendAgainConfirmed) {
    NewTransactionOutcome stopped;
    // A second press while a save runs ends here, before anything is sent.
    if (state().submitting) co_return stopped;
    // Nothing is sent while a started goods line lacks its product or its price.
    if (const std::optional<QString> problem = state().linesProblem()) {
        stopped.kind = NewTransactionOutcome::Kind::refused;
        stopped.message = *problem;
        co_return stopped;
    }
    if (!state().isReady()) co_return stopped;
    // Set before the flow reaches its first wait, so that no second press can slip in between.
    update([](NewTransactionFormState &s) { s.submitting = true; });
    QCoro::Task<NewTransactionOutcome> flow =
        saveFlow(QPointer<NewTransactionForm>(this), m_generation, std::move(plan), sendAgainConfirmed);
    co_return co_await std::move(flow);
}

// Does the saving itself and lets errors out as exceptions; saveFlow, which calls it, turns them
// into text. The notifier must be alive on entry, as it is used before the first wait.
QCoro::Task<NewTransactionOutcome> NewTransactionForm::saveSteps(QPointer<NewTransactionForm> self, int generation,
                                                                 NewTransactionPlan plan, bool sendAgainConfirmed) {
    using Kind = NewTransactionOutcome::Kind;
    NewTransactionOutcome outcome;
    outcome.kind = Kind::left;
    QCoro::Task<void> checking = self->m_online();
    co_await std::move(checking);
    if (!self || !self->current(generation)) co_return outcome;
    // Asked for after the connection check, so it is the repository in use now. The local pointer
    // keeps it alive until the save has ended, even if the form goes away.
    const std::shared_ptr<TransactionRepository> repo = self->m_repo ? self->m_repo() : nullptr;
    if (!repo) throw StateError(QStringLiteral("local_save_failed"));
    // The form as it stands now: the lines may have changed while the connection was checked.
    const NewTransactionFormState form = self->state();
    // From here on failed is the outcome unless a branch below sets another, so the two refusals
    // only need to fill in their message.
    outcome.kind = Kind::failed;
    if (const std::optional<QString> lines = form.linesProblem()) {
        outcome.message = *lines;
    } else if (plan.problem) {
        // A plan whose rows do not add up is shown, not saved.
        outcome.message = *plan.problem;
    } else {
        // Set at the first attempt and reused by later ones: a sale first tried at 10:00 and sent
        // again at 10:05 still carries 10:00, along with the same origin.
        if (!self->m_firstSaveAt) self->m_firstSaveAt = Clock::instance().now();
        const Transaction tx = transactionOf(form, plan, self->m_openedAt, *self->m_firstSaveAt);
        // The exception is carried out of the handler, so that it can be told apart below before
        // it is either answered with a question or thrown on.
        std::exception_ptr failure;
        try {
            QCoro::Task<TransactionSaveResult> saving = repo->save(tx, SaleSave{self->m_origin, sendAgainConfirmed});
            co_await std::move(saving);
        } catch (...) {
            failure = std::current_exception();
        }
        // An earlier save of the sale lost its answer and the server still does not hold it:
        // nothing was sent, and the user is asked before it goes again.
        if (asksToSendSaleAgain(failure) && !sendAgainConfirmed) {
            outcome.kind = Kind::askSendAgain;
            outcome.earlier = earlierSalesNamedBy(failure);
            outcome.message = earlierSalesQuestion(outcome.earlier);
            co_return outcome;
        }
        if (failure) std::rethrow_exception(failure);
        outcome.kind = Kind::saved;
        outcome.message = NewTxTexts::saved;
    }
    co_return outcome;
}

// Wraps the steps so that whatever they throw comes back as a readable message, and gives the
// button free again when they end.
QCoro::Task<NewTransactionOutcome> NewTransactionForm::saveFlow(QPointer<NewTransactionForm> self, int generation,
                                                                NewTransactionPlan plan, bool sendAgainConfirmed) {
    const ErrorTextMapper describe = [](const std::exception &error) { return mutationErrorMessage(error); };
    QCoro::Task<NewTransactionOutcome> steps = saveSteps(self, generation, std::move(plan), sendAgainConfirmed);
    QCoro::Task<UserAttempt<NewTransactionOutcome>> trying = tryForUserText(std::move(steps), describe);
    const UserAttempt<NewTransactionOutcome> attempt = co_await std::move(trying);
    NewTransactionOutcome outcome;
    outcome.kind = NewTransactionOutcome::Kind::left;
    // An answer that comes after the form was left changes nothing.
    if (!self || !self->current(generation)) co_return outcome;
    if (attempt.ok()) {
        outcome = *attempt.value;
    } else {
        outcome.kind = NewTransactionOutcome::Kind::failed;
        outcome.message = attempt.failure;
    }
    // Done for every outcome of the current sale, including the question whether to send again,
    // because the user's yes arrives as another submit() that would otherwise be turned away.
    self->finishSave();
    co_return outcome;
}

NotifierProvider<NewTransactionForm> newTransactionFormProvider("newTransactionFormProvider",
                                                                makePageForm<NewTransactionForm>,
                                                                ProviderLifetime::AutoDispose);
