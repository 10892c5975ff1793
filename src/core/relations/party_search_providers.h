#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider.h"
#include "core/relations/party_search_api.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

// The last party search: its results (none before the first success), whether one runs, and
// the failure of the last one. The results outlive the search screen; an account change
// resets them.
struct PartySearchState {
    std::optional<PartySearchResponse> response;
    bool loading = false;
    std::optional<QString> error; // the server's text, or "network"

    // loading always given; error replaced (not given: none); response kept when not given.
    PartySearchState copyWith(bool loading_, std::optional<QString> error_ = std::nullopt,
                              std::optional<PartySearchResponse> response_ = std::nullopt) const {
        PartySearchState s = *this;
        s.loading = loading_;
        s.error = std::move(error_);
        if (response_) s.response = std::move(response_);
        return s;
    }
    bool operator==(const PartySearchState &) const = default;
};

// The search screen's own filters, back at these values each time the screen opens.
struct PartySearchFilters {
    static constexpr int kRangeMax = 1000; // the slider's end; at it there is no upper bound
    static constexpr int kRangeStep = 50;

    bool expanded = true;
    int rangeStart = 0;
    int rangeEnd = kRangeMax;
    QStringList grades; // in the order they were selected
    QString sortBy = QStringLiteral("relation_count");
    QString sortDir = QStringLiteral("desc");

    // Adds a grade at the end of the selection, or removes it.
    void setGrade(const QString &grade, bool selected);
    // The request for the search field's text: the end at the slider's end sends 0.
    PartySearchQuery toQuery(const QString &text) const;
    bool operator==(const PartySearchFilters &) const = default;
};

// The fifteen credit grades, A1 to E3.
const QStringList &partySearchGrades();

class PartySearchNotifier : public Notifier<PartySearchState> {
    Q_OBJECT
public:
    explicit PartySearchNotifier(std::shared_ptr<PartySearchApi> api, QObject *parent = nullptr);

    // Every failure ends the loading state: a PartySearchException keeps its text, any other
    // failure (an answer that is not an object, a field of the wrong type) reads as "network".
    // The previous results stay in the state.
    QCoro::Task<void> search(PartySearchQuery query);

private:
    static QCoro::Task<void> searchFlow(QPointer<PartySearchNotifier> self, std::shared_ptr<PartySearchApi> api,
                                        PartySearchQuery query);
    std::shared_ptr<PartySearchApi> m_api;
};

// The party search client over the application's HTTP client.
extern Provider<std::shared_ptr<PartySearchApi>> partySearchApiProvider;
// The party search state, kept for the application's life and reset on an account change.
extern NotifierProvider<PartySearchNotifier> partySearchProvider;
