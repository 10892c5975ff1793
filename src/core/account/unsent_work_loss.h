#pragma once

#include "core/account/local_account.h"
#include "core/account/unsent_work_guard.h"

#include <QList>
#include <QObject>
#include <QString>

// What one account's emptied database took with it.
struct UnsentWorkLossNote {
    LocalAccount account; // as listed when its data was emptied
    UnsentWork lost;
    bool operator==(const UnsentWorkLossNote &) const = default;
};

// Unsent work emptied with an account's database is never lost in silence. The guard notes
// it here as the database is emptied (UnsentWorkGuard::beforeWipe) when nobody could prevent
// it (the server ended the session: nothing can be sent or asked then), and at the answer of
// the sign-in page's question, which signs every account out; the sign-in pages name each account's loss until
// the user dismisses them, or until an account is active again (nothing of one account stays
// on screen for the next).
//
// Process-wide, on the UI thread, like the account store.
class UnsentWorkLoss : public QObject {
    Q_OBJECT
public:
    static UnsentWorkLoss &instance();

    // `lost` went with the database of `hashId`; a later loss of the same account is added to
    // its note (what a question let go, then what was written after it and went with the
    // database). The account's name is read from the account list when it still lists it.
    void note(const QString &hashId, const UnsentWork &lost);

    // The notes not yet dismissed, oldest first.
    const QList<UnsentWorkLossNote> &notes() const { return m_notes; }
    // The user has seen them.
    void dismiss();

Q_SIGNALS:
    void changed();

private:
    UnsentWorkLoss();

    QList<UnsentWorkLossNote> m_notes;
};
