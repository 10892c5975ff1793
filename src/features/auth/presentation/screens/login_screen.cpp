#include "features/auth/presentation/screens/login_screen.h"

#include "core/account/account_manager.h"
#include "core/async/detached.h"
#include "core/auth/auth_api.h"
#include "core/auth/auth_session.h"
#include "core/auth/otp_sms_autofill.h"
#include "core/auth/registration_session.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/network/network_error.h"
#include "core/providers/provider_container.h"
#include "core/settings/runtime_settings.h"
#include "core/storage/app_secret_storage.h"
#include "core/validation/iran_mobile.h"
#include "core/version/upgrade_url.h"
#include "features/auth/data/auth_error_messages.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/providers/auth_providers.h"
#include "features/auth/presentation/screens/auth_page_frame.h"
#include "features/auth/presentation/widgets/auth_legal_notice.h"
#include "shared/navigation/app_back_button.h"
#include "shared/navigation/router.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"

#include <QApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace std::chrono_literals;

LoginScreen::LoginScreen(ProviderContainer *container, bool signup, bool secondAccount, QWidget *parent)
    : QWidget(parent), m_container(container), m_signup(signup), m_secondAccount(secondAccount) {
    setObjectName(QStringLiteral("LoginScreen"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    layout->addSpacing(24);
    layout->addWidget(new AppLogo(72), 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    layout->addWidget(authTitle(m_signup ? AuthTexts::signUp : AuthTexts::loginTitle));
    layout->addSpacing(8);
    layout->addWidget(authSubtitle(m_secondAccount ? AuthTexts::subtitleSecondAccount
                                   : m_signup      ? AuthTexts::subtitleSignup
                                                   : AuthTexts::subtitleLogin));
    layout->addSpacing(24);

    auto *card = new AuthCard;
    QPointer<LoginScreen> self(this);
    m_phone = new PhoneTextField({.errorText = QString(),
                                  .onChanged =
                                      [self](const QString &) {
                                          if (self && !self->m_phone->errorText().isEmpty())
                                              self->m_phone->setErrorText({});
                                      },
                                  .onSubmitted =
                                      [self] {
                                          if (self) self->submit();
                                      }});
    m_phone->setObjectName(QStringLiteral("phoneField"));
    card->content()->addWidget(m_phone);
    card->content()->addSpacing(16);
    m_submit = authButton(AuthTexts::sendCode, [self] {
        if (self) self->submit();
    });
    m_submit->setObjectName(QStringLiteral("sendCodeButton"));
    card->content()->addWidget(m_submit);
    card->content()->addSpacing(8);
    m_toggle = authButton(
        m_signup ? AuthTexts::haveAccount : AuthTexts::noAccount,
        [self] {
            if (!self || self->m_busy) return;
            if (Router *router = Router::of(self))
                router->go(self->m_signup ? QStringLiteral("/login") : QStringLiteral("/login?signup=1"));
        },
        AppButtonVariant::text);
    m_toggle->setObjectName(QStringLiteral("toggleFlowButton"));
    card->content()->addWidget(m_toggle);
    card->content()->addSpacing(8);
    card->content()->addWidget(new AuthLegalNotice(m_signup, false, false));
    card->content()->addSpacing(8);
    auto *support =
        new QLabel(QStringLiteral("<a href=\"site\" style=\"color:#0047AB; text-decoration:underline;\">%1</a>")
                       .arg(runtime_settings::kSupportSiteDomain));
    support->setObjectName(QStringLiteral("supportLink"));
    support->setAlignment(Qt::AlignCenter);
    support->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    support->setAccessibleName(runtime_settings::kSupportSiteDomain);
    connect(support, &QLabel::linkActivated, this,
            [] { runDetached(openExternalUrl(runtime_settings::supportSiteUrl()), QStringLiteral("support link")); });
    card->content()->addWidget(support);
    layout->addWidget(card);
    layout->addStretch();
    // The way back to the page before (the landing page, or the page that opened the
    // second account's sign-up); Escape and Alt+Left lead there too.
    auto *back = new AppBackButton({.color = std::nullopt, .onPressed = [self] {
                                        if (self) AppBackButton::goBack(self);
                                    }});
    back->setObjectName(QStringLiteral("loginBackButton"));
    back->setToolTip(AuthTexts::backToPrevious);
    installAuthPage(this, column, authAppBar(QString(), back));
    // Alt+Left is taken before it reaches the page: the page's scroll area would take the
    // arrow key as a sideways scroll on its way up from the focused field.
    qApp->installEventFilter(this);
}

bool LoginScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || (target != this && !isAncestorOf(target))) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Left || key->modifiers() != Qt::AltModifier) return false;
    if (!m_busy) AppBackButton::goBack(this);
    return true;
}

