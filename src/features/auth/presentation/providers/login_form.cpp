#include "features/auth/presentation/providers/login_form.h"

#include "core/account/account_manager.h"
#include "core/async/detached.h"
#include "core/auth/auth_api.h"
#include "core/auth/auth_providers.h"
#include "core/auth/auth_session.h"
#include "core/auth/otp_sms_autofill.h"
#include "core/auth/registration_session.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/network/network_error.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_secret_storage.h"
#include "core/validation/iran_mobile.h"
#include "features/auth/data/auth_error_messages.h"
#include "features/auth/presentation/auth_texts.h"

#include <QCoro/QCoroSignal>
#include <QJsonObject>

#include <stdexcept>

QString LoginFormState::codePageLocation() const {
    QString location = QStringLiteral("/otp?");
    location += signupFlow() ? QStringLiteral("signup=1") : QStringLiteral("signup=0");
    if (secondAccount) location += QStringLiteral("&secondAccount=1");
    return location;
}

std::optional<QString> LoginFormState::phoneFromInput(const QString &raw) {
    const QString text = raw.trimmed();
    if (auto phone = normalizeIranMobile(text)) return phone;
    return normalizeIranMobile(QStringLiteral("+98") + text);
}

LoginFormNotifier::LoginFormNotifier(ProviderContainer *container, QObject *parent)
    : FormNotifier(LoginFormState{}, parent), m_container(container) {}

int LoginFormNotifier::start(bool signup, bool secondAccount) {
    const int generation = ++m_generation;
    LoginFormState fresh;
    fresh.signup = signup;
    fresh.secondAccount = secondAccount;
    setState(std::move(fresh));
    return generation;
}

void LoginFormNotifier::prepare() {
    if (state().secondAccount) {
        runDetached(prepareSecondAccount(), QStringLiteral("login flow"));
        return;
    }
    update([](LoginFormState &s) { s.signingOut = true; });
    m_signingOut = std::make_shared<CompletionSignal>();
    runDetached(signOutAccounts(QPointer<LoginFormNotifier>(this), m_generation, m_container, m_signingOut),
                QStringLiteral("login flow"));
}

void LoginFormNotifier::dispose() { ++m_generation; }

void LoginFormNotifier::leave(int generation) {
    if (current(generation)) dispose();
}

QCoro::Task<void> LoginFormNotifier::prepareSecondAccount() {
    // The keys are the device's, not the page's: the steps run to their end.
    const AppSecretStorage storage = kAppSecureStorage();
    co_await AccountManager::instance().init();
    QString role;
    if (const auto active = AccountManager::instance().activeAccount()) role = active->role;
    const QString target = role == QStringLiteral("seller") ? QStringLiteral("buyer") : QStringLiteral("seller");
    co_await RegistrationSession::setSecondAccountRole(storage, target);
    co_await RegistrationSession::clearPendingToken(storage);
}

namespace {

// Where a page that kept the accounts goes when nothing lies beneath it: the active
// account's home, else the landing page.
QString keptAccountsHome() {
    const std::optional<LocalAccount> active = AccountManager::instance().activeAccount();
    if (active && active->role == QLatin1String("seller")) return QStringLiteral("/seller/home");
    if (active && active->role == QLatin1String("buyer")) return QStringLiteral("/buyer/home");
    return QStringLiteral("/landing");
}

} // namespace

