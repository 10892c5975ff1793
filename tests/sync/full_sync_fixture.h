/*
 * Connects a scripted relations endpoint to real contacts, ledger and coordinator services working
 * on the fixture's database. A test fills allRelations and the inherited ledger, runs a pull or a
 * full sync, then reads the stored rows back or counts requests. The constructor moves the
 * inherited service into ledgerService, so tests must use the latter.
 */
#pragma once

// A ledger fixture with a paged relations list, a contacts pull and a full sync of the
// signed-in seller "S".

#include "sync_test_support.h"

#include "core/database/contacts_dao.h"
#include "core/database/user_settings_dao.h"
#include "core/sync/contacts_sync_service.h"
#include "core/sync/sync_coordinator.h"

namespace synctest {

inline const QString kRelationsPath = QStringLiteral("/api/v1/users/me/relations");

// The account lookup handed to the contacts service. Because the role is seller, the contacts it
// pulls are stored as buyers.
inline QCoro::Task<std::optional<LocalAccount>> sellerAccount() {
    LocalAccount account;
    account.hashId = QStringLiteral("S");
    account.role = QStringLiteral("seller");
    co_return account;
}

// Empty strings are sent as they are rather than left out, and so is a score of 0, which lets
// tests build relations with a missing key or a blank grade.
inline QJsonObject relation(const QString &nationalIdHash, const QString &hashId, const QString &name = {},
                            const QString &grade = {}, int score = 0) {
    return QJsonObject{
        {QStringLiteral("hash_id"), hashId},     {QStringLiteral("national_id_hash"), nationalIdHash},
        {QStringLiteral("display_name"), name},  {QStringLiteral("credit_grade"), grade},
        {QStringLiteral("credit_score"), score}, {QStringLiteral("started_at"), QStringLiteral("2024-01-01T08:00:00")}};
}

// A ledger fixture whose relations list is served in pages of the size asked for, with a
// contacts pull and a full sync of the seller "S".
struct FullSyncFixture : LedgerFixture {
    // Read again at each request, so relations added after construction are served too.
    QJsonArray allRelations;
    std::shared_ptr<ContactsSyncService> contacts;
    std::shared_ptr<LedgerSyncService> ledgerService;
    std::shared_ptr<SyncCoordinator> coordinator;

    FullSyncFixture() {
        // The handler captures this object, so the fixture must stay where it was constructed.
        server.on("GET", kRelationsPath, [this](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            const int size = r.query.queryItemValue(QStringLiteral("page_size")).toInt();
            QJsonArray items;
            // Pages count from 1. With 73 relations and a size of 50, page 2 covers indexes 50 to
            // 72; a page past the end comes back empty.
            for (int i = (page - 1) * size; i < std::min<int>(page * size, allRelations.size()); ++i)
                items.append(allRelations.at(i));
            return ScriptedResponse::json(
                QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), allRelations.size()}});
        });
        // Must come before the move below, since it still asks the inherited service for its
        // owner.
        contacts =
            std::make_shared<ContactsSyncService>(service->owner(), std::make_shared<UserRelationsApi>(client),
                                                  &db.contactsDao(), &db.userSettingsDao(), nullptr, sellerAccount);
        ledgerService = std::shared_ptr<LedgerSyncService>(std::move(service));
        coordinator = std::make_shared<SyncCoordinator>(contacts, ledgerService, &db, nullptr);
    }

    // Numbering restarts at 0 on each call, so a second call would add the same keys again.
    void addRelations(int count) {
        for (int i = 0; i < count; ++i)
            allRelations.append(relation(QStringLiteral("N%1").arg(i), QStringLiteral("H%1").arg(i)));
    }
    int relationPages() const { return server.countOf(kRelationsPath, "GET"); }
    std::optional<QString> setting(const QString &key) { return awaitTask(db.userSettingsDao().get(key)); }
    // The key is the national id hash when the relation has one, otherwise its hash id.
    std::optional<db::Contact> contact(const QString &key) { return awaitTask(db.contactsDao().getByHashId(key)); }
};

} // namespace synctest
