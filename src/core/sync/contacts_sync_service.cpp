#include "core/sync/contacts_sync_service.h"

#include "core/account/account_manager.h"
#include "core/async/clock.h"
#include "core/database/contacts_dao.h"
#include "core/database/user_settings_dao.h"
#include "core/export/contact_export_sealer.h"
#include "core/profile/display_name_rules.h"
#include "core/relations/user_relations_api.h"

namespace {

QCoro::Task<std::optional<LocalAccount>> managerActiveAccount() {
    co_await AccountManager::instance().init();
    co_return AccountManager::instance().activeAccount();
}

// A name that says nothing about the person: empty, the deleted-account marker, a
// shortened hash or a placeholder.
bool isUnusableName(const QString &name) {
    return name.isEmpty() || isAccountDeletedSentinel(name) || looksLikeHashPrefixLabel(name) ||
           isPlaceholderDisplayName(name);
}

} // namespace

ContactsSyncService::ContactsSyncService(std::shared_ptr<UserRelationsApi> relations, ContactsDao *contacts,
                                         UserSettingsDao *settings, std::shared_ptr<AccountDataCipher> cipher,
                                         ActiveAccount activeAccount)
    : m_relations(std::move(relations)), m_contacts(contacts), m_settings(settings), m_cipher(std::move(cipher)),
      m_activeAccount(activeAccount ? std::move(activeAccount) : ActiveAccount(managerActiveAccount)) {}

QCoro::Task<ContactsPullResult> ContactsSyncService::pullAndMerge(bool force) {
    const Clock &clock = Clock::instance();
    if (!force && m_lastUnforcedPull && m_lastUnforcedPull->msecsTo(clock.now()) < kThrottleMs)
        co_return ContactsPullResult{};
    auto readAccount = m_activeAccount();
    const std::optional<LocalAccount> account = co_await std::move(readAccount);
    if (!account || account->hashId.isEmpty()) co_return ContactsPullResult{};
    if (!force) m_lastUnforcedPull = clock.now();

    const QString role = account->role == QLatin1String("seller") ? QStringLiteral("buyer") : QStringLiteral("seller");
    const std::shared_ptr<UserRelationsApi> relations = m_relations;
    ContactsPullResult result;
    for (int page = 1; page <= kMaxPages; ++page) {
        auto fetch = relations->fetchMyRelations(kPageSize, page, QStringLiteral("active"));
        const std::optional<UserRelationsPage> items = co_await std::move(fetch);
        if (!items || items->items.isEmpty()) break;
        const QDateTime syncedAt = clock.now();
        for (const UserRelationItem &relation : items->items) {
            const QString key = relation.nationalIdHash.isEmpty() ? relation.hashId : relation.nationalIdHash;
            if (key.isEmpty()) continue;
            const std::optional<db::Contact> existing = co_await m_contacts->getByHashId(key);
            QString name = relation.displayName.trimmed();
            if (isUnusableName(name)) {
                const QString local = existing ? existing->displayName.trimmed() : QString();
                name = isUnusableName(local) ? QString() : local;
            }
            ContactsCompanion row =
                ContactsCompanion::insert(key, name, role, relation.startedAt.isValid() ? relation.startedAt : syncedAt,
                                          relation.userHash, relation.isVerified, relation.shareEnabled);
            row.lastSyncAt = std::optional<QDateTime>(syncedAt);
            co_await m_contacts->upsert(row);
            if (!relation.phone.isEmpty() || !relation.nationalId.isEmpty()) {
                const std::optional<QString> nationalId =
                    relation.nationalId.isEmpty() ? std::nullopt : std::optional<QString>(relation.nationalId);
                const std::optional<QString> phone =
                    relation.phone.isEmpty() ? std::nullopt : std::optional<QString>(relation.phone);
                co_await ContactExportSealer::seal(m_cipher, key, nationalId, phone);
            }
            const QString grade = relation.creditGrade.trimmed();
            if (!grade.isEmpty()) {
                co_await m_settings->set(QStringLiteral("contact.grade.") + key, grade);
                co_await m_settings->set(QStringLiteral("contact.score.") + key, QString::number(relation.creditScore));
                ++result.scored;
            }
            ++result.processed;
        }
        if (items->items.size() < kPageSize) break;
    }
    co_return result;
}
