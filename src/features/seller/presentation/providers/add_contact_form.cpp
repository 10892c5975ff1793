/*
 * Runs the add-customer form: it keeps what was typed in one state value, judges it, and sends the
 * identity checks, the credit query and the save as detached coroutines. Each flow carries a
 * guarded pointer to the notifier and the generation it began in, and tests both after a wait
 * before it writes state, because start() and dispose() advance the generation. The verifying,
 * creditLoading and saving flags go up before a flow is launched and keep a second one of its kind
 * out. A save prepares the seller, links the customer, and may pause with the link parked in
 * m_waitingLink until answerPendingBuyer() resumes or drops it.
 */
#include "features/seller/presentation/providers/add_contact_form.h"

#include "core/account/account_manager.h"
#include "core/account/seller_session.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/connectivity/online_check.h"
#include "core/errors/error_messages.h"
#include "core/errors/user_text_attempt.h"
#include "core/exceptions/app_exceptions.h"
#include "core/network/interceptors/error_handler.h"
#include "core/network/network_error.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_relations_api.h"
#include "core/utils/birth_date.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"
#include "core/wallet/wallet_caches.h"
#include "features/auth/presentation/providers/auth_providers.h"
#include "features/seller/presentation/add_contact_texts.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "features/seller/presentation/providers/seller_providers.h"

namespace {

// Whether an account is still active and signed in here.
bool addContactSessionStands() {
    const std::optional<LocalAccount> active = AccountManager::instance().activeAccount();
    // No active account counts as signed out, so saveErrorMessage() then reads a 401 as an expired
    // session.
    return active && active->isLoggedIn;
}

// An exception_ptr cannot be inspected directly, so the error is rethrown and caught here to hand
// it on as a std::exception. No error, or one of another type, gives false.
bool requiresBuyerAccount(const std::exception_ptr &error) {
    try {
        // Rethrowing a null pointer is undefined behaviour, hence the test.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return UserCounterpartyApi::requiresBuyerAccount(e);
    } catch (...) {
    }
    return false;
}

// Parameters of these helper coroutines are taken by value: they live in the coroutine frame, so
// they stay valid across the wait. The shared_ptr held in the frame likewise keeps the API object
// alive until the answer is in.
QCoro::Task<IdentityInquiryResult> addContactFormInquirePerson(QPointer<ProviderContainer> container, QString birthDate,
                                                               QString nationalId) {
    std::shared_ptr<IdentityApi> api = container->read(identityApiProvider);
    co_return co_await api->inquireForContact(birthDate, nationalId);
}

QCoro::Task<ShahkarResult> addContactFormMatchNumber(QPointer<ProviderContainer> container, QString nationalId,
                                                     QString mobile) {
    std::shared_ptr<IdentityApi> api = container->read(identityApiProvider);
    // The order flips here: this helper takes the national id first, verifyShahkar() the mobile
    // number. Both are QString, so the compiler would not notice a swap.
    co_return co_await api->verifyShahkar(mobile, nationalId);
}

QCoro::Task<QString> prepareSave(QPointer<ProviderContainer> container) {
    // The callable stays in a local until its task has ended. If it is a coroutine lambda, its
    // captures live in the callable itself and would be gone with a temporary.
    const std::function<QCoro::Task<QString>()> prepare = container->read(prepareContactSaveProvider);
    co_return co_await prepare();
}

QCoro::Task<CounterpartyResolve> linkContact(QPointer<ProviderContainer> container, bool allowPendingBuyer,
                                             QString name, bool identityVerified, QString nationalId,
                                             std::optional<QString> mobile) {
    std::shared_ptr<UserCounterpartyApi> api = container->read(userCounterpartyApiProvider);
    co_return co_await api->linkContact(allowPendingBuyer, name, identityVerified, nationalId, mobile);
}

} // namespace

// Worked out afresh on each call; the field itself keeps the text as typed, so the page can go on
// showing it unchanged.
QString AddContactFormState::nationalIdValue() const { return normalisePersianDigits(nationalId.trimmed()); }

