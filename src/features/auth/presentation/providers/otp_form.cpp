/*
 * Runs the page where an SMS code is typed: it counts down to a resend, has the code checked, and
 * turns the answer into a stored account or the next sign-up step. The user's requests run as
 * detached static coroutines holding a QPointer to the notifier and the generation they began
 * with, and both are tested again before the state is changed or a signal sent. start() and
 * dispose() raise the generation, which silences flows of an earlier page. start() comes first, as
 * it sets the phone the requests use. A code answered with tokens goes through finishLogin, which
 * may outlast the page.
 */
#include "features/auth/presentation/providers/otp_form.h"

#include "core/account/account_database.h"
#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_switch.h"
#include "core/account/account_work.h"
#include "core/account/unsent_work_guard.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/auth/app_launch.h"
#include "core/auth/auth_providers.h"
#include "core/auth/auth_session.h"
#include "core/auth/otp_sms_autofill.h"
#include "core/auth/registration_session.h"
#include "core/auth/session_checker.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/network/network_error.h"
#include "core/profile/account_identity.h"
#include "core/profile/display_name_providers.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"
#include "core/storage/app_secret_storage.h"
#include "core/utils/number_format.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"
#include "features/auth/data/auth_error_messages.h"
#include "features/auth/presentation/auth_texts.h"

#include <QJsonObject>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// What a request of the code page threw, sorted the way its texts are chosen.
struct OtpFormFailure {
    // ofCurrent sets exactly one of the three; a default object, with none set, stands for no
    // failure.
    std::optional<NetworkError> request;
    // The exception's own text, or an empty one for a thrown value that is no std::exception; even
    // the empty text counts as a failure.
    std::optional<QString> other;
    bool secureStorage = false;

    // Called inside a catch block: sorts the exception being handled.
    static OtpFormFailure ofCurrent() {
        OtpFormFailure failure;
        // The bare throw raises the exception in flight again so that its type can pick the
        // handler; with none in flight it would end the program. Handlers are tried from the top,
        // so the general ones stay last.
        try {
            throw;
        } catch (const NetworkError &error) {
            failure.request = error;
        } catch (const SecureStorageError &) {
            failure.secureStorage = true;
        } catch (const std::exception &error) {
            failure.other = QString::fromUtf8(error.what());
        } catch (...) {
            failure.other = QString();
        }
        return failure;
    }
};

} // namespace

// The length check and the request both use this reduced form, while `code` keeps what was typed.
QString OtpFormState::digits() const { return asciiDigitsOnly(code); }

// Minutes go unpadded and seconds take two places: 120 gives 2:00 and 65 gives 1:05, before the
// digits are turned Persian.
QString OtpFormState::timerText(int seconds) {
    const QString text = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
    return toPersianNumeral(text);
}

QString OtpFormState::countdownText() const {
    return secondsLeft > 0 ? AuthTexts::resendIn + timerText(secondsLeft) : QString();
}

// The second account is tested first: its location carries signup=1 too, and the plain sign-up one
// would lose its mark.
QString OtpFormState::loginLocation() const {
    if (secondAccount) return QStringLiteral("/login?signup=1&secondAccount=1");
    if (signupFlow()) return QStringLiteral("/login?signup=1");
    return QStringLiteral("/login");
}

OtpFormNotifier::OtpFormNotifier(ProviderContainer *container, QObject *parent)
    : FormNotifier(OtpFormState{}, parent), m_container(container) {}

OtpFormNotifier::~OtpFormNotifier() = default;

int OtpFormNotifier::start(const QString &phone, bool signup, bool secondAccount) {
    // Raised first, so flows still running for an earlier page fail their current() test; the
    // returned number is what leave() compares.
    const int generation = ++m_generation;
    OtpFormState fresh;
    fresh.phone = phone;
    fresh.signup = signup;
    fresh.secondAccount = secondAccount;
    setState(std::move(fresh));
    // Comes after setState, which replaces the whole state and would wipe the 120 seconds set
    // here.
    restartCountdown();
    return generation;
}

void OtpFormNotifier::dispose() {
    // Nothing under way is cancelled; a flow that resumes finds its number outdated and leaves the
    // form alone.
    ++m_generation;
    if (m_countdown) m_countdown->stop();
}

void OtpFormNotifier::leave(int generation) {
    // A page opened since has raised the generation, so its countdown and pending answers go on.
    if (current(generation)) dispose();
    // Nothing waits for a code by SMS any more.
    runDetached(OtpSmsAutofill::cancel(), QStringLiteral("otp sms"));
}

