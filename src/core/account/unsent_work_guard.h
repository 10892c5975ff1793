#pragma once

#include "core/async/completion_signal.h"
#include "core/providers/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppDatabase;
class ProviderContainer;

// What of one account has not reached the server. The databases live in memory, so this
// exists nowhere else: emptying the database, or ending the process, loses it.
struct UnsentWork {
    // Local transactions the server never took (never pushed, refused, or left unanswered):
    // "pending", never merged from the server. A "queued" row is not counted: the server
    // accepted it into its own queue (HTTP 202), so it is no longer only here.
    int transactions = 0;
    // Requests of the offline queue, waiting ("pending") or given up ("failed_permanent").
    int requests = 0;

    bool isEmpty() const { return transactions == 0 && requests == 0; }
    bool operator==(const UnsentWork &) const = default;

    // Counts them in an account's database (at once: the tables answer synchronously).
    static UnsentWork in(AppDatabase &database);
};

// Why the active account's database is about to be emptied, or left with nothing to send it.
enum class AccountLeaving {
    switchAccount, // another local account becomes the active one; this one's database is emptied
    signOut,       // the user signs the account out; its database is emptied
    addAccount,    // another account is signed in beside it and becomes the active one
    clearData,     // the user empties the account's local data
    quit,          // the application ends, and with it the databases in memory
    signOutAll,    // the sign-in page signs every local account out and empties every database
};

// What the guard is doing, for the application's one layer that renders it.
struct UnsentWorkGuardState {
    enum class Step {
        idle,
        sending, // pushing the account's waiting transactions before the account is left
        asking,  // `left` could not be sent: the user decides whether to go on and lose it
    };
    Step step = Step::idle;
    AccountLeaving leaving = AccountLeaving::switchAccount;
    UnsentWork left;
    // What the road loses besides the databases' rows, as the parts of the application that
    // keep it in memory name it (UnsentWorkGuard::registerUnsentElsewhere).
    QStringList elsewhere;
    // Writes whose answers were lost and whose outcome is still unknown (the server may hold
    // them or not), as the parts that remember them name them: the road loses that memory, so
    // a later sending of the same no longer asks first (UnsentWorkGuard::registerUnknownOutcomes).
    QStringList unknown;
    bool operator==(const UnsentWorkGuardState &) const = default;
};

// Unsent work is never dropped in silence. Every road that empties the active account's
// database at the user's request (a switch, a sign-out, signing in another account, clearing
// the local data, the sign-in page that signs every account out) and the application's quit
// first asks mayLeave(): when the account holds transactions or queued requests that did not
// reach the server, the transactions are pushed through the account's own sync service (at
// most kSendLimit, shown as the state's sending step); what still could not be sent is put to
// the user (the asking step), who goes on and loses it, or cancels and keeps everything as it
// was. The sign-in page empties every account's database: its check (signOutAll) counts the
// other listed accounts' unsent work too.
//
// The queue's requests are not sent: nothing in this application sends them (the queue page
// only marks them for a retry); they are counted and named in the question.
//
// The answer is the act. Before anything is counted or asked, every push of the accounts the
// road leaves is stopped through their push lanes (LedgerPushLane), the guard's own once its
// time is over and any other under way (the sync's, a save's): the request on its way is
// aborted, and none starts until the check ends, so nothing can reach the server between the
// question and the answer. On "go on" the rows the question
// counted leave the account's database at once, in one transaction: nothing of them can be
// sent afterwards, whatever the road does next, also when it fails or keeps the database
// (an account signed in beside). Nothing of the answer is remembered: the next road counts
// and asks anew.
//
// Every database of an account is emptied through LocalDataWipe, which calls beforeWipe()
// first: whatever the road, unsent work that goes with the database (the server ended the
// session, a road that could not ask, work written after the question) is noted in
// UnsentWorkLoss and named on the sign-in pages. The sign-in page's signOutAll names there
// what its question let go too, noted at the answer.
//
// The check belongs to the account active when it starts: when another account becomes the
// active one during its waits (the server ended the session), it answers false and the road
// changes nothing. One check at a time: a second one while the first runs answers false.
//
// The end of the desktop session (the user logs out of the system or shuts the machine down)
// comes through mayEndSession(): the same push, then the question when the session manager
// lets the application ask; the user's cancel cancels the session's end.
//
// Process-wide, on the UI thread, like the account store it guards.
class UnsentWorkGuard : public Notifier<UnsentWorkGuardState> {
    Q_OBJECT
public:
    static UnsentWorkGuard &instance();

