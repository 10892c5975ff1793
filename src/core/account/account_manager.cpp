/*
 * Keeps the account list and the active id in one key-value box, and each account's tokens in
 * secure storage. A change of the list decodes the stored JSON, edits the copy and writes it back
 * without a wait in between, so another coroutine on the same thread cannot slip a change in that
 * this write would undo. A sign-in saves the entry first and then goes through switchTo, which
 * stores the id and signals it. Signing out or removing one account runs the other way: the id is
 * forgotten and signalled before the database and the tokens go.
 */
#include "core/account/account_manager.h"

#include "core/account/account_events.h"

#include "core/account/local_data_wipe.h"

#include "core/async/clock.h"
#include "core/auth/jwt_claims.h"
#include "core/crash/crash_reporter.h"
#include "core/exceptions/app_exceptions.h"
#include "core/profile/display_name_rules.h"
#include "core/storage/key_value_store.h"
#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace {

// Empty text, as when nothing has been stored yet, gives an empty list. Damaged text throws
// instead of passing for an empty list, because the next save would then write that short list
// over the stored entries.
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

// Appends a fresh sign-in, or puts it in the place of the first entry of its hash after
// `keep` has taken over what the stored entry keeps.
void putSignedIn(QList<LocalAccount> &list, LocalAccount fresh,
                 const std::function<void(LocalAccount &fresh, const LocalAccount &stored)> &keep) {
    for (auto &stored : list) {
        if (stored.hashId != fresh.hashId) continue;
        // Runs before the assignment below, which overwrites the stored values that it reads.
        keep(fresh, stored);
        stored = fresh;
        return;
    }
    list.append(fresh);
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
    // A box without the key reads as empty text and so as an empty list.
    return decodeAccounts(m_box->get(accountsKey).value_or(QString()));
}

std::optional<QString> AccountManager::activeAccountId() const {
    if (!m_box || !m_box->isOpen()) return std::nullopt;
    return m_box->get(activeAccountKey);
}

// Joins the stored id with the list. switchTo does not check that an id is listed, so this can be
// none while activeAccountId() still gives an id.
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

// Uses the box without checking it, so callers await init() first.
void AccountManager::saveAccounts(const QList<LocalAccount> &list) {
    OrderedJson out = OrderedJson::array();
    for (const auto &a : list) out.append(a.toJson());
    m_box->put(accountsKey, QString::fromUtf8(out.toJson()));
}

void AccountManager::forgetActiveIf(const QString &hashId) {
    // An unset id compares unequal to any hash, so signing out an account that is not active
    // neither removes the id nor signals. The removal comes before the signal because listeners
    // read the id back from the box.
    if (m_box->get(activeAccountKey) != hashId) return;
    m_box->remove(activeAccountKey);
    Q_EMIT AccountEvents::instance().activeAccountChanged();
}

QCoro::Task<void> AccountManager::addAccount(QString displayName, QString hashId, QString phoneLast4, QString role) {
    co_await init();
    QList<LocalAccount> list = accounts();
    // The braces fill the entry by position: hash id, role, name, phone digits, signed in, last
    // sign-in. This differs from the order of this method's parameters, and as the texts share one
    // type, a swapped pair would still compile.
    putSignedIn(list, {hashId, role, displayName, phoneLast4, true, Clock::instance().now()},
                [](LocalAccount &fresh, const LocalAccount &stored) {
                    fresh.displayName = pickDisplayName(fresh.displayName, stored.displayName);
                });
    saveAccounts(list);
    // Comes after the save, so that a listener woken by the signal already finds the entry in the
    // list.
    co_await switchTo(hashId);
}

// The id is in the box before the signal goes out, since followActiveAccount compares the stored
// id with the last one it saw. The signal is sent even when the id is unchanged; telling a real
// change apart is left to the listener.
QCoro::Task<void> AccountManager::switchTo(QString hashId) {
    co_await init();
    m_box->put(activeAccountKey, hashId);
    if (CrashReporter *reporter = CrashReporter::instance()) reporter->setUserHash(hashId);
    Q_EMIT AccountEvents::instance().activeAccountChanged();
}

QCoro::Task<void> AccountManager::markLoggedIn(QString hashId) {
    co_await init();
    QList<LocalAccount> list = accounts();
    for (auto &account : list) {
        if (account.hashId != hashId) continue;
        account = account.copyWith(std::nullopt, true, Clock::instance().now());
        saveAccounts(list);
        // switchLocalAccount has already made the account active when it calls this method, so the
        // signal then goes out a second time with the same id, and followActiveAccount ignores it.
        co_await switchTo(hashId);
        co_return;
    }
}

QCoro::Task<void> AccountManager::touchLastLogin(QString hashId) {
    co_await init();
    QList<LocalAccount> list = accounts();
    for (auto &account : list) {
        if (account.hashId != hashId) continue;
        // The second argument is the signed-in flag, true in markLoggedIn and false in signOut;
        // here none is given, as only the time is to change.
        account = account.copyWith(std::nullopt, std::nullopt, Clock::instance().now());
        saveAccounts(list);
        co_return;
    }
}

