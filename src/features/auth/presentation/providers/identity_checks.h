#pragma once

#include "core/errors/user_text_attempt.h"
#include "core/network/network_error.h"
#include "features/auth/data/identity_api.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// The two paid checks of a person, asked side by side: the identity inquiry (who holds the
// national id) and the mobile-number match. Each answer fills only its own half.
struct IdentityChecks {
    std::optional<IdentityInquiryResult> person;
    bool personDone = false;
    std::optional<QString> personError;

    std::optional<bool> matched;
    QString matchMessage;
    bool matchDone = false;
    std::optional<QString> matchError;

    // The inquiry answered without a person (its error in personError).
    bool personFailed() const { return personDone && !person; }
    // Both answered, the person was found and the number is theirs.
    bool passed() const { return personDone && matchDone && person && matched == true; }
    // Whether either answer is in.
    bool anyDone() const { return personDone || matchDone; }

    void setPerson(IdentityInquiryResult found);
    void failPerson(QString error);
    void setMatch(const ShahkarResult &result);
    void failMatch(QString error);
    // An answer as tried: its value, or the text its failure shows.
    void answerPerson(UserAttempt<IdentityInquiryResult> answer);
    void answerMatch(const UserAttempt<ShahkarResult> &answer);

    bool operator==(const IdentityChecks &) const = default;
};

// The checks of one form whose answer was lost, each by what it was asked for: the server may
// have run and charged it and cannot be asked what it ran, so the same check is not sent again
// from that form (a check asked for other inputs may go).
struct LostIdentityChecks {
    QList<QStringList> persons;
    QList<QStringList> matches;

    // Remembers the check asked for `asked` when its `error` is an unknown outcome; whether it was.
    static bool note(QList<QStringList> &lost, const QStringList &asked, const std::exception_ptr &error) {
        if (!isUnknownOutcome(error)) return false;
        if (!lost.contains(asked)) lost.append(asked);
        return true;
    }

    bool operator==(const LostIdentityChecks &) const = default;
};

inline void IdentityChecks::setPerson(IdentityInquiryResult found) {
    person = std::move(found);
    personDone = true;
    personError.reset();
}

inline void IdentityChecks::failPerson(QString error) {
    person.reset();
    personDone = true;
    personError = std::move(error);
}

inline void IdentityChecks::setMatch(const ShahkarResult &result) {
    matched = result.matched;
    matchMessage = result.message;
    matchDone = true;
    matchError.reset();
}

inline void IdentityChecks::failMatch(QString error) {
    matchDone = true;
    matchError = std::move(error);
}

inline void IdentityChecks::answerPerson(UserAttempt<IdentityInquiryResult> answer) {
    if (answer.ok())
        setPerson(std::move(*answer.value));
    else
        failPerson(std::move(answer.failure));
}

inline void IdentityChecks::answerMatch(const UserAttempt<ShahkarResult> &answer) {
    if (answer.ok())
        setMatch(*answer.value);
    else
        failMatch(answer.failure);
}