QCoro::Task<void> LoginFormNotifier::signOutAccounts(QPointer<LoginFormNotifier> self, int generation,
                                                     QPointer<ProviderContainer> container,
                                                     std::shared_ptr<CompletionSignal> done) {
    AuthSession::SignOutEveryAccount outcome;
    std::exception_ptr failure;
    try {
        // The keys are the device's, not the page's: once the user let the accounts go, the
        // steps run to their end even when the page is left meanwhile.
        QCoro::Task<AuthSession::SignOutEveryAccount> signingOut = AuthSession::signOutEveryAccount(container.data());
        outcome = co_await std::move(signingOut);
        const AppSecretStorage storage = kAppSecureStorage();
        if (outcome.cleared) co_await RegistrationSession::clearSecondAccountRole(storage);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (self->m_signingOut == done) self->m_signingOut.reset();
        self->update([](LoginFormState &s) { s.signingOut = false; });
        if (!failure && !outcome.cleared && self->current(generation)) {
            // Nothing was emptied: the page that would have emptied it is left, and a code
            // asked for meanwhile is not sent.
            self->dispose();
            if (outcome.refusal) Q_EMIT self->notice(*outcome.refusal);
            Q_EMIT self->keptAccounts(keptAccountsHome());
        }
    }
    done->fire();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> LoginFormNotifier::leaveSecondAccount(QPointer<LoginFormNotifier> self, int generation,
                                                        QPointer<ProviderContainer> container, QString location) {
    AuthSession::SignOutEveryAccount outcome;
    std::exception_ptr failure;
    try {
        QCoro::Task<AuthSession::SignOutEveryAccount> signingOut = AuthSession::signOutEveryAccount(container.data());
        outcome = co_await std::move(signingOut);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) self->update([](LoginFormState &s) { s.signingOut = false; });
    if (failure) std::rethrow_exception(failure);
    if (!self || !self->current(generation)) co_return;
    if (outcome.cleared)
        Q_EMIT self->navigate(location);
    else if (outcome.refusal)
        Q_EMIT self->notice(*outcome.refusal);
}

void LoginFormNotifier::setPhone(const QString &text) {
    update([&](LoginFormState &s) {
        s.phone = text;
        s.phoneError.clear();
    });
}

void LoginFormNotifier::submit() {
    if (state().sending) return;
    const std::optional<QString> phone = LoginFormState::phoneFromInput(state().phone);
    if (!phone) {
        update([](LoginFormState &s) { s.phoneError = AuthTexts::invalidPhone; });
        return;
    }
    update([](LoginFormState &s) {
        s.phoneError.clear();
        s.sending = true;
    });
    runDetached(sendFlow(QPointer<LoginFormNotifier>(this), m_generation, m_container, *phone, state().signup,
                         state().secondAccount),
                QStringLiteral("login send code"));
}

void LoginFormNotifier::toggleFlow() {
    if (state().sending || state().signingOut) return;
    const QString location = state().signup ? QStringLiteral("/login") : QStringLiteral("/login?signup=1");
    // Neither page keeps the second account's flow: both sign every account out on their
    // start. Still on the second account's page, the user decides here, where "keep" leaves
    // him as he was.
    if (!state().secondAccount) {
        Q_EMIT navigate(location);
        return;
    }
    update([](LoginFormState &s) { s.signingOut = true; });
    runDetached(leaveSecondAccount(QPointer<LoginFormNotifier>(this), m_generation, m_container, location),
                QStringLiteral("login flow"));
}

QCoro::Task<void> LoginFormNotifier::sendFlow(QPointer<LoginFormNotifier> self, int generation,
                                              QPointer<ProviderContainer> container, QString phone, bool signup,
                                              bool secondAccount) {
    // A code is asked for only once the page's start has signed the accounts out: its steps
    // clear the keys written below, and the user may still keep the accounts and leave.
    if (std::shared_ptr<CompletionSignal> signingOut = self ? self->m_signingOut : nullptr)
        co_await qCoro(signingOut.get(), &CompletionSignal::fired);
    if (!self || !self->current(generation)) co_return;
    const AppSecretStorage storage = kAppSecureStorage();
    const bool signupFlow = signup || secondAccount;
    std::optional<NetworkError> requestError;
    std::optional<QString> otherFailure;
    try {
        // The flow's keys are written before the request: the code page and the sign-up
        // steps after it read them.
        co_await RegistrationSession::clearPendingToken(storage);
        if (!signupFlow) co_await RegistrationSession::clearAll(storage);
        co_await RegistrationSession::setAuthFlow(storage, signupFlow, secondAccount);
        co_await OtpSmsAutofill::prepareForSms(); // no signature on this platform
        if (!container) throw std::runtime_error("no registry");
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        co_await api->sendOtp(phone, QString(), secondAccount, signupFlow);
        if (self && self->current(generation)) Q_EMIT self->openCodePage(self->state().codePageLocation(), phone);
    } catch (const NetworkError &error) {
        requestError = error;
    } catch (const SecureStorageError &) {
        // The keyring steps come first: a locked store is no lost connection.
        otherFailure = ErrorTexts::secureStorageUnavailable();
    } catch (...) {
        otherFailure = AuthTexts::noInternet;
    }
    if (requestError) {
        if (isOtpRecentlySentError(*requestError) && self && self->current(generation)) {
            Q_EMIT self->openCodePage(self->state().codePageLocation(), phone);
            Q_EMIT self->notice(AuthTexts::codeAlreadySent);
        } else {
            co_await OtpSmsAutofill::cancel();
            if (self && self->current(generation)) {
                const QString text = mapDioApiError(*requestError);
                self->update([&](LoginFormState &s) { s.phoneError = text; });
            }
        }
    } else if (otherFailure) {
        co_await OtpSmsAutofill::cancel();
        if (self && self->current(generation)) {
            const QString text = *otherFailure;
            self->update([&](LoginFormState &s) { s.phoneError = text; });
        }
    }
    if (self && self->current(generation)) self->update([](LoginFormState &s) { s.sending = false; });
}

NotifierProvider<LoginFormNotifier> loginFormProvider("loginFormProvider", makePageForm<LoginFormNotifier>,
                                                      ProviderLifetime::AutoDispose);
