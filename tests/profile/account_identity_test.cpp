/*
 * Pins down how the display name and the national id hash are kept in the database. A name goes
 * through persistUserDisplayName and comes back through readCachedDisplayName, and the hash is
 * taken from the payload of a token. Both tests feed unusable input first, then a good value, so
 * the empty reads show that the bad input left nothing behind.
 */
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/profile/account_identity.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// An unsigned token whose payload is `payload` (base64url without padding).
QString token(const QByteArray &payload) {
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".sig");
}

} // namespace

class AccountIdentityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theDisplayNameIsKeptOnlyWhenUsable() {
        // "user 12" is a placeholder, so it reads back as no name. The direct read of the setting
        // after the blank name shows that neither call stored a value.
        AppDatabase db(AppDatabase::openConnection());
        QCoro::waitFor(persistUserDisplayName(&db, QStringLiteral("user 12")));
        QCOMPARE(QCoro::waitFor(readCachedDisplayName(&db)), std::nullopt);
        QCoro::waitFor(persistUserDisplayName(&db, QStringLiteral("  ")));
        QCOMPARE(QCoro::waitFor(db.userSettingsDao().get(QStringLiteral("user.display_name"))), std::nullopt);

        // The stored name loses the spaces around it.
        QCoro::waitFor(persistUserDisplayName(&db, QStringLiteral(" سمیرا ")));
        QCOMPARE(QCoro::waitFor(readCachedDisplayName(&db)), std::optional<QString>(QStringLiteral("سمیرا")));

        // A placeholder stored by an older client reads as none.
        QCoro::waitFor(db.userSettingsDao().set(QStringLiteral("user.display_name"), QStringLiteral("کاربر")));
        QCOMPARE(QCoro::waitFor(readCachedDisplayName(&db)), std::nullopt);
    }

    void theNationalIdHashComesFromTheToken() {
        AppDatabase db(AppDatabase::openConnection());
        // A string that isn't a token and an empty nid_hash are both passed over without an error,
        // and one read covers the two.
        QCoro::waitFor(syncNationalIdHashFromToken(&db, QStringLiteral("not-a-token")));
        QCoro::waitFor(syncNationalIdHashFromToken(&db, token(R"({"nid_hash":""})")));
        QCOMPARE(QCoro::waitFor(readAccountNationalIdHash(&db)), std::nullopt);

        QCoro::waitFor(syncNationalIdHashFromToken(&db, token(R"({"sub":"u1","nid_hash":"abc123"})")));
        QCOMPARE(QCoro::waitFor(readAccountNationalIdHash(&db)), std::optional<QString>(QStringLiteral("abc123")));
    }
};

TESSARO_TEST(AccountIdentityTest)
#include "account_identity_test.moc"
