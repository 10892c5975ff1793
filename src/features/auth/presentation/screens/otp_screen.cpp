#include "features/auth/presentation/screens/otp_screen.h"

#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_switch.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/auth/app_launch.h"
#include "core/auth/auth_session.h"
#include "core/auth/otp_sms_autofill.h"
#include "core/auth/registration_session.h"
#include "core/auth/session_checker.h"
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
#include "features/auth/presentation/providers/auth_providers.h"
#include "features/auth/presentation/screens/auth_page_frame.h"
#include "features/chat/presentation/providers/chat_providers.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/otp_input_row.h"
#include "shared/widgets/styled_text.h"

#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

const QString kUserPhoneSetting = QStringLiteral("user.phone");

QString serverTextOf(const NetworkError &error) {
    const QJsonValue data = error.responseData();
    return data.isObject() ? data.toObject().value(QStringLiteral("error")).toString() : error.message();
}

} // namespace

OtpScreen::OtpScreen(ProviderContainer *container, QString phone, bool signup, bool secondAccount, QWidget *parent)
    : QWidget(parent), m_container(container), m_phone(std::move(phone)), m_signup(signup),
      m_secondAccount(secondAccount) {
    setObjectName(QStringLiteral("OtpScreen"));
    QPointer<OtpScreen> self(this);
    auto *back = new AppBackButton({.color = std::nullopt, .onPressed = [self] {
                                        if (self) self->leaveToLogin();
                                    }});
    back->setToolTip(AuthTexts::backToLogin);
    auto *bar = authAppBar(AuthTexts::otpBarTitle, back);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    layout->addSpacing(16);
    auto *lock = new QLabel;
    lock->setFixedSize(56, 56);
    lock->setStyleSheet(QStringLiteral("background: rgba(0,71,171,0.10); border-radius: 16px;"));
    auto *lockLayout = new QVBoxLayout(lock);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    lockLayout->addWidget(new IconView(AppIcon::named(QStringLiteral("lock")), 26, QColor(AppPalette::primary)), 0,
                          Qt::AlignCenter);
    KitAccessibility::setDecorative(lock);
    layout->addWidget(lock, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_title = authTitle(QString());
    layout->addWidget(m_title);
    layout->addSpacing(8);
    m_subtitle = authSubtitle(QString());
    layout->addWidget(m_subtitle);
    layout->addSpacing(10);
    const QString shownPhone = QChar(0x2066) + toPersianNumeral(m_phone) + QChar(0x2069);
    auto *sent = new QLabel(AuthTexts::otpSentOpening.toHtmlEscaped() +
                            QStringLiteral("<b style=\"color:#0047AB;\">%1</b>").arg(shownPhone.toHtmlEscaped()) +
                            AuthTexts::otpSentClosing.toHtmlEscaped());
    sent->setObjectName(QStringLiteral("otpSentTo"));
    sent->setAlignment(Qt::AlignCenter);
    sent->setWordWrap(true);
    sent->setAccessibleName(AuthTexts::otpSentOpening + shownPhone + AuthTexts::otpSentClosing);
    layout->addWidget(sent);
    layout->addSpacing(20);

    auto *card = new AuthCard;
    m_row = new OtpInputRow({.length = 6,
                             .onCompleted =
                                 [self](const QString &code) {
                                     if (!self) return;
                                     self->m_code = code;
                                     self->refresh();
                                     self->verify();
                                 },
                             .onChanged =
                                 [self](const QString &code) {
                                     if (!self) return;
                                     self->m_code = code;
                                     self->refresh();
                                 }});
    m_row->setObjectName(QStringLiteral("otpRow"));
    card->content()->addWidget(m_row);
    TextStyle errorStyle;
    errorStyle.fontSize = 13;
    errorStyle.color = QColor(0xFFD32F2F);
    m_error = new StyledText(QString(), errorStyle);
    m_error->setObjectName(QStringLiteral("otpError"));
    m_error->setMaxLines(0);
    m_error->setAlignment(Qt::AlignHCenter);
    card->content()->addSpacing(10);
    card->content()->addWidget(m_error);
    TextStyle countdownStyle;
    countdownStyle.fontSize = 13;
    countdownStyle.color = QColor(0xFF6B7280);
    m_countdownText = new StyledText(QString(), countdownStyle);
    m_countdownText->setObjectName(QStringLiteral("resendCountdown"));
    m_countdownText->setAlignment(Qt::AlignHCenter);
    card->content()->addSpacing(8);
    card->content()->addWidget(m_countdownText);
    m_resend = authButton(
        AuthTexts::resend,
        [self] {
            if (self) self->resend();
        },
        AppButtonVariant::text);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    card->content()->addWidget(m_resend);
    card->content()->addSpacing(12);
    m_verify = authButton(AuthTexts::verify, [self] {
        if (self) self->verify();
    });
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    card->content()->addWidget(m_verify);
    card->content()->addSpacing(4);
    auto *wrong = authButton(
        AuthTexts::wrongNumber,
        [self] {
            if (self) self->leaveToLogin();
        },
        AppButtonVariant::text);
    wrong->setObjectName(QStringLiteral("wrongNumberButton"));
    card->content()->addWidget(wrong);
    layout->addWidget(card);
    layout->addStretch();
    installAuthPage(this, column, bar);
    startTimer();
    refresh();
}

OtpScreen::~OtpScreen() { runDetached(OtpSmsAutofill::cancel(), QStringLiteral("otp sms")); }

void OtpScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    runDetached(loadAuthFlow(QPointer<OtpScreen>(this)), QStringLiteral("otp flow"));
    // Nothing on this platform delivers a code by SMS: no wait is started.
}

