#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// The records of the credit service, read from its JSON answers. A value of the wrong JSON
// kind under a key they read throws TypeError, which fails the whole answer.

// One change of the user's score.
struct CreditEvent {
    QString description;
    int delta = 0;
    QDateTime date;

    bool operator==(const CreditEvent &) const = default;

    // `missingDescription` stands in for a missing or null "description"; `now` for a
    // missing or unreadable "date".
    static CreditEvent fromJson(const QJsonObject &json, const QString &missingDescription, const QDateTime &now);
};

// One page of the user's credit events.
struct CreditEventsPage {
    QList<CreditEvent> items;
    int page = 0;
    int total = 0; // events over all pages
    int totalPages = 0;

    bool operator==(const CreditEventsPage &) const = default;

    // `askedPage` stands in for a missing "page"; elements of "items" that are not objects
    // are skipped.
    static CreditEventsPage fromJson(const QJsonObject &json, int askedPage, const QDateTime &now);
};

// One point of the score history.
struct CreditHistoryPoint {
    int score = 0;
    QString monthLabel;

    bool operator==(const CreditHistoryPoint &) const = default;

    static CreditHistoryPoint fromJson(const QJsonObject &json);
};

// One question of the peer assessment.
struct AssessmentQuestion {
    int id = 0;
    QString text;
    QStringList options;

    bool operator==(const AssessmentQuestion &) const = default;

    // The options offered when the server names none.
    static QStringList defaultOptions();
    // "question_fa", else "text"; every option in its text form.
    static AssessmentQuestion fromJson(const QJsonObject &json);
};

namespace credit_json {

// A JSON number truncated toward zero into an int (saturating); none for a missing key or null.
std::optional<int> optionalInt(const QJsonObject &json, const QString &key);

} // namespace credit_json