void LoginScreen::keyPressEvent(QKeyEvent *event) {
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    if (escape && !m_busy) {
        AppBackButton::goBack(this);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::optional<QString> LoginScreen::phoneFromInput(const QString &raw) {
    const QString text = raw.trimmed();
    if (auto phone = normalizeIranMobile(text)) return phone;
    return normalizeIranMobile(QStringLiteral("+98") + text);
}

void LoginScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_prepared) return;
    m_prepared = true;
    runDetached(prepareFlow(QPointer<LoginScreen>(this), m_secondAccount), QStringLiteral("login flow"));
}

QCoro::Task<void> LoginScreen::prepareFlow(QPointer<LoginScreen> self, bool secondAccount) {
    const AppSecretStorage storage = kAppSecureStorage();
    if (secondAccount) {
        co_await AccountManager::instance().init();
        QString role;
        if (const auto active = AccountManager::instance().activeAccount()) role = active->role;
        const QString target = role == QStringLiteral("seller") ? QStringLiteral("buyer") : QStringLiteral("seller");
        co_await RegistrationSession::setSecondAccountRole(storage, target);
        co_await RegistrationSession::clearPendingToken(storage);
    } else {
        co_await AuthSession::clearIncompleteSignup();
        co_await RegistrationSession::clearSecondAccountRole(storage);
    }
    Q_UNUSED(self);
}

void LoginScreen::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setLoading(busy);
    m_toggle->setEnabled(!busy);
}

void LoginScreen::submit() {
    if (m_busy) return;
    const std::optional<QString> phone = phoneFromInput(m_phone->text());
    if (!phone) {
        m_phone->setErrorText(AuthTexts::invalidPhone);
        return;
    }
    m_phone->setErrorText({});
    setBusy(true);
    runDetached(send(QPointer<LoginScreen>(this), m_container, *phone, m_signup, m_secondAccount),
                QStringLiteral("login send code"));
}

void LoginScreen::goToOtp(const QString &phone) {
    Router *router = Router::of(this);
    if (!router) return;
    QString location = QStringLiteral("/otp?");
    location += isSignupFlow() ? QStringLiteral("signup=1") : QStringLiteral("signup=0");
    if (m_secondAccount) location += QStringLiteral("&secondAccount=1");
    router->push(location, phone);
}

QCoro::Task<void> LoginScreen::send(QPointer<LoginScreen> self, ProviderContainer *container, QString phone,
                                    bool signup, bool secondAccount) {
    const AppSecretStorage storage = kAppSecureStorage();
    const bool signupFlow = signup || secondAccount;
    std::optional<NetworkError> requestError;
    std::optional<QString> otherFailure;
    try {
        co_await RegistrationSession::clearPendingToken(storage);
        if (!signupFlow) co_await RegistrationSession::clearAll(storage);
        co_await RegistrationSession::setAuthFlow(storage, signupFlow, secondAccount);
        co_await OtpSmsAutofill::prepareForSms(); // no signature on this platform
        std::shared_ptr<AuthApi> api = container->read(authApiProvider);
        co_await api->sendOtp(phone, QString(), secondAccount, signupFlow);
        if (self) self->goToOtp(phone);
    } catch (const NetworkError &error) {
        requestError = error;
    } catch (const SecureStorageError &) {
        // The keyring steps come first: a locked store is no lost connection.
        otherFailure = ErrorTexts::secureStorageUnavailable();
    } catch (...) {
        otherFailure = AuthTexts::noInternet;
    }
    if (requestError) {
        const QJsonValue data = requestError->responseData();
        const QString serverText =
            data.isObject() ? data.toObject().value(QStringLiteral("error")).toString() : requestError->message();
        if (isOtpRecentlySentError(serverText) && self) {
            self->goToOtp(phone);
            showSnackBar(self, AuthTexts::codeAlreadySent);
        } else {
            co_await OtpSmsAutofill::cancel();
            if (self) self->m_phone->setErrorText(mapDioApiError(*requestError));
        }
    } else if (otherFailure) {
        co_await OtpSmsAutofill::cancel();
        if (self) self->m_phone->setErrorText(*otherFailure);
    }
    if (self) self->setBusy(false);
}
