#include "core/account/account_manager.h"

#include "core/account/local_data_wipe.h"

#include "core/exceptions/app_exceptions.h"
#include "core/storage/key_value_store.h"
#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QList<LocalAccount> decodeAccounts(const QString &text) {
    QList<LocalAccount> out;
    if (text.isEmpty()) return out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw TypeError(QStringLiteral("the stored account list is not a JSON list"));
    for (const auto &entry : doc.array()) {
        if (!entry.isObject()) throw TypeError(QStringLiteral("a stored account is not a JSON object"));
        out.append(LocalAccount::fromJson(entry.toObject()));
    }
    return out;
}

} // namespace

AccountManager &AccountManager::instance() {
    static AccountManager manager;
    return manager;
}

const AppSecretStorage &AccountManager::storage() const { return kAppSecureStorage(); }

QCoro::Task<void> AccountManager::init() {
    if (m_box && m_box->isOpen()) co_return;
    m_box = KeyValueStore::instance().openBox(boxName);
}

QList<LocalAccount> AccountManager::accounts() const {
    if (!m_box || !m_box->isOpen()) return {};
    return decodeAccounts(m_box->get(accountsKey).value_or(QString()));
}

std::optional<QString> AccountManager::activeAccountId() const {
    if (!m_box || !m_box->isOpen()) return std::nullopt;
    return m_box->get(activeAccountKey);
}

std::optional<LocalAccount> AccountManager::activeAccount() const {
    const auto id = activeAccountId();
    if (!id) return std::nullopt;
    try {
        for (const auto &a : accounts())
            if (a.hashId == *id) return a;
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> AccountManager::accessToken(QString hashId) const {
    co_return co_await storage().read(accessKey(hashId));
}

QCoro::Task<std::optional<QString>> AccountManager::refreshToken(QString hashId) const {
    co_return co_await storage().read(refreshKey(hashId));
}

QCoro::Task<void> AccountManager::saveTokens(QString hashId, QString accessToken, QString refreshToken) {
    co_await storage().write(accessKey(hashId), accessToken);
    co_await storage().write(refreshKey(hashId), refreshToken);
}

QCoro::Task<void> AccountManager::switchTo(QString hashId) {
    co_await init();
    m_box->put(activeAccountKey, hashId);
}

QCoro::Task<void> AccountManager::updateDisplayName(QString hashId, QString displayName) {
    co_await init();
    QList<LocalAccount> list = accounts();
    for (auto &account : list) {
        if (account.hashId != hashId) continue;
        account.displayName = displayName.trimmed();
        OrderedJson out = OrderedJson::array();
        for (const auto &a : list) out.append(a.toJson());
        m_box->put(accountsKey, QString::fromUtf8(out.toJson()));
        co_return;
    }
}

QCoro::Task<void> AccountManager::signOut(QString hashId) {
    co_await init();
    co_await LocalDataWipe::wipeAccount(hashId);
    co_await storage().remove(accessKey(hashId));
    co_await storage().remove(refreshKey(hashId));
    QList<LocalAccount> list = accounts();
    for (auto &account : list) {
        if (account.hashId != hashId) continue;
        account = account.copyWith(std::nullopt, false);
        OrderedJson out = OrderedJson::array();
        for (const auto &a : list) out.append(a.toJson());
        m_box->put(accountsKey, QString::fromUtf8(out.toJson()));
        break;
    }
    if (activeAccountId() == hashId) m_box->remove(activeAccountKey);
}

QCoro::Task<void> AccountManager::clearAllData() {
    co_await init();
    QStringList ids;
    for (const auto &a : accounts()) ids.append(a.hashId);
    for (const auto &id : ids) {
        co_await storage().remove(accessKey(id));
        co_await storage().remove(refreshKey(id));
    }
    co_await LocalDataWipe::wipeAllAccounts(ids);
    m_box->clear();
}
