#pragma once

#include <QString>

#include <memory>
#include <optional>

// Long work that writes one account's data and then sends it (a restore of a backup) holds
// the active account while it runs: a restored row that has not reached the server exists
// only in that account's database, which a switch or a sign-out empties.
//
// While a hold is taken, the user's account changes (switching to another account, signing
// in a second account, signing out) are refused, each with the holder's reason for the user
// to read; they check refusal() before they change anything, and a change that waited
// (for tokens, for the server) checks again right before the account changes. A sign-out
// that the server forces (the session ended) is not refused: the work it cuts short stops at
// its next step, since its account is no longer the active one.
//
// All on the UI thread.
class AccountHold {
public:
    // A taken hold; dropping the last copy releases it.
    class Lease;

    // Holds the active account until the lease is dropped; `reason` is what a refused change
    // tells the user. Several holds may be taken at once.
    static std::shared_ptr<Lease> take(QString reason);
    // The reason an account change is refused now (the oldest hold's); none when none is held.
    static std::optional<QString> refusal();

    class Lease {
    public:
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();

    private:
        friend class AccountHold;
        explicit Lease(quint64 id) : m_id(id) {}
        quint64 m_id;
    };
};