void OtpFormNotifier::restartCountdown() {
    // Made once and reused: a second connect on the same timer would run tick() twice per timeout
    // and halve the countdown.
    if (!m_countdown) {
        m_countdown = Clock::instance().createTimer();
        m_countdown->setSingleShot(false);
        connect(m_countdown.get(), &ClockTimer::timeout, this, &OtpFormNotifier::tick);
    }
    m_countdown->stop();
    update([](OtpFormState &s) { s.secondsLeft = 120; });
    m_countdown->start(1s);
}

// Stops the timer in the same call that takes the count from 1 to 0, and never goes below zero.
void OtpFormNotifier::tick() {
    update([](OtpFormState &s) {
        if (s.secondsLeft > 0) --s.secondsLeft;
    });
    if (state().secondsLeft <= 0) m_countdown->stop();
}

// Leaves `verifying` alone; verifyFlow lowers that flag itself once the text is set.
void OtpFormNotifier::setError(const QString &text) {
    update([&](OtpFormState &s) { s.errorText = text; });
}

void OtpFormNotifier::readStoredFlow() {
    runDetached(storedFlow(QPointer<OtpFormNotifier>(this), m_generation), QStringLiteral("otp flow"));
}

QCoro::Task<void> OtpFormNotifier::storedFlow(QPointer<OtpFormNotifier> self, int generation) {
    const AppSecretStorage storage = kAppSecureStorage();
    const bool storedSignup = co_await RegistrationSession::isSignupFlow(storage);
    const std::optional<QString> role = co_await RegistrationSession::pendingSecondAccountRole(storage);
    if (!self || !self->current(generation)) co_return;
    // The storage can turn a flag on but not off: a page started with signup true stays a sign-up
    // even when the stored flow says otherwise.
    self->update([&](OtpFormState &s) {
        s.signup = storedSignup || s.signup;
        s.secondAccount = s.secondAccount || (role && !role->isEmpty());
    });
}

void OtpFormNotifier::setCode(const QString &code) {
    update([&](OtpFormState &s) { s.code = code; });
}

void OtpFormNotifier::verify() {
    const OtpFormState &s = state();
    if (s.verifying) return;
    const QString digits = s.digits();
    // Five digits or fewer do nothing and show no error; a longer entry is sent whole.
    if (digits.size() < 6) return;
    // Taken as values, because the coroutine outlives this call and the state may belong to
    // another page by then.
    const QString phone = s.phone;
    const bool signupFlow = s.signupFlow();
    const bool secondAccount = s.secondAccount;
    // A signed-in code makes its account the active one: not while work holds the active
    // account. The code is not sent, so it stays good for a later try.
    if (const std::optional<QString> refusal = AccountHold::refusal()) {
        setError(*refusal);
        return;
    }
    // Raised before the coroutine starts, so a second call finds it set and sends nothing.
    update([](OtpFormState &next) {
        next.verifying = true;
        next.errorText.clear();
    });
    runDetached(verifyFlow(QPointer<OtpFormNotifier>(this), m_generation, m_container, digits, phone, signupFlow,
                           secondAccount),
                QStringLiteral("otp verify"));
}

QCoro::Task<void> OtpFormNotifier::verifyFlow(QPointer<OtpFormNotifier> self, int generation,
                                              QPointer<ProviderContainer> container, QString digits, QString phone,
                                              bool signupFlow, bool secondAccount) {
    const AppSecretStorage storage = kAppSecureStorage();
    OtpFormFailure failure;
    try {
        // Thrown instead of returned, so that a vanished container also ends with an error text
        // and `verifying` lowered.
        if (!container) throw std::runtime_error("no registry");
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        const AuthTokenPair pair = co_await api->verifyOtp(digits, phone, signupFlow);
        // When the page was left during the request, neither a registration token nor an account
        // is stored.
        if (!self || !self->current(generation)) co_return;
        if (pair.registrationRequired) {
            const QString token = pair.registrationToken.value_or(QString());
            if (token.isEmpty()) {
                self->setError(AuthTexts::signupStartFailed);
            } else {
                // The token travels through the storage, since navigate carries only a role; it
                // has to be saved before the next page opens.
                co_await RegistrationSession::savePendingRegistration(storage, phone, token);
                if (!self || !self->current(generation)) co_return;
                // Stays empty outside the second-account flow. A stored "seller" goes straight to
                // /profile-setup with that role; with none stored the user picks one at
                // /role-selection.
                QString role;
                if (secondAccount) {
                    const std::optional<QString> stored =
                        co_await RegistrationSession::pendingSecondAccountRole(storage);
                    if (!self || !self->current(generation)) co_return;
                    role = stored.value_or(QString());
                }
                if (!role.isEmpty())
                    Q_EMIT self->navigate(QStringLiteral("/profile-setup"), role);
                else
                    Q_EMIT self->navigate(QStringLiteral("/role-selection"), QVariant());
            }
        } else if (!pair.accessToken.isEmpty()) {
            co_await finishLogin(self, generation, container, pair, phone);
        } else {
            self->setError(AuthTexts::loginFailed);
        }
    } catch (...) {
        // Sorted here because ofCurrent needs the exception still being handled; the texts wait
        // for the page test below.
        failure = OtpFormFailure::ofCurrent();
    }
    if (!self || !self->current(generation)) co_return;
    if (failure.request)
        self->setError(mapDioApiError(*failure.request));
    else if (failure.secureStorage)
        self->setError(ErrorTexts::secureStorageUnavailable());
    else if (failure.other)
        self->setError(mapApiError(*failure.other));
    // Reached after a success and after finishLogin's early returns too, so the page can try
    // again. The returns above skip it only for a page that is gone, and start() brings a fresh
    // state.
    self->update([](OtpFormState &s) { s.verifying = false; });
}

