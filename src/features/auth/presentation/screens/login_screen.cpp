/*
 * Shows the phone number form and connects it to a LoginFormNotifier that holds the state. Typing
 * and presses go down to the form; its changed signal comes back to render(), and its other
 * signals become snack bars or router moves. The constructor starts the form before building
 * widgets and connects the signals before the first render, while the form's preparation waits
 * until the page is first shown. The number returned by start() is kept and given back to leave()
 * when the page is destroyed.
 */
#include "features/auth/presentation/screens/login_screen.h"

#include "core/async/detached.h"
#include "core/settings/runtime_settings.h"
#include "core/version/upgrade_url.h"
#include "features/auth/presentation/auth_texts.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

LoginScreen::LoginScreen(ProviderContainer *container, bool signup, bool secondAccount, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LoginScreen"));
    m_form = pageForm(loginFormProvider, container, this);
    // Has to precede the first use of the form's state; the returned number is what the destructor
    // later passes to leave().
    m_page = m_form->start(signup, secondAccount);
    // The page's widgets keep the form while they live.
    const std::shared_ptr<LoginFormNotifier> form = m_form;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    layout->addSpacing(24);
    layout->addWidget(new AppLogo(72), 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    layout->addWidget(authTitle(signup ? AuthTexts::signUp : AuthTexts::loginTitle));
    layout->addSpacing(8);
    // The second account is tested first because its route also sets the sign-up flag: with both
    // set, the title is the sign-up one but the subtitle is that of the second account.
    layout->addWidget(authSubtitle(secondAccount ? AuthTexts::subtitleSecondAccount
                                   : signup      ? AuthTexts::subtitleSignup
                                                 : AuthTexts::subtitleLogin));
    layout->addSpacing(24);

    auto *card = new AuthCard;
    QPointer<LoginScreen> self(this);
    // Typing goes straight to the form, but Enter goes through the page's submit(), which first
    // compares the field's text with the form's number. The send button takes the same path.
    m_phone = new PhoneTextField({.errorText = QString(),
                                  .onChanged = [form](const QString &text) { form->setPhone(text); },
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
        signup ? AuthTexts::haveAccount : AuthTexts::noAccount, [form] { form->toggleFlow(); }, AppButtonVariant::text);
    m_toggle->setObjectName(QStringLiteral("toggleFlowButton"));
    card->content()->addWidget(m_toggle);
    card->content()->addSpacing(8);
    card->content()->addWidget(new AuthLegalNotice(signup, false, false));
    card->content()->addSpacing(8);
    auto *support =
        new QLabel(QStringLiteral("<a href=\"site\" style=\"color:#0047AB; text-decoration:underline;\">%1</a>")
                       .arg(runtime_settings::kSupportSiteDomain));
    support->setTextFormat(Qt::RichText);
    support->setObjectName(QStringLiteral("supportLink"));
    support->setAlignment(Qt::AlignCenter);
    support->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    support->setAccessibleName(runtime_settings::kSupportSiteDomain);
    // The href "site" is a mere marker: QLabel doesn't open links by itself by default, so the
    // activated link lands here and the real address is read from the runtime settings at that
    // moment.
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
    connect(form.get(), &NotifierBase::changed, this, &LoginScreen::render);
    connect(form.get(), &LoginFormNotifier::notice, this,
            [this](const QString &message) { showSnackBar(this, message); });
    // The code page is pushed on top of this one, with the phone number handed over beside the
    // location instead of inside it.
    connect(form.get(), &LoginFormNotifier::openCodePage, this, [this](const QString &location, const QString &phone) {
        if (Router *router = Router::of(this)) router->push(location, phone);
    });
    connect(form.get(), &LoginFormNotifier::navigate, this, [this](const QString &location) {
        if (Router *router = Router::of(this)) router->go(location);
    });
    // The user kept the accounts this page would have signed out: back where he came from.
    connect(form.get(), &LoginFormNotifier::keptAccounts, this, [this](const QString &home) {
        Router *router = Router::of(this);
        if (!router) return;
        // With a page beneath, popping returns to it as it was; a login page opened directly has
        // none, so it goes to the home location the form supplied.
        if (router->canPop())
            router->pop();
        else
            router->go(home);
    });
    // Signals sent before the connections above were missed, so the widgets take over the form's
    // present state once by hand.
    render();
}

LoginScreen::~LoginScreen() {
    // Answers still to come belong to a page that is gone.
    disconnect(m_form.get(), nullptr, this, nullptr);
    // Comes after the disconnect, so a signal sent while leaving can't reach a half-destroyed
    // page. The form itself may live on a little longer, since the child widgets' callbacks share
    // it and are deleted after this body.
    m_form->leave(m_page);
}

// Runs on every change of the form. The error is compared first so that an unchanged one isn't set
// again, for example on a keystroke that alters nothing but the number.
void LoginScreen::render() {
    const LoginFormState &s = m_form->state();
    if (m_phone->errorText() != s.phoneError) m_phone->setErrorText(s.phoneError);
    m_submit->setLoading(s.sending);
    m_toggle->setEnabled(!s.sending && !s.signingOut);
}

// Installed on the application, this sees the events of all its objects, so it lets through
// whatever isn't a key press aimed at this page or a widget inside it. Returning false passes the
// event on; true ends its delivery.
bool LoginScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || (target != this && !isAncestorOf(target))) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The modifiers must equal Alt exactly: Alt+Shift+Left goes on to the focused widget.
    if (key->key() != Qt::Key_Left || key->modifiers() != Qt::AltModifier) return false;
    // While a code is being sent the page stays put, but the key is still consumed, so it doesn't
    // reach the scroll area either.
    if (!isBusy()) AppBackButton::goBack(this);
    return true;
}

// Escape arrives here when the focused child leaves it unhandled. While a code is being sent it
// isn't acted on and goes to the base class like any other key.
void LoginScreen::keyPressEvent(QKeyEvent *event) {
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    if (escape && !isBusy()) {
        AppBackButton::goBack(this);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Qt calls this at every showing, for instance when the page is uncovered again, and the flag
// limits prepare() to the first. It is set before the call so that a nested show event can't start
// it twice.
void LoginScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_prepared) return;
    m_prepared = true;
    m_form->prepare();
}

void LoginScreen::submit() {
    // A number set on the field from outside reaches the form here.
    if (m_form->state().phone != m_phone->text()) m_form->setPhone(m_phone->text());
    // Takes no number, so the form works with the one in its state; that is why the field has to
    // be copied over first.
    m_form->submit();
}
