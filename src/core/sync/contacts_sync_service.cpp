/*
 * Pulls the owner's active relations page by page and merges them into the local contacts, storing
 * sealed identity details and credit grades alongside. The owner's account entry is looked up
 * first, because its role decides the role given to the contacts. The service stays tied to the
 * account it was created for, and ensureCurrent is called again between waits so that data of one
 * account is not written while another is active.
 */
#include "core/sync/contacts_sync_service.h"

#include "core/account/account_manager.h"
#include "core/async/clock.h"
#include "core/database/contacts_dao.h"
#include "core/database/user_settings_dao.h"
#include "core/export/contact_export_sealer.h"
#include "core/profile/display_name_rules.h"
#include "core/relations/user_relations_api.h"

namespace {

// The account list's entry of the service's owner, whichever account is active now; none
// for the single-session keys or an account no longer listed.
QCoro::Task<std::optional<LocalAccount>> contactsOwnerEntry(QString hashId) {
    if (hashId.isEmpty()) co_return std::nullopt;
    co_await AccountManager::instance().init();
    // A failure while reading the list counts as no entry, which makes the pull return an empty
    // result. A failure of init above is outside this block and reaches the caller.
    try {
        for (const LocalAccount &account : AccountManager::instance().accounts())
            if (account.hashId == hashId) co_return account;
    } catch (...) {
    }
    co_return std::nullopt;
}

// A name that says nothing about the person: empty, the deleted-account marker, a
// shortened hash or a placeholder.
bool isUnusableName(const QString &name) {
    return name.isEmpty() || isAccountDeletedSentinel(name) || looksLikeHashPrefixLabel(name) ||
           isPlaceholderDisplayName(name);
}

} // namespace

ContactsSyncService::ContactsSyncService(AccountWork owner, std::shared_ptr<UserRelationsApi> relations,
                                         ContactsDao *contacts, UserSettingsDao *settings,
                                         std::shared_ptr<AccountDataCipher> cipher, OwnerAccount ownerAccount)
    : m_owner(std::move(owner)), m_relations(relations ? relations->boundTo(m_owner) : nullptr), m_contacts(contacts),
      m_settings(settings), m_cipher(std::move(cipher)), m_ownerAccount(std::move(ownerAccount)) {
    // The lambda holds a copy of the account's hash and not the service, and the coroutine takes
    // its own copy in turn, so the lookup depends on neither staying alive.
    if (!m_ownerAccount) m_ownerAccount = [hashId = m_owner.account()] { return contactsOwnerEntry(hashId); };
}

QCoro::Task<ContactsPullResult> ContactsSyncService::pullAndMerge(bool force) {
    const Clock &clock = Clock::instance();
    // Only unforced pulls are throttled, and only against each other: a forced pull neither checks
    // this time nor renews it.
    if (!force && m_lastUnforcedPull && m_lastUnforcedPull->msecsTo(clock.now()) < kThrottleMs)
        co_return ContactsPullResult{};
    // Every wait below may see another account become active: the pull then stops before it
    // sends or writes anything more.
    const AccountWork owner = m_owner;
    auto readAccount = m_ownerAccount();
    const std::optional<LocalAccount> account = co_await std::move(readAccount);
    if (!account || account->hashId.isEmpty()) co_return ContactsPullResult{};
    owner.ensureCurrent();
    // Set before the first fetch, so an unforced pull that fails later still counts for the
    // throttle, while one that found no account does not.
    if (!force) m_lastUnforcedPull = clock.now();

    // A contact stands on the other side of the relation: a seller's contacts are buyers, and for
    // any other role they are sellers.
    const QString role = account->role == QLatin1String("seller") ? QStringLiteral("buyer") : QStringLiteral("seller");
    const std::shared_ptr<UserRelationsApi> relations = m_relations;
    ContactsPullResult result;
    for (int page = 1; page <= kMaxPages; ++page) {
        owner.ensureCurrent();
        auto fetch = relations->fetchMyRelations(kPageSize, page, QStringLiteral("active"));
        const std::optional<UserRelationsPage> items = co_await std::move(fetch);
        owner.ensureCurrent();
        // A missing page ends the pull like an empty one, without an error; the counts gathered so
        // far are returned.
        if (!items || items->items.isEmpty()) break;
        const QDateTime syncedAt = clock.now();
        for (const UserRelationItem &relation : items->items) {
            // The national ID hash is preferred as the key, with the relation's hashId as the
            // substitute. The same key ties together the contact row, the sealed details and the
            // settings below.
            const QString key = relation.nationalIdHash.isEmpty() ? relation.hashId : relation.nationalIdHash;
            if (key.isEmpty()) continue;
            const std::optional<db::Contact> existing = co_await m_contacts->getByHashId(key);
            owner.ensureCurrent();
            QString name = relation.displayName.trimmed();
            // The fetched name wins if it is usable, then the name already stored, then an empty
            // one. A fetched name of two spaces trims to nothing, so a stored "Corner Shop" is
            // kept.
            if (isUnusableName(name)) {
                const QString local = existing ? existing->displayName.trimmed() : QString();
                name = isUnusableName(local) ? QString() : local;
            }
            ContactsCompanion row =
                ContactsCompanion::insert(key, name, role, relation.startedAt.isValid() ? relation.startedAt : syncedAt,
                                          relation.userHash, relation.isVerified, relation.shareEnabled);
            row.lastSyncAt = std::optional<QDateTime>(syncedAt);
            co_await m_contacts->upsert(row);
            // Sealing runs when at least one of the two details is present; the other is passed as
            // nullopt, not as an empty string.
            if (!relation.phone.isEmpty() || !relation.nationalId.isEmpty()) {
                owner.ensureCurrent();
                const std::optional<QString> nationalId =
                    relation.nationalId.isEmpty() ? std::nullopt : std::optional<QString>(relation.nationalId);
                const std::optional<QString> phone =
                    relation.phone.isEmpty() ? std::nullopt : std::optional<QString>(relation.phone);
                co_await ContactExportSealer::seal(m_cipher, key, nationalId, phone);
            }
            const QString grade = relation.creditGrade.trimmed();
            // Without a grade the score is ignored as well, and both settings keep what an earlier
            // pull stored.
            if (!grade.isEmpty()) {
                owner.ensureCurrent();
                co_await m_settings->set(QStringLiteral("contact.grade.") + key, grade);
                owner.ensureCurrent();
                co_await m_settings->set(QStringLiteral("contact.score.") + key, QString::number(relation.creditScore));
                ++result.scored;
            }
            // Counts relations whose writes have all finished, new and updated contacts alike;
            // those skipped for lack of a key are left out.
            ++result.processed;
        }
        // A short page must be the last one. When the total is an exact multiple of kPageSize, one
        // more fetch is made, unless kMaxPages is reached, and its empty page ends the loop above.
        if (items->items.size() < kPageSize) break;
    }
    co_return result;
}