// Goes from the checks that may still refuse, through storing the account, to the optional steps
// and the page change. Once the account is being stored, only the final navigation depends on the
// page still being there.
QCoro::Task<void> OtpFormNotifier::finishLogin(QPointer<OtpFormNotifier> self, int generation,
                                               QPointer<ProviderContainer> container, AuthTokenPair pair,
                                               QString phone) {
    // Only an answer that names the server's account becomes a local account.
    const QString hashId = pair.hashId.value_or(QString()).trimmed();
    const QString role = pair.role.value_or(QString()).toLower();
    // Stops before anything is stored. The role was lowercased, so "Seller" passes, while a
    // missing or different role is refused.
    if (hashId.isEmpty() || (role != QStringLiteral("seller") && role != QStringLiteral("buyer"))) {
        if (self && self->current(generation)) self->setError(AuthTexts::roleError);
        co_return;
    }
    AccountManager &accounts = AccountManager::instance();
    co_await accounts.init();
    // Another account signed in beside the active one becomes the active one: what the active
    // one has not sent would wait in its database with nothing to send it.
    const std::optional<QString> leaving = accounts.activeAccountId();
    // Signing in again to the active account skips the question: with "a" active, an answer for
    // "a" is stored at once and one for "b" asks first.
    if (leaving && !leaving->isEmpty() && *leaving != hashId) {
        QCoro::Task<bool> asking = UnsentWorkGuard::instance().mayLeave(container.data(), AccountLeaving::addAccount);
        const bool mayLeave = co_await std::move(asking);
        // Kept: the active account stays as it was, and this sign-in is not stored.
        if (!mayLeave) co_return;
        // verify() tested the hold before the request; work may have begun while the server or the
        // user was answering.
        if (const std::optional<QString> refusal = AccountHold::refusal()) {
            if (self && self->current(generation)) self->setError(*refusal);
            co_return;
        }
    }

    // The tokens and the account are stored first: every later step is the new account's.
    const AppSecretStorage storage = kAppSecureStorage();
    // From here to addAccount nothing is caught locally: a failure reaches verifyFlow, which shows
    // its text, and the page stays.
    co_await RegistrationSession::clearAll(storage);
    co_await storage.write(AuthSession::userRoleKey, role);
    co_await accounts.saveTokens(hashId, pair.accessToken, pair.refreshToken);
    co_await storage.write(AuthSession::legacyAccessTokenKey, pair.accessToken);

    QString displayName = AuthTexts::defaultUserName;
    // An account already on the device brings its stored name into the choice, so a repeated
    // sign-in does not start from the default alone.
    for (const LocalAccount &account : accounts.accounts()) {
        if (account.hashId == hashId) displayName = pickDisplayName(AuthTexts::defaultUserName, account.displayName);
    }
    // A shorter number is kept whole, as right(4) returns all of it.
    const QString phoneLast4 = phone.right(4);
    co_await accounts.addAccount(displayName, hashId, phoneLast4, role);

    // What follows belongs to the account just signed in: its profile is asked for with its
    // own token, and its name and number go to its own database, whichever account is active
    // by the time the answers come.
    const AccountWork work(hashId);
    try {
        if (!container) throw std::runtime_error("no registry");
        std::shared_ptr<UserProfileApi> profiles = container->read(userProfileApiProvider)->boundTo(work);
        const std::optional<UserProfile> profile = co_await profiles->fetchMyProfile(true);
        if (profile) {
            displayName = pickDisplayName(profile->displayName, displayName);
            // A placeholder may still be carried on in displayName, but it is not written over the
            // account's name.
            if (!isPlaceholderDisplayName(displayName)) co_await accounts.updateDisplayName(hashId, displayName);
        }
    } catch (...) {
        // The stored name stays.
    }
    // Has a try of its own, so a failed profile request does not keep the number from being
    // stored.
    try {
        AppDatabase &database = AccountDatabase::forAccount(work.account());
        if (!isPlaceholderDisplayName(displayName)) co_await persistUserDisplayName(&database, displayName);
        co_await syncNationalIdHashFromToken(&database, pair.accessToken);
        if (!phone.isEmpty()) {
            UserSettingsDao settings(database);
            // Stored in the normalized form when it reads as an Iranian mobile number, else as it
            // came.
            co_await settings.set(kUserPhoneKey, normalizeIranMobile(phone).value_or(phone));
        }
    } catch (...) {
        // Optional steps never stop the sign-in.
    }
    // The container may have been destroyed during the waits above; there is then nothing to
    // refresh. The providers are invalidated after the writes, so that a new read finds the new
    // account.
    if (container) {
        runDetached(provisionLinkedAccountTokens(*container), QStringLiteral("linked sessions"));
        container->invalidate(accountsListProvider);
        container->invalidate(activeAccountProvider);
        container->invalidate(currentDisplayNameProvider);
        container->invalidate(myProfileProvider);
        container->invalidate(chatAccessTokenProvider);
        startChatKeyRegistration(container.data());
    }
    SessionChecker::markValidAfterLogin(hashId);
    // Only the navigation belongs to the page: an account whose page was left meanwhile stays
    // signed in.
    if (!self || !self->current(generation)) co_return;
    Q_EMIT self->navigate(
        role == QStringLiteral("seller") ? QStringLiteral("/seller/home") : QStringLiteral("/buyer/home"), QVariant());
}

