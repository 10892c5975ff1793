/*
 * Turns the relations read from the server into the customer list, adds ledger balances by hash
 * id, and narrows the result by search text and filter. The first build and a refresh share one
 * guarded fetch, whose outcome, a list or an exception, becomes the notifier's async value. Query
 * and filter live in members of their own and are laid over a fetched list before it is set, so a
 * slow fetch cannot bring back an older search text. A generation number and the upserts noted
 * during a build settle what happens when a customer is added while the server is still being
 * read.
 */
#include "features/seller/presentation/providers/contact_list_provider.h"

#include "core/async/detached.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/cached_views.h"
#include "core/providers/core_providers.h"
#include "core/relations/relation_providers.h"
#include "core/sync/ledger_sync_service.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"
#include "features/seller/presentation/providers/seller_data_providers.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "features/seller/presentation/seller_texts.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace {

bool isIgnoredSearchCharacter(QChar c) {
    switch (c.unicode()) {
    case u'(':
    case u')':
    case u'+':
    case u'-':
    case u',':
    case 0x066C: // Persian thousands separator
    case 0x060C: // Persian comma
        return true;
    default: return c.isSpace();
    }
}

// The pointer is taken by value, so the coroutine's own frame keeps the API alive across the
// await, whatever becomes of the lambda that called it.
QCoro::Task<QList<UserRelationItem>> allRelations(std::shared_ptr<UserRelationsApi> api) {
    co_return co_await api->fetchAllMyRelations();
}

QCoro::Task<QHash<QString, double>> ledgerBalances(std::shared_ptr<LedgerSyncService> service, QStringList hashes) {
    co_return co_await customerBalances(service, hashes);
}

} // namespace

// Applied to the typed text and to the searched text alike, so the two compare equal however they
// are punctuated: "0912 (345)-67" and "091234567" both give "091234567".
QString normalizeContactSearch(const QString &text) {
    const QString lowered = normalisePersianDigits(text).toLower();
    QString out;
    out.reserve(lowered.size());
    for (const QChar c : lowered)
        if (!isIgnoredSearchCharacter(c)) out.append(c);
    return out;
}

// The plus sign is already gone when the prefixes are tested: "+98 912 000 0000" becomes
// "989120000000", 12 characters, and then "09120000000". The exact lengths keep a half-typed
// number, or a name or amount that happens to begin with 98, as it is.
QString normalizePhoneSearch(const QString &text) {
    const QString s = normalizeContactSearch(text);
    if (s.startsWith(QStringLiteral("0098")) && s.size() == 14) return QStringLiteral("0") + s.mid(4);
    if (s.startsWith(QStringLiteral("98")) && s.size() == 12) return QStringLiteral("0") + s.mid(2);
    return s;
}

QList<domain::Contact> ContactListState::filtered() const {
    const QString q = query.trimmed();
    const QString nameQuery = normalizeContactSearch(q);
    const QString phoneQuery = normalizePhoneSearch(q);
    QList<domain::Contact> out;
    for (const domain::Contact &c : contacts) {
        if (!q.isEmpty()) {
            // The phone filed when the list was built or the customer upserted goes before the
            // contact's own.
            const QString phone = phones.value(c.hashId, c.phone.value_or(QString()));
            // A query made up of ignored characters, such as "-", normalises to an empty text,
            // which every name contains, so it hides nobody.
            if (!normalizeContactSearch(c.name).contains(nameQuery) &&
                !normalizePhoneSearch(phone).contains(phoneQuery))
                continue;
        }
        // A balance of exactly 0 is neither debtor nor creditor, so both filters leave it out. A
        // filter value other than these two lets every balance pass.
        if (filter == kDebtor && !(c.balance < 0)) continue;
        if (filter == kCreditor && !(c.balance > 0)) continue;
        out.append(c);
    }
    return out;
}

domain::Contact contactFromRelation(const UserRelationItem &relation, int index, QString *phoneOut) {
    domain::Contact c;
    // The id is just the position in the list read, so it can change from one fetch to the next;
    // hashId is what phones, balances and upserts go by.
    c.id = index;
    // This choice decides the key under which the phone is filed and the balance is looked up, so
    // all of them have to use the contact's hashId and not the relation's.
    c.hashId = relation.nationalIdHash.isEmpty() ? relation.hashId : relation.nationalIdHash;
    c.userHash = relation.userHash;
    c.isVerified = relation.isVerified;
    c.shareEnabled = relation.shareEnabled;
    const QString name = relation.displayName.trimmed();
    // Blank names, the marker of a deleted account, labels made from a hash and placeholders are
    // not shown as a name; the fallback text stands in for them.
    const bool usable = !name.isEmpty() && !isAccountDeletedSentinel(name) && !looksLikeHashPrefixLabel(name) &&
                        !isPlaceholderDisplayName(name);
    c.name = usable ? name : SellerTexts::customerFallbackName;
    const QString phone = normalizeIranMobile(relation.phone).value_or(relation.phone.trimmed());
    if (!phone.isEmpty()) c.phone = phone;
    if (phoneOut) *phoneOut = phone;
    if (!relation.creditGrade.isEmpty()) c.creditGrade = relation.creditGrade;
    // A score below 1 leaves the field as a new contact has it, so it is not shown as a real
    // score.
    if (relation.creditScore >= 1) c.creditScore = relation.creditScore;
    // Provisional: fetchState fills in the ledger's balance once all contacts are converted.
    c.balance = 0;
    c.createdAt = relation.startedAt;
    return c;
}

