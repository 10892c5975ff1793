#pragma once

#include "core/auth/auth_api.h"
#include "core/providers/form_notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class ClockTimer;
class ProviderContainer;

// The one-time code page as the user sees it: the code typed, the verification under way and
// its error, and the countdown before a new code may be asked for.
struct OtpFormState {
    QString phone;
    bool signup = false;
    bool secondAccount = false;
    // As typed (either digit system).
    QString code;
    bool verifying = false;
    QString errorText;
    // Until a new code may be asked for.
    int secondsLeft = 120;

    // Either flag: the code was asked for a sign-up.
    bool signupFlow() const { return signup || secondAccount; }
    // The code in ASCII digits.
    QString digits() const;
    // Six digits and nothing under way.
    bool canVerify() const { return digits().size() == 6 && !verifying; }
    bool canResend() const { return secondsLeft <= 0; }
    // "ارسال مجدد تا" and the time left; empty once a new code may be asked for.
    QString countdownText() const;
    // The login page of this flow, where "wrong number" and back lead.
    QString loginLocation() const;

    // Minutes, a colon and two-digit seconds in Persian digits: 61 → "۱:۰۱".
    static QString timerText(int seconds);

    bool operator==(const OtpFormState &) const = default;
};

// The flow of the code page: one method per user action. A verified code continues an
// unfinished sign-up (role selection or profile setup) or signs in: the tokens and the local
// account are stored before anything is asked in the account's name, and the role's home opens.
// An answer arriving after the page was left changes nothing.
class OtpFormNotifier : public FormNotifier<OtpFormState> {
    Q_OBJECT
public:
    explicit OtpFormNotifier(ProviderContainer *container, QObject *parent = nullptr);
    ~OtpFormNotifier() override;

    // A fresh form for the code sent to `phone` (the page opening): the countdown starts.
    // Returns the page's generation.
    int start(const QString &phone, bool signup, bool secondAccount);
    // The page is shown for the first time: the flow stored by the login page is read (a
    // sign-up there makes this one).
    void readStoredFlow();
    // The page is gone: answers still to come change nothing, the countdown stops.
    void dispose();
    // The page of `generation` is gone; a page opened since keeps its answers.
    void leave(int generation);

    void setCode(const QString &code);
    // Verifies six digits (nothing while a verification is under way).
    void verify();
    // Asks for a new code.
    void resend();
    // Forgets the sign-up under way and returns to the login page of the flow.
    void leaveToLogin();

Q_SIGNALS:
    // A one-off message for the user.
    void notice(const QString &message);
    // The flow leaves the page for `location` (with `extra` for the page there).
    void navigate(const QString &location, const QVariant &extra);

private:
    void restartCountdown();
    void tick();
    void setError(const QString &text);

    static QCoro::Task<void> storedFlow(QPointer<OtpFormNotifier> self, int generation);
    static QCoro::Task<void> verifyFlow(QPointer<OtpFormNotifier> self, int generation,
                                        QPointer<ProviderContainer> container, QString digits, QString phone,
                                        bool signupFlow, bool secondAccount);
    static QCoro::Task<void> finishLogin(QPointer<OtpFormNotifier> self, int generation,
                                         QPointer<ProviderContainer> container, AuthTokenPair pair, QString phone);
    static QCoro::Task<void> resendFlow(QPointer<OtpFormNotifier> self, int generation,
                                        QPointer<ProviderContainer> container, QString phone, bool secondAccount,
                                        bool signupFlow);
    static QCoro::Task<void> leaveFlow(QPointer<OtpFormNotifier> self, int generation, QString target);

    QPointer<ProviderContainer> m_container;
    std::unique_ptr<ClockTimer> m_countdown;
};

// One per page: dropped when the page is gone.
extern NotifierProvider<OtpFormNotifier> otpFormProvider;
