/*
 * Keeps a process-wide list of holds in the order taken: each lease stands for one entry, and the
 * oldest entry's reason is the one reported.
 */
#include "core/account/account_hold.h"

#include <QList>

namespace {

struct HeldAccount {
    quint64 id = 0;
    QString reason;
};

QList<HeldAccount> &heldAccounts() {
    static QList<HeldAccount> held;
    return held;
}

quint64 nextHoldId() {
    static quint64 next = 0;
    return ++next;
}

} // namespace

std::shared_ptr<AccountHold::Lease> AccountHold::take(QString reason) {
    const quint64 id = nextHoldId();
    heldAccounts().append({id, std::move(reason)});
    return std::shared_ptr<Lease>(new Lease(id));
}

std::optional<QString> AccountHold::refusal() {
    const QList<HeldAccount> &held = heldAccounts();
    if (held.isEmpty()) return std::nullopt;
    return held.first().reason;
}

AccountHold::Lease::~Lease() {
    // Matching by id lets leases end in any order, even with equal reasons.
    heldAccounts().removeIf([this](const HeldAccount &h) { return h.id == m_id; });
}