ContactListNotifier::ContactListNotifier(RelationsSource relations, BalancesSource balances, QObject *parent)
    : Notifier(AsyncValue<ContactListState>::loading(), parent), m_sources{std::move(relations), std::move(balances)} {}

void ContactListNotifier::build() {
    // The new number marks this build; an upsert or a dispose raises it again, which is how
    // buildFlow learns that something happened while it was reading.
    const int generation = ++m_generation;
    m_alive = true;
    m_building = true;
    m_upsertsDuringBuild.clear();
    // The flow runs on its own and may outlast the notifier, so it gets a guarded pointer and a
    // copy of the sources instead of using members.
    runDetached(buildFlow(QPointer<ContactListNotifier>(this), m_sources, generation), QStringLiteral("customer list"));
}

void ContactListNotifier::dispose() {
    // A fetch already under way is not cancelled; it finds this flag down after its await and ends
    // without setting a state.
    m_alive = false;
    ++m_generation;
}

QCoro::Task<QHash<QString, double>> ContactListNotifier::balancesOrNone(BalancesSource balances, QStringList hashes) {
    if (!balances || hashes.isEmpty()) co_return QHash<QString, double>();
    // The list stands without balances rather than not at all.
    try {
        // The await has to stand inside the try: a task's exception is thrown where it is awaited,
        // so returning the task unawaited would let it escape the catch.
        co_return co_await balances(hashes);
    } catch (...) {
        co_return QHash<QString, double>();
    }
}

