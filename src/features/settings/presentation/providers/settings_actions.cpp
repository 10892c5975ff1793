/*
 * Carries out the account and security actions of the settings, and builds the longer texts they
 * show. Most actions take the container as a plain pointer, keep it in a QPointer across waits and
 * return an Outcome with a message or a route for the caller to act on. Actions that leave or
 * empty an account ask AccountHold again after their waits, since a restore may have begun
 * meanwhile. Name saving and account deletion are bound to the account active at their start
 * through AccountWork, and refresh providers according to whether it is still the active one.
 */
#include "features/settings/presentation/providers/settings_actions.h"

#include "core/account/account_database.h"
#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/account_scope.h"
#include "core/account/account_switch.h"
#include "core/account/account_work.h"
#include "core/account/local_data_wipe.h"
#include "core/account/unsent_work_guard.h"
#include "core/auth/registration_session.h"
#include "core/auth/session_checker.h"
#include "core/database/app_database.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/exceptions/app_exceptions.h"
#include "core/import/user_dossier_importer.h"
#include "core/profile/account_identity.h"
#include "core/profile/display_name_providers.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"
#include "core/security/app_lock_provider.h"
#include "core/security/app_lock_service.h"
#include "core/storage/app_secret_storage.h"
#include "core/sync/sync_coordinator.h"
#include "core/utils/number_format.h"
#include "core/validation/app_text_limits.h"
#include "features/chat/data/chat_secrets.h"
#include "features/seller/presentation/providers/seller_dashboard_provider.h"
#include "features/settings/presentation/settings_texts.h"

#include <QPointer>
#include <QStringDecoder>

QString SettingsTexts::imported(int transactions, int installments) {
    return QStringLiteral("وارد شد: ") + toPersianNumeral(QString::number(transactions)) + QStringLiteral(" تراکنش، ") +
           toPersianNumeral(QString::number(installments)) + QStringLiteral(" قسط");
}

// Builds the place from the inside out, then adds the reason. Position 4 with local id 17 and
// installment position 2 reads as installment 2 of row 4, transaction 17.
QString SettingsTexts::skippedRecord(const UserDossierSkip &skip) {
    using Reason = UserDossierSkip::Reason;
    QString reason;
    switch (skip.reason) {
    case Reason::notAnObject: reason = skippedNotARecord; break;
    case Reason::noLocalId: reason = skippedNoLocalId; break;
    case Reason::noCounterparty: reason = skippedNoCounterparty; break;
    case Reason::installmentNotAnObject: reason = skippedInstallmentNotARecord; break;
    case Reason::installmentNoNumber: reason = skippedInstallmentNoNumber; break;
    }
    QString where = QStringLiteral("ردیف ") + toPersianNumeral(QString::number(skip.position));
    // An id of 0 or less means the record had no usable one, so the row number alone has to
    // identify it.
    if (skip.localId > 0) where += QStringLiteral("، تراکنش ") + toPersianNumeral(QString::number(skip.localId));
    if (skip.installmentPosition > 0)
        where = QStringLiteral("قسط ") + toPersianNumeral(QString::number(skip.installmentPosition)) +
                QStringLiteral(" از ") + where;
    return where + QStringLiteral(" وارد نشد: ") + reason;
}

// The first line holds the counts, and each skipped record adds one line in the order of the
// result. Without skips the report is that single line.
QString SettingsTexts::importReport(const UserDossierImportResult &result) {
    QStringList lines{imported(result.transactions, result.installments)};
    for (const UserDossierSkip &skip : result.skipped) lines.append(skippedRecord(skip));
    return lines.join(QLatin1Char('\n'));
}

// Up to 120 the wait is given in seconds, above that in minutes rounded up: 120 stays 120 seconds,
// while 121 gives (121 + 59) / 60 = 3 minutes. Rounding down would send the user back too early.
QString SettingsTexts::pinWait(qint64 seconds) {
    const QString amount = seconds <= 120
                               ? toPersianNumeral(QString::number(seconds)) + QStringLiteral(" ثانیه")
                               : toPersianNumeral(QString::number((seconds + 59) / 60)) + QStringLiteral(" دقیقه");
    return QStringLiteral("تلاش‌های نادرست زیاد بود. ") + amount +
           QStringLiteral(" دیگر دوباره تلاش کنید.");
}

