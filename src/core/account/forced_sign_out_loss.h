#pragma once

#include "core/account/local_account.h"
#include "core/account/unsent_work_guard.h"

#include <QList>
#include <QObject>
#include <QString>

// What one account lost when the server ended its session.
struct ForcedSignOutLossNote {
    LocalAccount account; // as listed when its data was counted
    UnsentWork lost;
    bool operator==(const ForcedSignOutLossNote &) const = default;
};

// A forced sign-out (the server refused the refresh, proved the session over, or reported
// the account blocked or deleted) empties the account's database at once: it cannot wait for
// an answer, and nothing can be sent without the session, so the account's unsent work is
// lost. It is never lost in silence: each such road counts the account's unsent work
// (UnsentWork's rule) before the database is emptied, and the notes stay here until the
// application has told the user and he dismissed them, or until an account is active again
// (nothing of one account stays on screen for the next).
//
// Process-wide, on the UI thread, like the account store.
class ForcedSignOutLoss : public QObject {
    Q_OBJECT
public:
    static ForcedSignOutLoss &instance();

    // Counts what `hashId` has not sent, before a forced sign-out empties its database, and
    // notes it when there is anything (a later count of the same account replaces its
    // note). The account store must be open (the account's name is read from its list).
    void noteBeforeWipe(const QString &hashId);
    // The same for every listed account, the active one first, before they are all emptied.
    void noteAllBeforeWipe();

    // The notes not yet dismissed, oldest first.
    const QList<ForcedSignOutLossNote> &notes() const { return m_notes; }
    // The user has seen them.
    void dismiss();

Q_SIGNALS:
    void changed();

private:
    ForcedSignOutLoss();

    QList<ForcedSignOutLossNote> m_notes;
};