QString AddContactFormState::birthDateValue() const { return normalisePersianDigits(birthDate.trimmed()); }

bool AddContactFormState::nationalIdValid() const { return validateNationalId(nationalIdValue()); }

// Text not accepted as it stands gets a second try with the country code in front: 9120000000 is
// tried again as +989120000000.
bool AddContactFormState::phoneValid() const {
    return isValidIranMobile(phone) || isValidIranMobile(QStringLiteral("+98") + phone);
}

// Same two tries as phoneValid(), but giving the number itself; empty when neither try yields one.
// This form, not the typed text, goes into the checks, the credit query and the link.
std::optional<QString> AddContactFormState::phoneE164() const {
    const QString text = phone.trimmed();
    if (std::optional<QString> number = normalizeIranMobile(text)) return number;
    return normalizeIranMobile(QStringLiteral("+98") + text);
}

bool AddContactFormState::manualNameOk() const {
    return !firstName.trimmed().isEmpty() && !lastName.trimmed().isEmpty();
}

bool AddContactFormState::canVerify() const {
    return nationalIdValid() && isBirthDateText(birthDateValue()) && phoneValid();
}

// In inquiry mode the inputs need no second look: an edit of the national id, the birth date or
// the number empties the checks, so passed checks belong to the present inputs. Manual mode asks
// for no birth date.
bool AddContactFormState::readyToSave() const {
    if (inquiryEnabled) return checks.passed();
    return nationalIdValid() && phoneValid() && manualNameOk();
}

// Says nothing about a running save; queryCredit() tests that itself.
bool AddContactFormState::canQueryCredit() const { return nationalIdValid() && phoneValid() && !creditLoading; }

AddContactFormNotifier::AddContactFormNotifier(ProviderContainer *container, QObject *parent)
    : FormNotifier(AddContactFormState{}, parent), m_container(container) {}

// Goes from the most specific source to the least: server text, status code, wrapped app
// exception, state code, offline error, then the general text. It is handed to tryForUserText() by
// the flows and also called by save() for refusals that never reach the server.
QString AddContactFormNotifier::saveErrorMessage(const std::exception &error) {
    if (const auto *network = dynamic_cast<const NetworkError *>(&error)) {
        // The server's own words first (mapped like every server text). The client attaches
        // its general text to every failed answer, so the statuses this page knows better
        // come before it.
        const QString server = ErrorHandlerInterceptor::serverMessage(network->responseData());
        // A 409 that brings a text shows that text; a 409 without one shows alreadyContact.
        if (!server.isNull()) return mapApiError(server);
        // An error without a status becomes 0, which matches no case and goes on to the cause
        // below.
        switch (network->statusCode().value_or(0)) {
        case 401:
            // Only the token stage ends a session, and it signs the account out when it does.
            // A 401 that leaves the account signed in came after a renewal that failed for a
            // network reason: the common text says so.
            if (!addContactSessionStands()) return AddContactTexts::sessionExpired;
            break;
        case 403: return AddContactTexts::sellerOnly;
        case 409: return AddContactTexts::alreadyContact;
        default: break;
        }
        // Reached by a 401 with the account still signed in, by other statuses and by errors
        // without one. With no AppException as the cause, the tests below still run and end at
        // saveFailed.
        if (const auto *app = network->causeAs<AppException>()) return app->message();
    }
    // Matching is by exact code. Three of these codes are raised in save(); a code changed there
    // and not here would show the general saveFailed text.
    if (const auto *state = dynamic_cast<const StateError *>(&error)) {
        if (state->code() == QStringLiteral("seller session required")) return AddContactTexts::sellerRequired;
        if (state->code() == QStringLiteral("identity_required")) return AddContactTexts::identityRequired;
        if (state->code() == QStringLiteral("shahkar_required")) return AddContactTexts::shahkarRequired;
        if (state->code() == QStringLiteral("manual_name_required")) return AddContactTexts::manualNotReady;
    }
    if (dynamic_cast<const OnlineRequiredException *>(&error)) return mutationErrorMessage(error);
    return AddContactTexts::saveFailed;
}