QString OtpScreen::timerText(int seconds) {
    const QString text = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
    return toPersianNumeral(text);
}

QString OtpScreen::countdownText() const {
    return m_secondsLeft > 0 ? AuthTexts::resendIn + timerText(m_secondsLeft) : QString();
}

void OtpScreen::startTimer() {
    m_countdown = Clock::instance().createTimer();
    m_countdown->setSingleShot(false);
    m_secondsLeft = 120;
    connect(m_countdown.get(), &ClockTimer::timeout, this, [this] {
        if (m_secondsLeft > 0) --m_secondsLeft;
        if (m_secondsLeft <= 0) m_countdown->stop();
        refresh();
    });
    m_countdown->start(1s);
    refresh();
}

void OtpScreen::refresh() {
    m_title->setText(isSignupFlow() ? AuthTexts::otpTitleSignup : AuthTexts::otpTitleLogin);
    m_subtitle->setText(isSignupFlow() ? AuthTexts::otpSubtitleSignup : AuthTexts::otpSubtitleLogin);
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
    m_countdownText->setText(countdownText());
    m_countdownText->setVisible(m_secondsLeft > 0);
    m_resend->setVisible(m_secondsLeft <= 0);
    const QString digits = asciiDigitsOnly(m_code);
    m_verify->setEnabled(digits.size() == 6 && !m_busy);
}

void OtpScreen::setBusy(bool busy) {
    m_busy = busy;
    m_verify->setLoading(busy);
    refresh();
}

void OtpScreen::setError(const QString &text) {
    m_errorText = text;
    refresh();
}

QCoro::Task<void> OtpScreen::loadAuthFlow(QPointer<OtpScreen> self) {
    const AppSecretStorage storage = kAppSecureStorage();
    const bool storedSignup = co_await RegistrationSession::isSignupFlow(storage);
    const std::optional<QString> role = co_await RegistrationSession::pendingSecondAccountRole(storage);
    if (!self) co_return;
    self->m_signup = storedSignup || self->m_signup;
    self->m_secondAccount = self->m_secondAccount || (role && !role->isEmpty());
    self->refresh();
}

void OtpScreen::verify() {
    if (m_busy) return;
    const QString digits = asciiDigitsOnly(m_code);
    if (digits.size() < 6) return;
    setBusy(true);
    setError({});
    runDetached(runVerify(QPointer<OtpScreen>(this), m_container, digits, m_phone, isSignupFlow(), m_secondAccount),
                QStringLiteral("otp verify"));
}

QCoro::Task<void> OtpScreen::runVerify(QPointer<OtpScreen> self, ProviderContainer *container, QString digits,
                                       QString phone, bool signupFlow, bool secondAccount) {
    const AppSecretStorage storage = kAppSecureStorage();
    std::optional<NetworkError> requestError;
    std::optional<QString> otherFailure;
    bool secureStorageFailed = false;
    try {
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        const AuthTokenPair pair = co_await api->verifyOtp(digits, phone, signupFlow);
        if (!self) co_return;
        if (pair.registrationRequired) {
            const QString token = pair.registrationToken.value_or(QString());
            if (token.isEmpty()) {
                self->setError(AuthTexts::signupStartFailed);
            } else {
                co_await RegistrationSession::savePendingRegistration(storage, phone, token);
                if (!self) co_return;
                QString role;
                if (secondAccount) {
                    const std::optional<QString> stored =
                        co_await RegistrationSession::pendingSecondAccountRole(storage);
                    if (!self) co_return;
                    role = stored.value_or(QString());
                }
                if (Router *router = Router::of(self)) {
                    if (!role.isEmpty())
                        router->go(QStringLiteral("/profile-setup"), role);
                    else
                        router->go(QStringLiteral("/role-selection"));
                }
            }
        } else if (!pair.accessToken.isEmpty()) {
            co_await finishLogin(self, container, pair, phone);
        } else {
            self->setError(AuthTexts::loginFailed);
        }
    } catch (const NetworkError &error) {
        requestError = error;
    } catch (const SecureStorageError &) {
        secureStorageFailed = true;
    } catch (const std::exception &error) {
        otherFailure = QString::fromUtf8(error.what());
    } catch (...) {
        otherFailure = QString();
    }
    if (!self) co_return;
    if (requestError)
        self->setError(mapDioApiError(*requestError));
    else if (secureStorageFailed)
        self->setError(ErrorTexts::secureStorageUnavailable());
    else if (otherFailure)
        self->setError(mapApiError(*otherFailure));
    self->setBusy(false);
}