QCoro::Task<ContactListState> ContactListNotifier::fetchState(Sources sources) {
    const QList<UserRelationItem> items = co_await sources.relations();
    ContactListState state;
    for (int i = 0; i < items.size(); ++i) {
        QString phone;
        domain::Contact contact = contactFromRelation(items.at(i), i, &phone);
        // The hash id is read here, before the contact is moved into the list on the next line.
        // When two relations share a hash id, the later phone replaces the earlier one.
        if (!phone.isEmpty()) state.phones.insert(contact.hashId, phone);
        state.contacts.append(std::move(contact));
        // A long list must not hold the event loop for the whole conversion.
        if (i % 25 == 24) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    QStringList hashes;
    for (const domain::Contact &c : std::as_const(state.contacts)) hashes.append(c.hashId);
    // One request for all the customers, made after the conversion; a failure comes back as an
    // empty table, and everyone then stands at 0.
    const QHash<QString, double> balances = co_await balancesOrNone(sources.balances, hashes);
    for (domain::Contact &c : state.contacts) c.balance = balances.value(c.hashId, 0);
    co_return state;
}

ContactListState ContactListNotifier::carrying(ContactListState state) const {
    state.filter = m_filter;
    state.query = m_query;
    return state;
}

// Carries a failure as a value, so that the callers first check whether the notifier still exists
// and only then decide what to do with the outcome.
QCoro::Task<ContactListNotifier::Fetched> ContactListNotifier::fetchGuarded(Sources sources) {
    Fetched out;
    try {
        out.state = co_await fetchState(sources);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

void ContactListNotifier::setFetched(const Fetched &fetched) {
    // A failure takes the current value along, if there is one, so the earlier list can still be
    // shown beside the error.
    setState(fetched.state ? AsyncValue<ContactListState>::data(carrying(*fetched.state))
                           : AsyncValue<ContactListState>::failure(fetched.error, state().value()));
}

QCoro::Task<void> ContactListNotifier::buildFlow(QPointer<ContactListNotifier> self, Sources sources, int generation) {
    const Fetched fetched = co_await fetchGuarded(sources);
    // The notifier may have been destroyed or disposed during the await, so nothing of it is
    // touched before this check.
    if (!self || !self->m_alive) co_return;
    const bool current = self->m_generation == generation;
    // Copied before the member is cleared, since the merge below still needs them. Each upsert
    // raises the generation, so when the build is still current this list is empty.
    const QList<Upsert> upserts = self->m_upsertsDuringBuild;
    self->m_building = false;
    self->m_upsertsDuringBuild.clear();
    if (current) {
        self->setFetched(fetched);
        co_return;
    }
    // Customers upserted while the list was read stay at its head.
    if (!fetched.state) co_return; // the upserted list stays as it is
    ContactListState merged = self->carrying(*fetched.state);
    // Replayed in the order they came, each going to the head: after A and then B the list starts
    // with B, A, as it did on screen.
    for (const Upsert &u : upserts) merged = withUpserted(std::move(merged), u.contact, u.phone);
    self->setState(AsyncValue<ContactListState>::data(std::move(merged)));
}

QCoro::Task<void> ContactListNotifier::refresh() {
    UserRelationsApi::invalidateAllCache();
    if (!m_alive) co_return;
    // The flow is static and works through the guarded pointer, so it can notice after the fetch
    // that the notifier is gone.
    co_await refreshFlow(QPointer<ContactListNotifier>(this), m_sources);
}

QCoro::Task<void> ContactListNotifier::refreshFlow(QPointer<ContactListNotifier> self, Sources sources) {
    const Fetched fetched = co_await fetchGuarded(sources);
    if (!self || !self->m_alive) co_return;
    self->setFetched(fetched);
}

void ContactListNotifier::replaceCarried() {
    const AsyncValue<ContactListState> &now = state();
    // Tested before hasValue, because a failure set by setFetched may hold the earlier list as
    // well.
    if (now.hasError()) {
        // The failure stays, without the earlier list; the value waits for the next fetch.
        setState(AsyncValue<ContactListState>::failure(now.error()));
    } else if (!now.hasValue()) {
        // There is no list to lay the query and filter on yet; they wait in their members until
        // setFetched or an upsert picks them up through carrying().
        setState(AsyncValue<ContactListState>::loading());
    } else {
        ContactListState next = carrying(*now.value());
        // A reload that still shows the earlier list stays marked as loading; turning it into data
        // would announce the fetch as finished.
        setState(now.isLoading() ? AsyncValue<ContactListState>::loading(std::move(next))
                                 : AsyncValue<ContactListState>::data(std::move(next)));
    }
}

void ContactListNotifier::setQuery(const QString &query) {
    m_query = query;
    replaceCarried();
}

void ContactListNotifier::setFilter(const QString &filter) {
    m_filter = filter;
    replaceCarried();
}

ContactListState ContactListNotifier::withUpserted(ContactListState state, const domain::Contact &contact,
                                                   const std::optional<QString> &phone) {
    // An absent or empty user hash must not count as a match, or one customer without it would
    // push out every other customer without it.
    const bool byUserHash = contact.userHash && !contact.userHash->isEmpty();
    QList<domain::Contact> kept;
    kept.reserve(state.contacts.size() + 1);
    kept.append(contact);
    for (const domain::Contact &c : std::as_const(state.contacts)) {
        if (c.hashId == contact.hashId) continue;
        if (byUserHash && c.userHash == contact.userHash) continue;
        kept.append(c);
    }
    state.contacts = std::move(kept);
    // The given phone goes before the contact's own. With neither, a phone filed earlier under the
    // same hash id stays and is still found by the search.
    if (phone && !phone->isEmpty())
        state.phones.insert(contact.hashId, *phone);
    else if (contact.phone && !contact.phone->isEmpty())
        state.phones.insert(contact.hashId, *contact.phone);
    return state;
}

void ContactListNotifier::upsertLinkedContact(const domain::Contact &contact, const std::optional<QString> &phone) {
    // Makes a build under way merge its list with this customer instead of replacing the state.
    ++m_generation;
    if (m_building) m_upsertsDuringBuild.append({contact, phone});
    const AsyncValue<ContactListState> &now = state();
    ContactListState base;
    // The list of a loading or failed state serves as the base too; with none, the customer starts
    // a new list, and the state becomes data in either case.
    if (now.hasValue()) base = *now.value();
    setState(AsyncValue<ContactListState>::data(withUpserted(carrying(std::move(base)), contact, phone)));
}

NotifierProvider<ContactListNotifier> contactListProvider("contactListProvider", [](Ref &ref) {
    // Built again when the active account's data source (its database) changes.
    ref.watch(sellerLocalDsProvider);
    std::shared_ptr<UserRelationsApi> api = ref.watch(userRelationsApiProvider);
    std::shared_ptr<LedgerSyncService> ledger = ref.watch(ledgerSyncServiceProvider);
    auto notifier = std::make_shared<ContactListNotifier>(
        [api] { return allRelations(api); },
        [ledger](QStringList hashes) { return ledgerBalances(ledger, std::move(hashes)); });
    // The dispose callback holds the notifier weakly, so registering it does not prolong the
    // notifier's life.
    std::weak_ptr<ContactListNotifier> weak = notifier;
    ref.onDispose([weak] {
        if (const auto n = weak.lock()) n->dispose();
    });
    notifier->build();
    return notifier;
});

namespace {

// The cache flush and the account switch drop the list by name.
const bool kContactListInvalidatorInstalled = [] {
    // Registered while the program's static objects are set up, before the provider is first read.
    // The key is ignored: the whole list is dropped whichever entry was meant.
    setCachedViewInvalidator(CachedView::contactList, [](ProviderContainer &container, const CachedViewKey &) {
        container.invalidate(contactListProvider);
    });
    return true;
}();

} // namespace