// Sends no signal, since the active id stays the same. A caller that wants the new name shown
// invalidates accountsListProvider itself, as provisionLinkedAccountTokens does.
QCoro::Task<void> AccountManager::updateDisplayName(QString hashId, QString displayName) {
    co_await init();
    QList<LocalAccount> list = accounts();
    for (auto &account : list) {
        if (account.hashId != hashId) continue;
        account.displayName = displayName.trimmed();
        saveAccounts(list);
        co_return;
    }
}

QCoro::Task<void> AccountManager::storeLinkedSession(QString accessToken, QString displayName, QString hashId,
                                                     QString refreshToken, QString role, QString phoneLast4) {
    // The tokens go first: if writing them throws, the list is untouched and no entry claims a
    // session whose tokens were not stored.
    co_await saveTokens(hashId, accessToken, refreshToken);
    co_await init();
    QList<LocalAccount> list = accounts();
    putSignedIn(list, {hashId, role, displayName, phoneLast4, true, Clock::instance().now()},
                [](LocalAccount &fresh, const LocalAccount &stored) {
                    // Emptiness of the texts as given, untrimmed.
                    if (fresh.displayName.isEmpty()) fresh.displayName = stored.displayName;
                    // provisionOne passes no phone digits, so a listed account with "1234" keeps
                    // them.
                    if (fresh.phoneLast4.isEmpty()) fresh.phoneLast4 = stored.phoneLast4;
                });
    saveAccounts(list);
}

// Signing out one account must not delete a single-session token that belongs to another, so the
// key is removed only on a match by value or by the token's subject.
QCoro::Task<void> AccountManager::removeSingleSessionCopy(QString key, QString hashId, QStringList accountTokens) {
    const auto stored = co_await storage().read(key);
    if (!stored || stored->isEmpty()) co_return;
    // The account's own token, or one issued to it (an older copy left behind by a refresh
    // that only renewed the account's keys).
    const auto subject = JwtClaims::subjectFromAccessToken(*stored);
    // Looser than the exact match used for the list: a subject " AB12 " fits the hash "ab12". A
    // blank hash is ruled out first, as it would otherwise match a token with a blank subject.
    const bool issuedToAccount = !hashId.trimmed().isEmpty() && subject &&
                                 subject->trimmed().compare(hashId.trimmed(), Qt::CaseInsensitive) == 0;
    if (accountTokens.contains(*stored) || issuedToAccount) co_await storage().remove(key);
}

QCoro::Task<void> AccountManager::signOut(QString hashId) {
    co_await init();
    // The account stops being the active one before anything of it is removed: work that
    // writes its data stops at its next step instead of writing into an emptied database
    // while the key store is waited for.
    QList<LocalAccount> list = accounts();
    for (auto &account : list) {
        if (account.hashId != hashId) continue;
        account = account.copyWith(std::nullopt, false);
        // Saved before the signal from forgetActiveIf, so a list read in answer to it already
        // shows the account as signed out.
        saveAccounts(list);
        break;
    }
    forgetActiveIf(hashId);
    co_await LocalDataWipe::wipeAccount(hashId);
    QStringList tokens;
    // Both tokens are read before their keys are removed, because removeSingleSessionCopy needs
    // their values for its comparison.
    const auto access = co_await accessToken(hashId);
    const auto refresh = co_await refreshToken(hashId);
    if (access && !access->isEmpty()) tokens.append(*access);
    if (refresh && !refresh->isEmpty()) tokens.append(*refresh);
    co_await storage().remove(accessKey(hashId));
    co_await storage().remove(refreshKey(hashId));
    // Each single-session key is checked against both tokens and the subject, independently of the
    // other key.
    co_await removeSingleSessionCopy(singleSessionAccessKey, hashId, tokens);
    co_await removeSingleSessionCopy(singleSessionRefreshKey, hashId, tokens);
}

QCoro::Task<void> AccountManager::clearData(QString hashId) {
    co_await init();
    // As for a sign-out: no longer active first, then emptied. The account leaves the list
    // after its database, which is emptied under its name (a loss noted on the way names it).
    forgetActiveIf(hashId);
    co_await LocalDataWipe::wipeAccount(hashId);
    // Read only after the wipe has been waited for, so changes made to the list during that wait
    // are kept when it is written back.
    QList<LocalAccount> list = accounts();
    list.removeIf([&](const LocalAccount &a) { return a.hashId == hashId; });
    saveAccounts(list);
    co_await storage().remove(accessKey(hashId));
    co_await storage().remove(refreshKey(hashId));
}

QCoro::Task<void> AccountManager::clearAllData() {
    co_await init();
    // The account the user was working in first, the others after it as listed.
    QStringList ids;
    // The active id is taken on its own because it need not be listed. With "b" active and a, b, c
    // listed the order is b, a, c; the contains check also drops repeated hashes.
    if (const std::optional<QString> active = activeAccountId(); active && !active->isEmpty()) ids.append(*active);
    for (const auto &a : accounts())
        if (!ids.contains(a.hashId)) ids.append(a.hashId);
    for (const auto &id : ids) {
        co_await storage().remove(accessKey(id));
        co_await storage().remove(refreshKey(id));
    }
    co_await LocalDataWipe::wipeAllAccounts(ids);
    // Cleared only now because the ids that name the token keys and databases come from this box.
    // The signal follows, so listeners then read no active id.
    m_box->clear();
    Q_EMIT AccountEvents::instance().activeAccountChanged();
}