// The HTTP client's own mapping for its errors, the general one for anything else.
QString AddContactFormNotifier::checkErrorMessage(const std::exception &error) {
    if (const auto *network = dynamic_cast<const NetworkError *>(&error)) return mapDioApiError(*network);
    return userFacingErrorMessage(error);
}

// Picks one of three fixed texts; the error's own message is not shown. A short balance is tested
// first, and whatever is not recognised reads as creditFailed.
QString AddContactFormNotifier::creditErrorMessage(const std::exception &error) {
    if (dynamic_cast<const InsufficientBalanceException *>(&error)) return AddContactTexts::creditNoBalance;
    return UserCounterpartyApi::requiresBuyerAccount(error) ? AddContactTexts::creditBuyerRequired
                                                            : AddContactTexts::creditFailed;
}

void AddContactFormNotifier::start() {
    // Advanced before the state is replaced, so a flow still waiting from before finds itself out
    // of date and leaves the new state alone.
    ++m_generation;
    m_waitingLink.reset();
    // The fresh state also empties the lists of lost checks and lost credit queries: they are
    // remembered for one form only.
    setState(AddContactFormState{});
}

// The object may outlive its page for a while, so a live pointer alone does not prove that an
// answer is still wanted; the new generation settles it. The state itself is left as it is.
void AddContactFormNotifier::dispose() {
    ++m_generation;
    m_waitingLink.reset();
}

// Called inside an update, so the edit and the loss of its results reach listeners as one change.
// The busy flags and the lost lists stay: a running flow lowers its own flag, and a lost check
// stays lost when the text is edited.
void AddContactFormNotifier::resetResults(AddContactFormState &s, bool credit) const {
    s.checks = IdentityChecks{};
    if (credit) {
        s.credit.reset();
        s.creditError.reset();
    }
}

// Takes the normalised values, so stray spaces around the national id do not make it a different
// question.
AddContactFormNotifier::Asked AddContactFormNotifier::asked() const {
    const AddContactFormState &s = state();
    return {s.nationalIdValue(), s.birthDateValue(), s.phoneE164(), s.inquiryEnabled};
}

// Compares by value, not by counting edits: a digit changed and changed back before the answer
// arrives still lets the answer in.
bool AddContactFormNotifier::stillAsked(int generation, const Asked &what) const {
    return current(generation) && asked() == what;
}

// Called after each answered or failed check; note() judges from the error whether the answer was
// lost. It works on a copy of the lists, and the state is touched only when something was
// recorded.
bool AddContactFormNotifier::noteLostCheck(bool person, const QStringList &asked, const std::exception_ptr &error) {
    LostIdentityChecks lost = state().lostChecks;
    if (!LostIdentityChecks::note(person ? lost.persons : lost.matches, asked, error)) return false;
    update([&lost](AddContactFormState &s) { s.lostChecks = lost; });
    return true;
}

// Results belong to the person they were asked for: a change of the national id, the mobile
// number or the mode drops any credit result with the checks.
void AddContactFormNotifier::setNationalId(const QString &text) {
    update([&](AddContactFormState &s) {
        s.nationalId = text;
        s.nationalIdError.clear();
        resetResults(s, true);
    });
}

// A new birth date drops both checks, the number match included, but keeps the credit result,
// since the credit query rests on the national id and the number alone.
void AddContactFormNotifier::setBirthDate(const QString &text) {
    update([&](AddContactFormState &s) {
        s.birthDate = text;
        s.birthDateError.clear();
        resetResults(s, false);
    });
}

void AddContactFormNotifier::setPhone(const QString &text) {
    update([&](AddContactFormState &s) {
        s.phone = text;
        resetResults(s, true);
    });
}

