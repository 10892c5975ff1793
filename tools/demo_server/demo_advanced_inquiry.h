#pragma once

#include <QString>

#include <functional>

class StandInServer;
struct DemoUser;
struct RecordedRequest;

// The demo server's paid advanced inquiry: every kind answers with made-up data that stays the
// same for the same input; a kind missing its input fails uncharged. The price of each kind
// run is taken from the user's wallet; a wallet that does not cover them all answers 402.
class DemoAdvancedInquiry {
public:
    using UserOf = std::function<DemoUser *(const RecordedRequest &)>;
    // Takes toman from the user's wallet and records it in the history under `description`.
    using Deduct = std::function<void(DemoUser &user, qint64 toman, const QString &description)>;

    void install(StandInServer &server, UserOf userOf, Deduct deduct);
};
