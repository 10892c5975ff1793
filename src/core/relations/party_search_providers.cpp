/*
 * Connects the search screen to the party search API: filters become a query, and a notifier runs
 * it and publishes loading, results or error. The notifier is built over the API provider, which
 * in turn watches the shared HTTP client. State is changed twice in a search, once at the start
 * and once at its end.
 */
#include "core/relations/party_search_providers.h"

#include "core/network/unbound_http_client.h"
#include "core/providers/core_providers.h"

Provider<std::shared_ptr<PartySearchApi>> partySearchApiProvider("partySearchApiProvider", [](Ref &ref) {
    return std::make_shared<PartySearchApi>(ref.watch(dioProvider));
});

NotifierProvider<PartySearchNotifier> partySearchProvider("partySearchProvider", [](Ref &ref) {
    return std::make_shared<PartySearchNotifier>(ref.watch(partySearchApiProvider));
});

PartySearchNotifier::PartySearchNotifier(std::shared_ptr<PartySearchApi> api, QObject *parent)
    : Notifier(PartySearchState{}, parent), m_api(std::move(api)) {}

// The loading state is set before the flow starts, and copyWith drops the previous error with it.
QCoro::Task<void> PartySearchNotifier::search(PartySearchQuery query) {
    setState(state().copyWith(true));
    return searchFlow(QPointer(this), m_api, std::move(query));
}

// Static, with everything it needs passed by value, so a request can outlive the notifier; its
// result is then dropped.
QCoro::Task<void> PartySearchNotifier::searchFlow(QPointer<PartySearchNotifier> self,
                                                  std::shared_ptr<PartySearchApi> api, PartySearchQuery query) {
    std::optional<PartySearchResponse> response;
    std::optional<QString> error;
    try {
        // A missing API object ends as an ordinary failed search, so the loading state is cleared
        // for it too.
        if (!api) throw PartySearchException(kPartySearchNetwork);
        response = co_await api->search(std::move(query));
    } catch (const PartySearchException &e) {
        error = e.message();
    } catch (...) {
        error = kPartySearchNetwork;
    }
    if (!self) co_return;
    if (response)
        self->setState(self->state().copyWith(false, std::nullopt, std::move(response)));
    else
        self->setState(self->state().copyWith(false, std::move(error)));
}

// Removing first keeps a grade from being listed twice. Selecting A1 again in [A1, B2] moves it to
// the end: [B2, A1].
void PartySearchFilters::setGrade(const QString &grade, bool selected) {
    grades.removeAll(grade);
    if (selected) grades.append(grade);
}

PartySearchQuery PartySearchFilters::toQuery(const QString &text) const {
    PartySearchQuery q;
    q.grades = grades;
    q.minCount = rangeStart;
    // 950 is sent as 950, but 1000, the slider's end, is sent as 0, which stands for no upper
    // bound.
    q.maxCount = rangeEnd >= kRangeMax ? 0 : rangeEnd;
    q.query = text.trimmed();
    q.sortBy = sortBy;
    q.sortDir = sortDir;
    return q;
}

const QStringList &partySearchGrades() {
    static const QStringList grades = {
        QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("B1"), QStringLiteral("B2"),
        QStringLiteral("B3"), QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"), QStringLiteral("D1"),
        QStringLiteral("D2"), QStringLiteral("D3"), QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")};
    return grades;
}
