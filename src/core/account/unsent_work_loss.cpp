/*
 * Keeps one note of lost unsent work per account hash id and emits changed() when a note is added,
 * grows or is cleared. note() fills the list; dismiss() empties it, also when an account becomes
 * active.
 */
#include "core/account/unsent_work_loss.h"

#include "core/account/account_events.h"
#include "core/account/account_manager.h"

namespace {

// The stored accounts; none when the list cannot be read.
QList<LocalAccount> listedAccounts() {
    try {
        return AccountManager::instance().accounts();
    } catch (...) {
        return {};
    }
}

} // namespace

UnsentWorkLoss &UnsentWorkLoss::instance() {
    static UnsentWorkLoss loss;
    return loss;
}

UnsentWorkLoss::UnsentWorkLoss() {
    // Once an account is active again, what another one lost is no longer its to show.
    connect(&AccountEvents::instance(), &AccountEvents::activeAccountChanged, this, [this] {
        // An absent or empty id leaves the notes in place.
        if (!AccountManager::instance().activeAccountId().value_or(QString()).isEmpty()) dismiss();
    });
}

void UnsentWorkLoss::note(const QString &hashId, const UnsentWork &lost) {
    if (hashId.isEmpty() || lost.isEmpty()) return;
    // Losses add up: 2 transactions and 1 request, then 1 more transaction, give 3 and 1.
    for (UnsentWorkLossNote &noted : m_notes) {
        if (noted.account.hashId != hashId) continue;
        noted.lost.transactions += lost.transactions;
        noted.lost.requests += lost.requests;
        Q_EMIT changed();
        return;
    }
    UnsentWorkLossNote entry{LocalAccount{}, lost};
    // Set before the lookup, so a later loss still finds this note when the account is not listed.
    entry.account.hashId = hashId;
    for (const LocalAccount &account : listedAccounts())
        if (account.hashId == hashId) {
            entry.account = account;
            break;
        }
    m_notes.append(entry);
    Q_EMIT changed();
}

void UnsentWorkLoss::dismiss() {
    if (m_notes.isEmpty()) return;
    m_notes.clear();
    Q_EMIT changed();
}