// A credit query under way does not block the switch; creditFlow() compares the mode afterwards
// and drops the answer if it differs. Setting the mode it already has clears the results too.
bool AddContactFormNotifier::setInquiryEnabled(bool on) {
    if (state().verifying || state().saving) return false;
    update([&](AddContactFormState &s) {
        s.inquiryEnabled = on;
        s.birthDateError.clear();
        resetResults(s, true);
    });
    return true;
}

// The typed names play no part in the checks or the credit query, so editing them drops no result.
void AddContactFormNotifier::setFirstName(const QString &text) {
    update([&](AddContactFormState &s) { s.firstName = text; });
}

void AddContactFormNotifier::setLastName(const QString &text) {
    update([&](AddContactFormState &s) { s.lastName = text; });
}

void AddContactFormNotifier::verify() {
    const AddContactFormState &s = state();
    // The last test guarantees that the snapshot taken below holds a mobile number, which
    // matchFlow() needs for its request.
    if (s.verifying || s.saving || !s.canVerify() || !s.phoneE164()) return;
    update([](AddContactFormState &next) {
        next.verifying = true;
        next.checks = IdentityChecks{};
    });
    runDetached(verifyFlow(QPointer<AddContactFormNotifier>(this), m_generation, asked()),
                QStringLiteral("customer identity check"));
}

// Static, with the notifier passed as a QPointer: the object can be destroyed during a wait, and
// the pointer then reads null instead of dangling.
QCoro::Task<void> AddContactFormNotifier::verifyFlow(QPointer<AddContactFormNotifier> self, int generation,
                                                     Asked what) {
    QCoro::Task<std::optional<LocalAccount>> ensure = ensureSellerAccountActive(self->m_container.data());
    const UserAttempt<std::optional<LocalAccount>> seller =
        co_await tryForUserText(std::move(ensure), saveErrorMessage, AddContactTexts::saveFailed);
    // Leaves without lowering the verifying flag: the state now belongs to a newer form, whose
    // flag may stand for its own check.
    if (!self || !self->current(generation)) co_return;
    if (!seller.ok()) {
        Q_EMIT self->notice(seller.failure);
    } else if (!*seller.value) {
        // Two layers: ok() says the call ended without an error, and an empty account inside it
        // says there is no seller account to work with.
        Q_EMIT self->notice(AddContactTexts::sellerRequired);
    } else {
        // Both checks are in flight together; each writes only its own half of the results.
        QCoro::Task<void> person = personFlow(self, generation, what);
        // A QCoro task starts running when it is called, so this request does not wait for the
        // person inquiry. The awaits below only collect the two ends, and the total wait is that
        // of the slower one.
        QCoro::Task<void> match = matchFlow(self, generation, what);
        co_await std::move(person);
        co_await std::move(match);
    }
    if (!self || !self->current(generation)) co_return;
    // Lowered once both halves have ended, and after a failed set-up as well. Only the generation
    // counts here: with edited inputs the answers are dropped, yet the flag must still fall.
    self->update([](AddContactFormState &s) { s.verifying = false; });
}

