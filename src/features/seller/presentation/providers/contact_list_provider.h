#pragma once

#include "core/domain/ledger_models.h"
#include "core/providers/async_value.h"
#include "core/providers/provider.h"
#include "core/relations/user_relations_api.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The seller's customers as the list shows them: built from the server's active relations,
// with the search text and the filter chosen on the list. Each customer carries its balance
// from the ledger (below 0 for a debtor); the relations themselves carry none.
struct ContactListState {
    static inline const QString kAll = QStringLiteral("all");
    static inline const QString kDebtor = QStringLiteral("debtor");
    static inline const QString kCreditor = QStringLiteral("creditor");

    QList<domain::Contact> contacts;
    QString filter = kAll;
    QString query; // as typed, not trimmed
    // A customer's hash id to its phone as normalised when the list was built.
    QHash<QString, QString> phones;

    // The customers that pass the search text (name or phone) and the filter, in list order.
    QList<domain::Contact> filtered() const;

    bool operator==(const ContactListState &) const = default;
};

// Persian and Arabic-Indic digits made ASCII, lower case, without blanks, parentheses,
// plus and minus signs, commas and the Persian thousands separator.
QString normalizeContactSearch(const QString &text);
// The same, with a 14-character "0098…" or a 12-character "98…" number made local ("0…").
QString normalizePhoneSearch(const QString &text);
// The customer of one relation at position `index` of the server's list; its phone (the
// international mobile form, else the trimmed text) goes to `phone`.
domain::Contact contactFromRelation(const UserRelationItem &relation, int index, QString *phone = nullptr);

// Holds the seller's customer list. The first build reads every active relation; refresh
// reads them again past the relations cache; query and filter change only the state.
// A customer upserted while a build reads the server stays: the fetched list is merged
// behind the customers upserted meanwhile.
class ContactListNotifier : public Notifier<AsyncValue<ContactListState>> {
    Q_OBJECT
public:
    using RelationsSource = std::function<QCoro::Task<QList<UserRelationItem>>()>;
    // The balances of the customers with these hash ids (below 0 for a debtor); a customer
    // left out, or a source that fails, stands at 0.
    using BalancesSource = std::function<QCoro::Task<QHash<QString, double>>(QStringList)>;

    explicit ContactListNotifier(RelationsSource relations, BalancesSource balances = {}, QObject *parent = nullptr);

    // Starts reading the list (the registry calls it once when it creates the holder).
    void build();
    // The registry dropped the holder: a build still reading gives way, refresh reads nothing.
    void dispose();
    // Reads the server's list again past the relations cache; the old list stays on screen
    // until the new one arrives, and a failure keeps it as the error's earlier data.
    QCoro::Task<void> refresh();
    void setQuery(const QString &query);
    void setFilter(const QString &filter);
    // Puts a customer at the head of the list at once (a just-linked or just-scored one).
    void upsertLinkedContact(const domain::Contact &contact, const std::optional<QString> &phone = std::nullopt);

    bool isAlive() const { return m_alive; }

    // `state` with `contact` at its head and any earlier entry of the same hash id or user
    // hash removed; the phone given, else the customer's own, is filed under its hash id.
    static ContactListState withUpserted(ContactListState state, const domain::Contact &contact,
                                         const std::optional<QString> &phone);

private:
    struct Upsert {
        domain::Contact contact;
        std::optional<QString> phone;
    };
    struct Sources {
        RelationsSource relations;
        BalancesSource balances;
    };
    static QCoro::Task<void> buildFlow(QPointer<ContactListNotifier> self, Sources sources, int generation);
    static QCoro::Task<void> refreshFlow(QPointer<ContactListNotifier> self, Sources sources);
    // A fetch's list, or its failure.
    struct Fetched {
        std::optional<ContactListState> state;
        std::exception_ptr error;
    };
    static QCoro::Task<ContactListState> fetchState(Sources sources);
    static QCoro::Task<QHash<QString, double>> balancesOrNone(BalancesSource balances, QStringList hashes);
    static QCoro::Task<Fetched> fetchGuarded(Sources sources);
    // The state for a fetch's outcome: its list, or its failure over the earlier list.
    void setFetched(const Fetched &fetched);
    // The state with the stored query and filter.
    ContactListState carrying(ContactListState state) const;
    // Replaces the state by one carrying the stored query and filter.
    void replaceCarried();

    Sources m_sources;
    QString m_filter = ContactListState::kAll;
    QString m_query;
    int m_generation = 0;
    bool m_alive = false;
    bool m_building = false;
    QList<Upsert> m_upsertsDuringBuild;
};

// The seller's customer list; built again with the active account's database, dropped by
// the cache flush and the account switch.
extern NotifierProvider<ContactListNotifier> contactListProvider;
