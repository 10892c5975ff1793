#include "core/account/forced_sign_out_loss.h"

#include "core/account/account_database.h"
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

ForcedSignOutLoss &ForcedSignOutLoss::instance() {
    static ForcedSignOutLoss loss;
    return loss;
}

ForcedSignOutLoss::ForcedSignOutLoss() {
    // Once an account is active again, what another one lost is no longer its to show.
    connect(&AccountEvents::instance(), &AccountEvents::activeAccountChanged, this, [this] {
        const AccountManager &manager = AccountManager::instance();
        const std::optional<QString> active = manager.isOpen() ? manager.activeAccountId() : std::nullopt;
        if (active && !active->isEmpty()) dismiss();
    });
}

void ForcedSignOutLoss::noteBeforeWipe(const QString &hashId) {
    if (hashId.isEmpty()) return;
    const UnsentWork lost = UnsentWork::in(AccountDatabase::forAccount(hashId));
    if (lost.isEmpty()) return;
    ForcedSignOutLossNote note{LocalAccount{}, lost};
    note.account.hashId = hashId;
    for (const LocalAccount &account : listedAccounts())
        if (account.hashId == hashId) {
            note.account = account;
            break;
        }
    m_notes.removeIf([&](const ForcedSignOutLossNote &noted) { return noted.account.hashId == hashId; });
    m_notes.append(note);
    Q_EMIT changed();
}

void ForcedSignOutLoss::noteAllBeforeWipe() {
    // The account the user was working in is named first, the others after it as listed.
    const AccountManager &manager = AccountManager::instance();
    const QString active = manager.isOpen() ? manager.activeAccountId().value_or(QString()) : QString();
    noteBeforeWipe(active);
    for (const LocalAccount &account : listedAccounts())
        if (account.hashId != active) noteBeforeWipe(account.hashId);
}

void ForcedSignOutLoss::dismiss() {
    if (m_notes.isEmpty()) return;
    m_notes.clear();
    Q_EMIT changed();
}