QCoro::Task<void> AddContactFormNotifier::personFlow(QPointer<AddContactFormNotifier> self, int generation,
                                                     Asked what) {
    // A copy of its own, so the wallet caches can be refreshed after the wait even when the
    // notifier is gone.
    const QPointer<ProviderContainer> container = self->m_container;
    // The key of a lost inquiry is the pair actually sent. The same national id with another birth
    // date is a different check and may still go out.
    const QStringList personAsked{what.nationalId, what.birthDate};
    if (self->state().lostChecks.persons.contains(personAsked)) {
        if (self->stillAsked(generation, what))
            self->update([](AddContactFormState &s) { s.checks.failPerson(AddContactTexts::checkOutcomeUnknown); });
        co_return;
    }
    QCoro::Task<IdentityInquiryResult> call = addContactFormInquirePerson(container, what.birthDate, what.nationalId);
    UserAttempt<IdentityInquiryResult> found = co_await tryForUserText(std::move(call), checkErrorMessage);
    // The server charges the check when it runs it: the balance shown is read again.
    if (container) invalidateWalletCaches(*container);
    // Must come before the stillAsked() test: a lost check is remembered even if the inputs have
    // changed meanwhile, because the user may type the old ones again.
    if (self && self->current(generation) && self->noteLostCheck(true, personAsked, found.error))
        found.failure = AddContactTexts::checkOutcomeUnknown;
    if (!self || !self->stillAsked(generation, what)) co_return;
    // The form keeps the name, the father's name and the gender; never the portrait.
    if (found.value) found.value->avatar.reset();
    // Receives the whole attempt, so a failure text reaches the person half by the same way as an
    // answer.
    self->update([&](AddContactFormState &s) { s.checks.answerPerson(std::move(found)); });
}

// The twin of personFlow() for the number match, with the same order: refuse a lost check, send,
// refresh the wallet, record a loss, then drop an outdated answer. Its key is the national id and
// the number, without the birth date.
QCoro::Task<void> AddContactFormNotifier::matchFlow(QPointer<AddContactFormNotifier> self, int generation, Asked what) {
    const QPointer<ProviderContainer> container = self->m_container;
    const QStringList matchAsked{what.nationalId, what.mobile.value_or(QString())};
    if (self->state().lostChecks.matches.contains(matchAsked)) {
        if (self->stillAsked(generation, what))
            self->update([](AddContactFormState &s) { s.checks.failMatch(AddContactTexts::checkOutcomeUnknown); });
        co_return;
    }
    QCoro::Task<ShahkarResult> call =
        addContactFormMatchNumber(container, what.nationalId, what.mobile.value_or(QString()));
    UserAttempt<ShahkarResult> result = co_await tryForUserText(std::move(call), checkErrorMessage);
    if (container) invalidateWalletCaches(*container);
    if (self && self->current(generation) && self->noteLostCheck(false, matchAsked, result.error))
        result.failure = AddContactTexts::checkOutcomeUnknown;
    if (!self || !self->stillAsked(generation, what)) co_return;
    self->update([&](AddContactFormState &s) { s.checks.answerMatch(result); });
}

// May run beside the identity checks, as the verifying flag is not tested. The old grade and error
// go before the query is sent, so neither stands next to the loading state.
void AddContactFormNotifier::queryCredit() {
    const AddContactFormState &s = state();
    if (s.creditLoading || s.saving) return;
    if (!validateNationalId(s.nationalIdValue()) || !s.phoneE164()) return;
    update([](AddContactFormState &next) {
        next.creditLoading = true;
        next.creditError.reset();
        next.credit.reset();
    });
    runDetached(creditFlow(QPointer<AddContactFormNotifier>(this), m_generation, asked()),
                QStringLiteral("customer credit query"));
}