QCoro::Task<void> OtpScreen::finishLogin(QPointer<OtpScreen> self, ProviderContainer *container, AuthTokenPair pair,
                                         QString phone) {
    // Only an answer that names the server's account becomes a local account.
    const QString hashId = pair.hashId.value_or(QString()).trimmed();
    const QString role = pair.role.value_or(QString()).toLower();
    if (hashId.isEmpty() || (role != QStringLiteral("seller") && role != QStringLiteral("buyer"))) {
        if (self) self->setError(AuthTexts::roleError);
        co_return;
    }
    const AppSecretStorage storage = kAppSecureStorage();
    co_await RegistrationSession::clearAll(storage);
    co_await storage.write(AuthSession::userRoleKey, role);

    AccountManager &accounts = AccountManager::instance();
    co_await accounts.init();
    co_await accounts.saveTokens(hashId, pair.accessToken, pair.refreshToken);
    co_await storage.write(AuthSession::legacyAccessTokenKey, pair.accessToken);

    QString displayName = AuthTexts::defaultUserName;
    for (const LocalAccount &account : accounts.accounts()) {
        if (account.hashId == hashId) displayName = pickDisplayName(AuthTexts::defaultUserName, account.displayName);
    }
    const QString phoneLast4 = phone.right(4);
    co_await accounts.addAccount(displayName, hashId, phoneLast4, role);

    try {
        std::shared_ptr<UserProfileApi> profiles = container->read(userProfileApiProvider);
        const std::optional<UserProfile> profile = co_await profiles->fetchMyProfile(true);
        if (profile) {
            displayName = pickDisplayName(profile->displayName, displayName);
            if (!isPlaceholderDisplayName(displayName)) co_await accounts.updateDisplayName(hashId, displayName);
        }
    } catch (...) {
        // The stored name stays.
    }
    try {
        AppDatabase *database = container->read(appDatabaseProvider);
        if (database) {
            if (!isPlaceholderDisplayName(displayName)) co_await persistUserDisplayName(database, displayName);
            co_await syncNationalIdHashFromToken(database, pair.accessToken);
            if (!phone.isEmpty()) {
                UserSettingsDao settings(*database);
                co_await settings.set(kUserPhoneSetting, normalizeIranMobile(phone).value_or(phone));
            }
        }
    } catch (...) {
        // Optional steps never stop the sign-in.
    }
    runDetached(provisionLinkedAccountTokens(*container), QStringLiteral("linked sessions"));
    container->invalidate(accountsListProvider);
    container->invalidate(activeAccountProvider);
    container->invalidate(currentDisplayNameProvider);
    container->invalidate(myProfileProvider);
    container->invalidate(chatAccessTokenProvider);
    startChatKeyRegistration(container);
    SessionChecker::markValidAfterLogin(hashId);
    if (!self) co_return;
    if (Router *router = Router::of(self))
        router->go(role == QStringLiteral("seller") ? QStringLiteral("/seller/home") : QStringLiteral("/buyer/home"));
}

void OtpScreen::resend() {
    runDetached(runResend(QPointer<OtpScreen>(this), m_container, m_phone, m_secondAccount, isSignupFlow()),
                QStringLiteral("otp resend"));
}

QCoro::Task<void> OtpScreen::runResend(QPointer<OtpScreen> self, ProviderContainer *container, QString phone,
                                       bool secondAccount, bool signupFlow) {
    std::optional<NetworkError> requestError;
    std::optional<QString> otherFailure;
    bool secureStorageFailed = false;
    try {
        co_await OtpSmsAutofill::prepareForSms();
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        co_await api->sendOtp(phone, QString(), secondAccount, signupFlow);
        if (!self) co_return;
        self->startTimer();
        showSnackBar(self, AuthTexts::newCodeSent);
        co_return;
    } catch (const NetworkError &error) {
        requestError = error;
    } catch (const SecureStorageError &) {
        secureStorageFailed = true;
    } catch (const std::exception &error) {
        otherFailure = QString::fromUtf8(error.what());
    } catch (...) {
        otherFailure = QString();
    }
    if (requestError && isOtpRecentlySentError(serverTextOf(*requestError))) {
        if (!self) co_return;
        self->startTimer();
        showSnackBar(self, AuthTexts::previousCodeValid);
        co_return;
    }
    co_await OtpSmsAutofill::cancel();
    if (!self) co_return;
    if (secureStorageFailed)
        self->setError(ErrorTexts::secureStorageUnavailable());
    else
        self->setError(requestError ? mapDioApiError(*requestError) : mapApiError(otherFailure.value_or(QString())));
}

void OtpScreen::leaveToLogin() {
    QString target = QStringLiteral("/login");
    if (m_secondAccount)
        target = QStringLiteral("/login?signup=1&secondAccount=1");
    else if (isSignupFlow())
        target = QStringLiteral("/login?signup=1");
    QPointer<OtpScreen> self(this);
    std::function<void(QString)> go = [self, target](QString) {
        if (!self) return;
        if (Router *router = Router::of(self)) router->go(target);
    };
    runDetached(RegistrationSession::leaveOtpFlow(kAppSecureStorage(), go), QStringLiteral("otp leave"));
}