namespace SettingsActions {

namespace {

const QString kBiometricSetting = AppLockService::biometricEnabledKey;
const QString kLogin = QStringLiteral("/login");

// The database of the active account as the registry gives it.
AppDatabase *activeDatabase(ProviderContainer *container) {
    return container ? container->read(appDatabaseProvider) : nullptr;
}

} // namespace

// The text the name field starts with. A placeholder name gives an empty draft, so the user does
// not have to delete it first.
QCoro::Task<QString> displayNameDraft(ProviderContainer *container) {
    if (!container) co_return QString();
    QString current;
    try {
        current = co_await currentDisplayNameProvider.future(*container);
    } catch (...) {
        // A name that cannot be loaded only leaves the field empty; it is not an error for the
        // user.
        current.clear();
    }
    if (isPlaceholderDisplayName(current)) co_return QString();
    co_return current;
}

QCoro::Task<Outcome> saveDisplayName(ProviderContainer *container, QString text) {
    const QString name = AppTextLimits::clampName(text);
    // The test follows the clamping, so it is the name as it would be sent that must not be empty.
    if (name.isEmpty() || !container) co_return Outcome{};
    QPointer<ProviderContainer> guard(container);
    try {
        // The name is the account's that asked: the server's answer is stored under it,
        // whichever account is active by then.
        const AccountWork work = co_await AccountWork::begin();
        if (!guard) co_return Outcome{};
        std::shared_ptr<UserProfileApi> api = guard->read(userProfileApiProvider)->boundTo(work);
        // The server comes first: if it refuses, the exception skips the local writes and the old
        // name stays on the device.
        co_await api->updateDisplayName(name);
        if (!work.account().isEmpty()) {
            co_await AccountManager::instance().updateDisplayName(work.account(), name);
            // Writes to the database of the account that asked, not to activeDatabase, which may
            // belong to another account after the waits.
            co_await persistUserDisplayName(&AccountDatabase::forAccount(work.account()), name);
        } else if (guard) {
            co_await persistUserDisplayName(activeDatabase(guard), name);
        }
        // After a switch the name is stored but no message is given, and the providers, which now
        // show another account, are left alone.
        if (!guard || !work.isCurrent()) co_return Outcome{};
        guard->invalidate(currentDisplayNameProvider);
        guard->invalidate(myProfileProvider);
    } catch (...) {
        co_return Outcome{SettingsTexts::nameFailed, {}, {}};
    }
    co_return Outcome{SettingsTexts::nameSaved, {}, {}};
}

QCoro::Task<Outcome> deleteAccount(ProviderContainer *container) {
    if (!container) co_return Outcome{};
    QPointer<ProviderContainer> guard(container);
    // The deletion belongs to the account active when it is asked for: its request carries
    // that account, and the server's answer wipes that account, whichever is active by then.
    const AccountWork work = co_await AccountWork::begin();
    if (!guard) co_return Outcome{};
    try {
        std::shared_ptr<UserProfileApi> api = guard->read(userProfileApiProvider)->boundTo(work);
        co_await api->hardDeleteMyAccount();
    } catch (...) {
        // Nothing local has been touched yet, so after a failed request the account can still be
        // used and the deletion tried again.
        co_return Outcome{SettingsTexts::deleteFailed, {}, {}};
    }
    // From here on the server has deleted the account, so the local clearing goes on even if the
    // container is gone; only the provider refresh below needs it.
    AccountManager &manager = AccountManager::instance();
    co_await manager.init();
    // Read before anything is cleared, so the answer does not depend on what the clearing does to
    // the active account.
    const bool stillActive = work.isCurrent();
    if (!work.account().isEmpty()) {
        // The chat keys and texts of a deleted account are of no further use on this device.
        co_await removeUserChatSecrets(work.account());
        co_await manager.clearData(work.account());
    } else if (stillActive) {
        QStringList hashes;
        // The hashes are copied first, because the loop below waits between removals and must not
        // walk the manager's own list meanwhile.
        for (const LocalAccount &a : manager.accounts()) hashes.append(a.hashId);
        for (const QString &hash : std::as_const(hashes)) co_await removeUserChatSecrets(hash);
        co_await manager.clearAllData();
    }
    if (guard) {
        if (stillActive) invalidateAccountScopedProviders(*guard);
        guard->invalidate(accountsListProvider);
    }
    // The account now active (another one, chosen meanwhile) stays where it is.
    if (!stillActive) co_return Outcome{};
    co_return Outcome{{}, kLogin, {}};
}

// Checks for a hold three times: at once, after the store has opened and after the user's answer.
// Each wait gives other work a chance to begin.
QCoro::Task<Outcome> signOut(ProviderContainer *container) {
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return Outcome{*refusal, {}, {}};
    QPointer<ProviderContainer> guard(container);
    AccountManager &manager = AccountManager::instance();
    co_await manager.init();
    // Work that holds the account may have begun while the store opened.
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return Outcome{*refusal, {}, {}};
    // Remembered before the question about unsent work, so that the answer is applied only to the
    // account it was asked about.
    const std::optional<QString> checked = manager.activeAccountId();
    QCoro::Task<bool> asking = UnsentWorkGuard::instance().mayLeave(guard.data(), AccountLeaving::signOut);
    const bool mayLeave = co_await std::move(asking);
    // Kept: the user stays signed in with everything as it was.
    if (!mayLeave) co_return Outcome{};
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return Outcome{*refusal, {}, {}};
    // Another account became active during the check: it was not this sign-out's to end.
    if (manager.activeAccountId() != checked) co_return Outcome{};
    const std::optional<LocalAccount> active = manager.activeAccount();
    // Without an active account there is nothing to sign out in the store, but the session state
    // is still reset and the login route returned.
    if (active) co_await manager.signOut(active->hashId);
    SessionChecker::reset();
    if (guard) {
        invalidateAccountScopedProviders(*guard);
        guard->invalidate(accountsListProvider);
        appLockProvider.notifier(*guard)->clearOnLogout();
    }
    co_return Outcome{{}, kLogin, {}};
}

QCoro::Task<Outcome> clearLocalData(ProviderContainer *container) {
    // A restore writes into this database and then sends what it wrote: not while it runs.
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return Outcome{*refusal, {}, {}};
    QPointer<ProviderContainer> guard(container);
    AppDatabase *database = activeDatabase(container);
    if (!database) co_return Outcome{};
    // Lets the test after the waits tell whether this database object still exists; the plain
    // pointer could not.
    QPointer<AppDatabase> checked(database);
    QCoro::Task<bool> asking = UnsentWorkGuard::instance().mayLeave(guard.data(), AccountLeaving::clearData);
    const bool mayClear = co_await std::move(asking);
    if (!mayClear || !guard) co_return Outcome{};
    // The waits above may have seen a restore begin, or another account become the active one.
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return Outcome{*refusal, {}, {}};
    // The user agreed to clear this one database, so if it is gone or no longer the active one,
    // nothing is wiped.
    if (!checked || activeDatabase(guard) != checked) co_return Outcome{};
    // An account's database is emptied through the one road that tells the guard.
    const std::optional<QString> account = AccountManager::instance().activeAccountId();
    // Takes the account road only when the database really is that account's own. Without an
    // account, or with a different database, the wipe goes directly to the database that was
    // checked.
    if (account && !account->isEmpty() && &AccountDatabase::forAccount(*account) == database)
        co_await LocalDataWipe::wipeAccount(*account);
    else
        co_await database->wipeAllLocalUserData();
    if (!guard) co_return Outcome{};
    invalidateAccountScopedProviders(*guard);
    guard->invalidate(sellerDashboardProvider);
    co_return Outcome{SettingsTexts::cleared, {}, {}};
}

QCoro::Task<Outcome> switchToAccount(ProviderContainer *container, LocalAccount account) {
    if (!container) co_return Outcome{};
    QPointer<ProviderContainer> guard(container);
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return Outcome{*refusal, {}, {}};
    QCoro::Task<AccountSwitchResult> activation = switchLocalAccount(*container, account);
    const AccountSwitchResult result = co_await std::move(activation);
    // A switch that stayed has two causes, told apart by asking for the hold again: a refusal
    // gives its reason, and no refusal means the user chose to stay, which needs no message.
    if (result == AccountSwitchResult::stayed) {
        // Held (the reason is shown), or the user kept the account's unsent work.
        if (const std::optional<QString> refusal = AccountHold::refusal()) co_return Outcome{*refusal, {}, {}};
        co_return Outcome{};
    }
    // The server's answer did not come: the user stays, signed in, and reads why.
    if (result == AccountSwitchResult::offline) co_return Outcome{ErrorTexts::connection(), {}, {}};
    // Here, as in startSecondAccount, the route goes in the third field of Outcome, while a
    // completed switch below uses the second.
    if (result == AccountSwitchResult::noSession) co_return Outcome{{}, {}, kLogin};
    if (!guard) co_return Outcome{};
    guard->invalidate(currentDisplayNameProvider);
    guard->invalidate(currentRoleLabelProvider);
    // The home route is returned only after this sync has ended; its result is not looked at, so a
    // failed sync does not undo the switch.
    co_await runConnectivitySync(guard.data());
    // The match is exact: any role other than "seller", an empty one included, leads to the
    // buyer's home.
    const bool seller = account.role == QLatin1String("seller");
    co_return Outcome{{}, seller ? QStringLiteral("/seller/home") : QStringLiteral("/buyer/home"), {}};
}

QCoro::Task<Outcome> startSecondAccount(QString role) {
    if (const std::optional<QString> refusal = AccountHold::refusal()) co_return Outcome{*refusal, {}, {}};
    // The role is stored before the signup route is returned, so it is already in place when that
    // page opens.
    co_await RegistrationSession::setSecondAccountRole(kAppSecureStorage(), role);
    co_return Outcome{{}, {}, QStringLiteral("/signup?secondAccount=1")};
}

QCoro::Task<bool> readBiometricEnabled(ProviderContainer *container) {
    if (!container) co_return false;
    std::shared_ptr<AppLockService> lock = container->read(appLockServiceProvider);
    AppDatabase *database = activeDatabase(container);
    std::optional<QString> legacy;
    // The setting kept in the database is handed to the lock service as the legacy value, and the
    // service gives the final answer. Without a database it gets none.
    if (database) legacy = co_await database->userSettingsDao().get(kBiometricSetting);
    const bool enabled = co_await lock->readBiometricEnabledLegacy(legacy);
    co_return enabled;
}

QCoro::Task<BiometricChange> setBiometricEnabled(ProviderContainer *container, bool on) {
    if (!container) co_return BiometricChange{};
    QPointer<ProviderContainer> guard(container);
    std::shared_ptr<AppLockService> lock = container->read(appLockServiceProvider);
    AppDatabase *database = activeDatabase(container);
    // Turning it on needs a PIN, a capable device and a passed biometric check, in that order, so
    // the system prompt appears only when the rest is in place. Turning it off skips all three.
    if (on) {
        const bool hasPin = co_await lock->hasPin();
        if (!hasPin) co_return BiometricChange{false, SettingsTexts::biometricNeedsPin};
        const bool capable = co_await lock->isDeviceBiometricCapable();
        if (!capable) co_return BiometricChange{false, SettingsTexts::biometricUnavailable};
        const bool passed = co_await lock->authenticateWithBiometric(SettingsTexts::biometricReason);
        // Marked before the result is looked at, so a failed or dismissed prompt counts as an
        // interaction too.
        if (guard) appLockProvider.notifier(*guard)->markBiometricInteraction();
        // No message here: the user has just seen the prompt fail or closed it, and the setting
        // stays as it was.
        if (!passed) co_return BiometricChange{false, {}};
    }
    co_await lock->setBiometricEnabled(on);
    // The database copy follows the lock service's value, so the legacy value passed by
    // readBiometricEnabled agrees with the last choice.
    if (database)
        co_await database->userSettingsDao().set(kBiometricSetting,
                                                 on ? QStringLiteral("true") : QStringLiteral("false"));
    co_return BiometricChange{on, {}};
}

// Looks at the end of the name only, in any letter case: "Backup.JSON" passes, "backup.json.txt"
// does not. The content is judged later by importDossier.
bool isDossierFileName(const QString &fileName) {
    const QString lower = fileName.toLower();
    return lower.endsWith(QLatin1String(".json")) || lower.endsWith(QLatin1String(".tessaro"));
}

QCoro::Task<QString> importDossier(ProviderContainer *container, QByteArray content) {
    const std::optional<QString> hash = container ? container->read(activeAccountHashProvider) : std::nullopt;
    if (!hash || hash->isEmpty()) co_return SettingsTexts::signInFirst;
    try {
        // Stateless makes a sequence cut off at the end of the content an error; otherwise the
        // decoder would hold it back for a next call that never comes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() does its work only when converted to a QString, so the type must be spelled out
        // here: with auto, hasError() below would be asked before any byte was decoded.
        const QString text = decoder.decode(content);
        if (decoder.hasError()) throw FormatError(QStringLiteral("malformed UTF-8"));
        UserDossierImporter importer(activeDatabase(container));
        const UserDossierImportResult result = co_await importer.importJson(text, *hash);
        co_return SettingsTexts::importReport(result);
    } catch (const std::exception &e) {
        co_return userFacingErrorMessage(e);
    } catch (...) {
        co_return userFacingErrorMessage();
    }
}

} // namespace SettingsActions