// Knows nothing of the notifier and returns what it found. Foreseen refusals come back as an error
// text in the outcome, while thrown errors pass through to creditFlow(), which turns them into
// text.
QCoro::Task<AddContactFormNotifier::CreditOutcome> AddContactFormNotifier::creditSteps(
    QPointer<ProviderContainer> container, QString nationalId, QString mobile, std::shared_ptr<bool> lookupSent) {
    CreditOutcome out;
    QCoro::Task<std::optional<LocalAccount>> ensure = ensureSellerAccountActive(container.data());
    const std::optional<LocalAccount> seller = co_await std::move(ensure);
    if (!seller) {
        out.error = AddContactTexts::sellerRequired;
        co_return out;
    }
    // Tested again after each wait, since the container can go away meanwhile. The outcome is then
    // empty, with neither a result nor an error.
    if (!container) co_return out;
    std::shared_ptr<UserCounterpartyApi> counterparties = container->read(userCounterpartyApiProvider);
    QCoro::Task<CounterpartyResolve> resolving = counterparties->resolve(nationalId, mobile);
    const CounterpartyResolve resolved = co_await std::move(resolving);
    if (!container) co_return out;
    // The paid lookup is keyed by the hash from the resolve step, so without one there is nothing
    // to ask for and the flow stops before any charge.
    if (!resolved.canQueryCredit || resolved.nationalIdHash.isEmpty()) {
        out.error = AddContactTexts::creditNotPossible;
        co_return out;
    }
    std::shared_ptr<SellerRemoteDataSource> remote = container->read(sellerRemoteDsProvider);
    // The lookup starts with this call, and the flag turns before the wait. It is a shared bool
    // because a thrown error leaves creditFlow() no outcome to read, yet that is when it must know
    // whether the paid step had begun.
    QCoro::Task<std::optional<CreditQueryResult>> lookup = remote->queryCreditScore(resolved.nationalIdHash);
    *lookupSent = true;
    std::optional<CreditQueryResult> found;
    try {
        found = co_await std::move(lookup);
    } catch (const InsufficientBalanceException &) {
        throw; // refused before anything was charged
    } catch (...) {
        // The lookup is paid: whatever its end, the balance shown is read again.
        if (container) invalidateWalletCaches(*container);
        // Rethrown unchanged: creditFlow() needs the original error both to pick the text and to
        // judge whether the answer was lost.
        throw;
    }
    if (container) invalidateWalletCaches(*container);
    // An answer without a result ends normally, with an error text in the outcome; it is not a
    // thrown failure and is not recorded as lost.
    if (found)
        out.result = *found;
    else
        out.error = AddContactTexts::creditFailed;
    co_return out;
}

QCoro::Task<void> AddContactFormNotifier::creditFlow(QPointer<AddContactFormNotifier> self, int generation,
                                                     Asked what) {
    const QStringList creditAsked{what.nationalId, what.mobile.value_or(QString())};
    // queryCredit() has already raised creditLoading, so this early end must lower it or the form
    // would stay loading.
    if (self->state().lostCreditQueries.contains(creditAsked)) {
        self->update([](AddContactFormState &s) {
            s.creditLoading = false;
            s.creditError = AddContactTexts::checkOutcomeUnknown;
        });
        co_return;
    }
    auto lookupSent = std::make_shared<bool>(false);
    QCoro::Task<CreditOutcome> steps =
        creditSteps(self->m_container, what.nationalId, what.mobile.value_or(QString()), lookupSent);
    UserAttempt<CreditOutcome> got =
        co_await tryForUserText(std::move(steps), creditErrorMessage, AddContactTexts::creditFailed);
    if (!self || !self->current(generation)) co_return;
    // The lookup is paid and the server cannot be asked whether it ran one whose answer was
    // lost: the form never sends that one again. A lost answer of the free resolve step
    // before it is a failure like any other, and the query may be sent again.
    QList<QStringList> lost = self->state().lostCreditQueries;
    // The flag is tested first because note() writes to the list: a failed resolve step must not
    // enter this query there.
    if (*lookupSent && LostIdentityChecks::note(lost, creditAsked, got.error)) {
        got.failure = AddContactTexts::checkOutcomeUnknown;
        self->update([&lost](AddContactFormState &s) { s.lostCreditQueries = lost; });
    }
    const Asked now = self->asked();
    // A grade belongs to the national id and the number it was asked for.
    const bool same = now.nationalId == what.nationalId && now.mobile == what.mobile && now.inquiry == what.inquiry;
    self->update([&](AddContactFormState &s) {
        // Falls even when the answer is dropped; otherwise neither a new query nor a save could
        // start.
        s.creditLoading = false;
        if (!same) return;
        // At most one of the two is set in an outcome, so copying both leaves either a grade or an
        // error, never both.
        if (got.ok()) {
            s.credit = got.value->result;
            s.creditError = got.value->error;
        } else {
            s.creditError = got.failure;
        }
    });
}

