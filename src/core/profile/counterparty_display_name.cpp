/*
 * Finds the name to show for a counterparty: the local contact first, then the pages of active
 * relations from the server, and finally a fallback chosen by the seller flag. A server result is
 * written back to the contacts, so the next lookup can be answered locally. A deleted account is
 * kept as a sentinel in the name column and travels the same path.
 */
#include "core/profile/counterparty_display_name.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"
#include "core/database/contacts_dao.h"
#include "core/relations/user_relations_api.h"

namespace {

// Together these bound one search to 50 × 40 = 2000 relations.
constexpr int kRelationsPageSize = 50;
constexpr int kRelationsMaxPages = 40;

QCoro::Task<std::optional<db::Contact>> findContact(AppDatabase *database, QString key) {
    // The user hash is tried only when no row has the key as its hash id.
    auto row = co_await database->contactsDao().getByHashId(key);
    if (!row) row = co_await database->contactsDao().getByUserHash(key);
    co_return row;
}

} // namespace

QCoro::Task<CounterpartyDisplayResult> resolveCounterpartyDisplayResult(AppDatabase *database,
                                                                        std::shared_ptr<UserRelationsApi> relations,
                                                                        QString key, bool counterpartyIsSeller,
                                                                        QString counterpartyRole) {
    key = key.trimmed();
    // A blank key is answered without touching the database or the server.
    if (key.isEmpty()) co_return CounterpartyDisplayResult::fallback(counterpartyIsSeller);

    if (const auto row = co_await findContact(database, key)) {
        // A deleted account ends the search here. A row whose name is not usable falls through to
        // the server.
        if (isAccountDeletedSentinel(row->displayName)) co_return CounterpartyDisplayResult::deleted();
        if (isUsableCounterpartyName(row->displayName))
            co_return CounterpartyDisplayResult{row->displayName.trimmed(), false};
    }
    if (!relations) co_return CounterpartyDisplayResult::fallback(counterpartyIsSeller);

    std::optional<CounterpartyDisplayResult> found;
    for (int page = 1; page <= kRelationsMaxPages && !found; ++page) {
        const auto result = co_await relations->fetchMyRelations(kRelationsPageSize, page, QStringLiteral("active"));
        // A failed fetch ends the search like an empty page; the fallback is then returned and not
        // stored, so a later call asks again.
        if (!result || result->items.isEmpty()) break;
        found = counterpartyNameFromRelations(result->items, key);
        // A short page is the last one: 120 relations come as 50, 50 and 20, and no fourth request
        // is made. With exactly 100, the empty third page ends the loop.
        if (result->items.size() < kRelationsPageSize) break;
    }
    if (!found) co_return CounterpartyDisplayResult::fallback(counterpartyIsSeller);

    // Storing the sentinel lets the next lookup recognise the deletion from the contact row alone.
    const QString stored = found->isDeleted ? QString::fromUtf16(kAccountDeletedSentinel) : found->name;
    try {
        co_await cacheCounterpartyName(database, key, stored, counterpartyRole);
    } catch (...) {
        // The name is shown even when it cannot be kept.
    }
    co_return *found;
}

QCoro::Task<void> cacheCounterpartyName(AppDatabase *database, QString key, QString name, QString role) {
    name = name.trimmed();
    if (name.isEmpty()) co_return;
    const bool sentinel = isAccountDeletedSentinel(name);
    // An unusable name is dropped, so it cannot overwrite a good one.
    if (!sentinel && !isUsableCounterpartyName(name)) co_return;
    const QString stored = sentinel ? QString::fromUtf16(kAccountDeletedSentinel) : name;
    const QDateTime now = Clock::instance().now();

    const auto row = co_await findContact(database, key);
    auto &contacts = database->contacts();
    if (row) {
        // Only the name, the role and the sync time change; the user hash and the rest stay.
        ContactsCompanion change;
        change.displayName = stored;
        change.role = role;
        change.lastSyncAt = std::optional<QDateTime>(now);
        // The row may have been found by its user hash, so the update goes by the row's own hash
        // id; the key might match no row.
        contacts.update(change, contacts.hashId.equals(row->hashId));
    } else {
        contacts.insert(ContactsCompanion::insert(key, stored, role, now, std::optional<QString>(), {}, {}, {}, {},
                                                  std::optional<QDateTime>(now)));
    }
}
