/*
 * Shows the code entry page and connects it to an OtpFormNotifier that owns the code, the errors
 * and the countdown. The digit row and the buttons call the form directly, and each change it
 * reports makes render() rewrite the texts, visibility and button states from its state. Several
 * labels are therefore created empty and filled by the render at the end of the constructor. The
 * stored flow is read when the page is first shown, and the destructor disconnects from the form
 * before leaving it.
 */
#include "features/auth/presentation/screens/otp_screen.h"

#include "core/utils/number_format.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/screens/auth_page_frame.h"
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

#include <QLabel>
#include <QVBoxLayout>

// The phone number is used twice, to start the form and to build the "sent to" label. That label
// is written once here and render() doesn't touch it, so a different number needs a new page.
OtpScreen::OtpScreen(ProviderContainer *container, QString phone, bool signup, bool secondAccount, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("OtpScreen"));
    m_form = pageForm(otpFormProvider, container, this);
    // The sign-up and second-account flags go no further than this call; what the page displays is
    // later read from the form's state.
    m_page = m_form->start(phone, signup, secondAccount);
    // The page's widgets keep the form while they live.
    const std::shared_ptr<OtpFormNotifier> form = m_form;
    auto *back = new AppBackButton({.color = std::nullopt, .onPressed = [form] { form->leaveToLogin(); }});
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
    // U+2066 and U+2069 isolate the number as left-to-right text. Without them the surrounding
    // right-to-left sentence could move a leading plus sign to the other end of the digits.
    const QString shownPhone = QChar(0x2066) + toPersianNumeral(phone) + QChar(0x2069);
    // Each of the three parts is escaped separately, so the bold tag stays markup while characters
    // such as & or < in the values appear as text.
    auto *sent = new QLabel(AuthTexts::otpSentOpening.toHtmlEscaped() +
                            QStringLiteral("<b style=\"color:#0047AB;\">%1</b>").arg(shownPhone.toHtmlEscaped()) +
                            AuthTexts::otpSentClosing.toHtmlEscaped());
    // Markup of our own around escaped values.
    sent->setTextFormat(Qt::RichText);
    sent->setObjectName(QStringLiteral("otpSentTo"));
    sent->setAlignment(Qt::AlignCenter);
    sent->setWordWrap(true);
    // Built again from the unescaped parts, so that a screen reader gets the plain sentence
    // without tags or entities.
    sent->setAccessibleName(AuthTexts::otpSentOpening + shownPhone + AuthTexts::otpSentClosing);
    layout->addWidget(sent);
    layout->addSpacing(20);

    auto *card = new AuthCard;
    // On completion the code is stored before verify() is called, because verify() takes no
    // argument and works from the form's state. This way the order in which the row fires its two
    // callbacks doesn't matter: the sixth digit submits the full code without a press on the
    // button.
    m_row = new OtpInputRow({.length = 6,
                             .onCompleted =
                                 [form](const QString &code) {
                                     form->setCode(code);
                                     form->verify();
                                 },
                             .onChanged = [form](const QString &code) { form->setCode(code); }});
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
        AuthTexts::resend, [form] { form->resend(); }, AppButtonVariant::text);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    card->content()->addWidget(m_resend);
    card->content()->addSpacing(12);
    m_verify = authButton(AuthTexts::verify, [form] { form->verify(); });
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    card->content()->addWidget(m_verify);
    card->content()->addSpacing(4);
    auto *wrong = authButton(
        AuthTexts::wrongNumber, [form] { form->leaveToLogin(); }, AppButtonVariant::text);
    wrong->setObjectName(QStringLiteral("wrongNumberButton"));
    card->content()->addWidget(wrong);
    layout->addWidget(card);
    layout->addStretch();
    installAuthPage(this, column, bar);
    // Connected after all widgets exist, since render() dereferences the title, error, countdown
    // and button members without a check.
    connect(form.get(), &NotifierBase::changed, this, &OtpScreen::render);
    connect(form.get(), &OtpFormNotifier::notice, this,
            [this](const QString &message) { showSnackBar(this, message); });
    // The form decides where to go and what to hand over; the page merely passes both to the
    // router, and drops the request when it isn't under one.
    connect(form.get(), &OtpFormNotifier::navigate, this, [this](const QString &location, const QVariant &extra) {
        if (Router *router = Router::of(this)) router->go(location, extra);
    });
    // Fills the labels created empty above and hides those that have nothing to show yet.
    render();
}

OtpScreen::~OtpScreen() {
    // Answers still to come belong to a page that is gone.
    disconnect(m_form.get(), nullptr, this, nullptr);
    // Hands back the number from start(), by which the form can tell this page from a later one
    // that has started it again.
    m_form->leave(m_page);
}

// The flag keeps a repeated showing from reading the stored flow again over a state the user has
// already changed.
void OtpScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    m_form->readStoredFlow();
    // Nothing on this platform delivers a code by SMS: no wait is started.
}

// Rebuilds everything variable from the state, so no widget has to remember its earlier look. The
// wording follows signupFlow() here and not in the constructor, because the flow may turn out
// differently once the stored one is read.
void OtpScreen::render() {
    const OtpFormState &s = m_form->state();
    m_title->setText(s.signupFlow() ? AuthTexts::otpTitleSignup : AuthTexts::otpTitleLogin);
    m_subtitle->setText(s.signupFlow() ? AuthTexts::otpSubtitleSignup : AuthTexts::otpSubtitleLogin);
    m_error->setText(s.errorText);
    // An empty error is hidden as a whole, so it takes no line of height in the card.
    m_error->setVisible(!s.errorText.isEmpty());
    m_countdownText->setText(s.countdownText());
    // At 1 second left the countdown still shows; at 0 it disappears. The resend button follows
    // its own condition, canResend(), instead of being the plain opposite of this one.
    m_countdownText->setVisible(s.secondsLeft > 0);
    m_resend->setVisible(s.canResend());
    m_verify->setLoading(s.verifying);
    // Set apart from the loading state: the button is also disabled when nothing is running but
    // the state doesn't allow verifying.
    m_verify->setEnabled(s.canVerify());
}