// Writes the verdicts into the field errors and reads its own result back from them: two empty
// texts mean valid.
bool AddContactFormNotifier::validate() {
    update([](AddContactFormState &s) {
        const QString nid = s.nationalIdValue();
        if (nid.isEmpty())
            s.nationalIdError = AddContactTexts::fieldRequired;
        else if (!validateNationalId(nid))
            s.nationalIdError = AddContactTexts::nationalIdInvalid;
        else
            s.nationalIdError.clear();
        // Cleared up front, so manual mode, which has no birth date to judge, keeps no old error
        // that would block the save.
        s.birthDateError.clear();
        if (s.inquiryEnabled) {
            const QString date = s.birthDateValue();
            if (date.isEmpty())
                s.birthDateError = AddContactTexts::fieldRequired;
            else if (!isBirthDateText(date))
                s.birthDateError = AddContactTexts::birthDateFormat;
        }
    });
    return state().nationalIdError.isEmpty() && state().birthDateError.isEmpty();
}

void AddContactFormNotifier::save() {
    // A credit query under way holds the save back, since finishSave() copies the grade from the
    // state into the new contact. A save waiting for the buyer answer is covered too, as saving
    // stays up during that wait.
    if (state().saving || state().verifying || state().creditLoading) return;
    if (!validate()) return;
    const AddContactFormState &s = state();
    Link link;
    if (s.inquiryEnabled) {
        // The number match is asked about first, then the person.
        if (s.checks.matched != true) {
            // The refusal is built as an error and sent through saveErrorMessage(), so its wording
            // comes from the same place as that of a failed save.
            Q_EMIT notice(saveErrorMessage(StateError(QStringLiteral("shahkar_required"))));
            return;
        }
        if (!s.checks.person) {
            Q_EMIT notice(saveErrorMessage(StateError(QStringLiteral("identity_required"))));
            return;
        }
        // The name comes from the inquiry; names typed earlier in manual mode are ignored.
        link.name = s.checks.person->fullName().trimmed();
    } else {
        if (!s.manualNameOk()) {
            Q_EMIT notice(saveErrorMessage(StateError(QStringLiteral("manual_name_required"))));
            return;
        }
        link.name = s.firstName.trimmed() + QLatin1Char(' ') + s.lastName.trimmed();
    }
    // Only inquiry mode can get here with an empty name: in manual mode both parts have just been
    // found filled.
    if (link.name.isEmpty()) return;
    link.nationalId = s.nationalIdValue();
    if (!validateNationalId(link.nationalId)) return;
    // The mode is enough to tell: in inquiry mode both checks have been confirmed above by this
    // point.
    link.identityVerified = s.inquiryEnabled;
    link.mobile = s.phoneE164();
    // The link already holds its own copies, so a name or number edited from here on does not
    // change what is sent.
    update([](AddContactFormState &next) { next.saving = true; });
    runDetached(saveFlow(QPointer<AddContactFormNotifier>(this), m_generation, std::move(link)),
                QStringLiteral("customer save"));
}

QCoro::Task<void> AddContactFormNotifier::saveFlow(QPointer<AddContactFormNotifier> self, int generation, Link link) {
    // The seller must be online with an active seller account before anything is sent.
    QCoro::Task<QString> prepared = prepareSave(self->m_container);
    // Only success or failure matters here; the prepared text is not used.
    const UserAttempt<QString> ready =
        co_await tryForUserText(std::move(prepared), saveErrorMessage, AddContactTexts::saveFailed);
    if (!self || !self->current(generation)) co_return;
    if (!ready.ok()) {
        self->failSave(ready.failure);
        co_return;
    }
    QCoro::Task<void> linking = linkFlow(self, generation, std::move(link), false);
    co_await std::move(linking);
}