    // How long the push before the question may take in all; the requests' own time-outs
    // usually end it sooner. A push still under way then is stopped.
    static constexpr std::chrono::seconds kSendLimit{15};

    // Whether the road may go on and empty (or leave) the active account's database: true at
    // once when nothing is unsent or no account is active; otherwise after the push, true
    // when everything went, else the user's answer. False without a prompt to ask through,
    // while another check runs, and when the account stopped being the active one meanwhile.
    // `container` is the registry whose sync service pushes (the application's when null).
    // `mayAsk`, when given, is called once something is still left after the push, before the
    // question: false means nobody can be asked now, and the road goes on (true) without it.
    // `stillGoes`, when given, is called once the user let the work go, before anything leaves
    // the database: false means the road will not go after all (work that holds the account
    // began meanwhile), and nothing is let go (false).
    QCoro::Task<bool> mayLeave(ProviderContainer *container, AccountLeaving leaving, std::function<bool()> mayAsk = {},
                               std::function<bool()> stillGoes = {});

    // The desktop session is about to end while the application runs. Nothing unsent, or
    // everything sent by the push: true, nothing asked. Something left: `allowsInteraction`
    // is called once (on some systems it asks the session manager for the user's attention)
    // and, when it allows, the user is asked as before a quit; when it does not, the
    // session ends without a question (true). Kept (the user's cancel, another question
    // open, a restore still holding the account): `cancel` is called and false answered,
    // only while interaction is allowed, since the session ends anyway otherwise.
    QCoro::Task<bool> mayEndSession(ProviderContainer *container, std::function<bool()> allowsInteraction,
                                    std::function<void()> cancel);

    // The user's answer to the asking step: true goes on and loses what is left, false keeps
    // everything. Nothing outside that step.
    void answer(bool goOn);

    // Unsent work that a part of the application keeps outside the account databases, in the
    // process's memory, registered where it is defined (core names no feature): a phrase for
    // what `leaving` loses of it, as the question names it, or an empty text when that road
    // loses none. It is counted and named with the databases' work, never pushed here.
    using UnsentElsewhere = std::function<QString(AccountLeaving leaving)>;
    static bool registerUnsentElsewhere(UnsentElsewhere describe);
    // What `leaving` loses of it now, part by part.
    static QStringList unsentElsewhere(AccountLeaving leaving);

    // Writes whose answers were lost and whose outcome no read of the server has told yet,
    // remembered in the process's memory (with an account's database) so that a later
    // sending reads the server and asks first; registered where they are kept: the phrases
    // naming what `leaving` makes the application forget of them (none for a road that
    // keeps them). Named in the same question, apart from what is lost unsent; nothing of
    // them is let go or pushed here.
    using UnknownOutcomes = std::function<QStringList(AccountLeaving leaving)>;
    static bool registerUnknownOutcomes(UnknownOutcomes describe);
    // What `leaving` forgets of them now, part by part.
    static QStringList unknownOutcomes(AccountLeaving leaving);

    // `hashId`'s database is about to be emptied: its unsent work goes with it, and is noted
    // for the sign-in pages (UnsentWorkLoss). What a question let go is no longer there to
    // count. Called by LocalDataWipe only.
    void beforeWipe(const QString &hashId);

    // The object that renders the state to the user (the application's layer): the question
    // can only be asked while one is set. The latest set wins; none once it is destroyed, and
    // a question it was showing is then answered "keep".
    void setPrompt(QObject *prompt);
    QObject *prompt() const { return m_prompt; }

private:
    UnsentWorkGuard();
    void setStep(UnsentWorkGuardState::Step step, AccountLeaving leaving, UnsentWork left, QStringList elsewhere = {},
                 QStringList unknown = {});
    static QCoro::Task<bool> check(QPointer<ProviderContainer> container, AccountLeaving leaving,
                                   std::function<bool()> mayAsk, std::function<bool()> stillGoes);

    QPointer<QObject> m_prompt;
    QMetaObject::Connection m_promptGone;
    bool m_running = false;
    // The answer of the asking step, and the signal that it came.
    std::optional<bool> m_answer;
    std::unique_ptr<CompletionSignal> m_answered = std::make_unique<CompletionSignal>();
};
