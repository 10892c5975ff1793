// The credit service's answers: a page of score changes, the assessment questions and the
// score's history and events.

#include "../support/fuzz_target.h"

#include "core/exceptions/app_exceptions.h"
#include "features/credit/data/credit_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TESSARO_FUZZ_TARGET(credit_answers) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return;
    const QJsonObject json = document.object();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    try {
        const CreditEventsPage page = CreditEventsPage::fromJson(json, 4, now);
        // Every event comes from one object of "items"; a missing page is the one asked for.
        FUZZ_ASSERT(page.items.size() <= json.value(QStringLiteral("items")).toArray().size());
        if (!json.contains(QStringLiteral("page"))) FUZZ_ASSERT(page.page == 4);
        for (const CreditEvent &event : page.items) FUZZ_ASSERT(event.date.isValid());
    } catch (const TypeError &) {
    }
    for (const QJsonValue &item : json.value(QStringLiteral("questions")).toArray()) {
        if (!item.isObject()) continue;
        try {
            const AssessmentQuestion question = AssessmentQuestion::fromJson(item.toObject());
            const QJsonValue options = item.toObject().value(QStringLiteral("options"));
            if (options.isUndefined() || options.isNull())
                FUZZ_ASSERT(question.options == AssessmentQuestion::defaultOptions());
        } catch (const TypeError &) {
        }
    }
    for (const QJsonValue &item : json.value(QStringLiteral("history")).toArray()) {
        if (!item.isObject()) continue;
        try {
            CreditHistoryPoint::fromJson(item.toObject());
        } catch (const TypeError &) {
        }
    }
}