// Runs at most twice for one save: first without permission to add a pending buyer, then with it
// if the seller agrees.
QCoro::Task<void> AddContactFormNotifier::linkFlow(QPointer<AddContactFormNotifier> self, int generation, Link link,
                                                   bool allowPendingBuyer) {
    QCoro::Task<CounterpartyResolve> call = linkContact(self->m_container, allowPendingBuyer, link.name,
                                                        link.identityVerified, link.nationalId, link.mobile);
    const UserAttempt<CounterpartyResolve> answer =
        co_await tryForUserText(std::move(call), saveErrorMessage, AddContactTexts::saveFailed);
    if (!self || !self->current(generation)) co_return;
    if (answer.ok()) {
        self->finishSave(*answer.value, link);
        co_return;
    }
    // With the permission already given, the same refusal ends as a failed save instead of asking
    // again.
    if (!allowPendingBuyer && requiresBuyerAccount(answer.error)) {
        // Link and flag are both set before the signal: a directly connected slot may call
        // answerPendingBuyer() at once, and that returns early if either is missing. The saving
        // flag stays up, which keeps the form busy during the question.
        self->m_waitingLink = link;
        self->update([](AddContactFormState &s) { s.awaitingBuyerAnswer = true; });
        Q_EMIT self->pendingBuyerAsked();
        co_return;
    }
    self->failSave(answer.failure);
}

void AddContactFormNotifier::answerPendingBuyer(bool proceed) {
    if (!state().awaitingBuyerAnswer || !m_waitingLink) return;
    Link link = *m_waitingLink;
    // Emptied before anything else happens, so one question takes one answer; a second call finds
    // nothing waiting.
    m_waitingLink.reset();
    update([proceed](AddContactFormState &s) {
        s.awaitingBuyerAnswer = false;
        if (!proceed) s.saving = false;
    });
    if (!proceed) return;
    // Goes straight to the link step; the preparation in saveFlow() is not repeated.
    runDetached(linkFlow(QPointer<AddContactFormNotifier>(this), m_generation, std::move(link), true),
                QStringLiteral("customer save"));
}

void AddContactFormNotifier::failSave(const QString &message) {
    // Sent before the flag falls, so a directly connected slot still sees the form as saving.
    Q_EMIT notice(message);
    update([](AddContactFormState &s) { s.saving = false; });
}

void AddContactFormNotifier::finishSave(const CounterpartyResolve &answer, const Link &link) {
    const std::optional<CreditQueryResult> credit = state().credit;
    // Done whether or not a list entry can be built below, as the link has changed the relations
    // either way.
    UserRelationsApi::invalidateAllCache();
    // The new customer goes to the head of the customer list at once, without a reload.
    if (m_container && !answer.nationalIdHash.isEmpty()) {
        domain::Contact contact;
        contact.hashId = answer.nationalIdHash;
        contact.userHash = answer.userHash;
        contact.isVerified = answer.isVerified;
        contact.name = link.name;
        contact.phone = link.mobile;
        // The grade is optional: a customer saved without a credit query gets a contact with these
        // fields untouched.
        if (credit) {
            contact.creditGrade = credit->grade;
            contact.creditScore = credit->score;
        }
        contact.createdAt = Clock::instance().now();
        try {
            // The customer is already linked on the server by now, so a failure to update the list
            // is swallowed rather than shown as a failed save.
            contactListProvider.notifier(*m_container)->upsertLinkedContact(contact, link.mobile);
        } catch (...) {
        }
    }
    update([](AddContactFormState &s) { s.saving = false; });
    // Comes last, when the state is settled, so a slot may start a fresh form or leave the page.
    // Only an explicit false selects the text without a notice.
    Q_EMIT saved(answer.notificationQueued == false ? AddContactTexts::savedWithoutNotice : AddContactTexts::saved);
}

// With automatic disposal the notifier can go while a request is still out, a case the guarded
// pointers in the flows cover.
NotifierProvider<AddContactFormNotifier> addContactFormProvider("addContactFormProvider",
                                                                makePageForm<AddContactFormNotifier>,
                                                                ProviderLifetime::AutoDispose);
