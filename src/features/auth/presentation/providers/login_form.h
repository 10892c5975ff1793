#pragma once

#include "core/async/completion_signal.h"
#include "core/providers/form_notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ProviderContainer;

// The login page as the user sees it: the number typed, what is wrong with it and whether a
// code is being asked for, in the sign-in, sign-up or second-account flow.
struct LoginFormState {
    bool signup = false;
    bool secondAccount = false;
    // As typed.
    QString phone;
    // Set by a refused number or a failed request; cleared by the next edit.
    QString phoneError;
    bool sending = false;
    // The page's start, or leaving the second account's sign-up for the sign-in, signs every
    // local account out: meanwhile their unsent work is pushed and may be put to the user,
    // and a code is asked for only once that has ended.
    bool signingOut = false;

    // Either flag asks for a sign-up code.
    bool signupFlow() const { return signup || secondAccount; }
    // The code page's location for this flow ("/otp?signup=…", with the second account's mark).
    QString codePageLocation() const;

    // The number in the one form "+989" and nine digits, read as typed or with "+98" before
    // it; none when it is no Iranian mobile number.
    static std::optional<QString> phoneFromInput(const QString &text);

    bool operator==(const LoginFormState &) const = default;
};

// The flow of the login page: one method per user action. Asking for a code first writes the
// flow's keys to the secure storage, then sends the request; an answer arriving after the page
// was left changes nothing.
class LoginFormNotifier : public FormNotifier<LoginFormState> {
    Q_OBJECT
public:
    explicit LoginFormNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // A fresh form for the flow (the page opening). Returns the page's generation.
    int start(bool signup, bool secondAccount);
    // The page is shown for the first time: outside the second-account flow every
    // unfinished sign-up is forgotten and every local account signed out, once the
    // unsent-work guard let them go (kept: the page is left, see keptAccounts); in it, the
    // role of the account to come is kept.
    void prepare();
    // The page is gone: answers still to come change nothing.
    void dispose();
    // The page of `generation` is gone; a page opened since keeps its answers.
    void leave(int generation);

    void setPhone(const QString &text);
    // Checks the number, then asks the server for a code.
    void submit();
    // The other flow's page (sign-in ↔ sign-up), not while a code is asked for. Leaving the
    // second account's sign-up, where the accounts are still signed in, signs them out first
    // as the sign-in page does; kept, the user stays on this page.
    void toggleFlow();

Q_SIGNALS:
    // A one-off message for the user.
    void notice(const QString &message);
    // The code page opens above this one, for `phone`.
    void openCodePage(const QString &location, const QString &phone);
    // The flow leaves the page for `location`.
    void navigate(const QString &location);
    // The user kept the accounts (or work holds the active one): the page goes back to the
    // one it was opened from, else to `home`.
    void keptAccounts(const QString &home);

private:
    static QCoro::Task<void> prepareSecondAccount();
    static QCoro::Task<void> signOutAccounts(QPointer<LoginFormNotifier> self, int generation,
                                             QPointer<ProviderContainer> container,
                                             std::shared_ptr<CompletionSignal> done);
    static QCoro::Task<void> leaveSecondAccount(QPointer<LoginFormNotifier> self, int generation,
                                                QPointer<ProviderContainer> container, QString location);
    static QCoro::Task<void> sendFlow(QPointer<LoginFormNotifier> self, int generation,
                                      QPointer<ProviderContainer> container, QString phone, bool signup,
                                      bool secondAccount);

    QPointer<ProviderContainer> m_container;
    // Fired once the page's start has signed the accounts out, or kept them; none when no
    // start is under way.
    std::shared_ptr<CompletionSignal> m_signingOut;
};

// One per page: dropped when the page is gone.
extern NotifierProvider<LoginFormNotifier> loginFormProvider;