void OtpFormNotifier::resend() {
    const OtpFormState &s = state();
    runDetached(resendFlow(QPointer<OtpFormNotifier>(this), m_generation, m_container, s.phone, s.secondAccount,
                           s.signupFlow()),
                QStringLiteral("otp resend"));
}

QCoro::Task<void> OtpFormNotifier::resendFlow(QPointer<OtpFormNotifier> self, int generation,
                                              QPointer<ProviderContainer> container, QString phone, bool secondAccount,
                                              bool signupFlow) {
    OtpFormFailure failure;
    try {
        // Prepared ahead of the request, because the SMS can arrive before the request's own
        // answer.
        co_await OtpSmsAutofill::prepareForSms();
        if (!container) throw std::runtime_error("no registry");
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        co_await api->sendOtp(phone, QString(), secondAccount, signupFlow);
        if (!self || !self->current(generation)) co_return;
        // Restarted only once the server has accepted, so a failed resend leaves the count where
        // it was.
        self->restartCountdown();
        Q_EMIT self->notice(AuthTexts::newCodeSent);
        co_return;
    } catch (...) {
        failure = OtpFormFailure::ofCurrent();
    }
    // Treated like a success: the earlier code still holds, so the count restarts and the wait for
    // the SMS is not cancelled.
    if (failure.request && isOtpRecentlySentError(*failure.request)) {
        if (!self || !self->current(generation)) co_return;
        self->restartCountdown();
        Q_EMIT self->notice(AuthTexts::previousCodeValid);
        co_return;
    }
    // Comes before the page test, so the wait for an SMS ends even when the page is gone.
    co_await OtpSmsAutofill::cancel();
    if (!self || !self->current(generation)) co_return;
    if (failure.secureStorage)
        self->setError(ErrorTexts::secureStorageUnavailable());
    else
        self->setError(failure.request ? mapDioApiError(*failure.request)
                                       : mapApiError(failure.other.value_or(QString())));
}

// The target is worked out from the state now, before the flow's stored keys are cleared.
void OtpFormNotifier::leaveToLogin() {
    runDetached(leaveFlow(QPointer<OtpFormNotifier>(this), m_generation, state().loginLocation()),
                QStringLiteral("otp leave"));
}

QCoro::Task<void> OtpFormNotifier::leaveFlow(QPointer<OtpFormNotifier> self, int generation, QString target) {
    // Cleared before the page changes, and also when it was left meanwhile, so the login page
    // opens after this try's keys are gone.
    co_await RegistrationSession::clearAll(kAppSecureStorage());
    if (!self || !self->current(generation)) co_return;
    Q_EMIT self->navigate(target, QVariant());
}

// With AutoDispose the notifier can be destroyed while a flow is suspended, which is why the flows
// are static and take a QPointer instead of relying on `this`.
NotifierProvider<OtpFormNotifier> otpFormProvider("otpFormProvider", makePageForm<OtpFormNotifier>,
                                                  ProviderLifetime::AutoDispose);
