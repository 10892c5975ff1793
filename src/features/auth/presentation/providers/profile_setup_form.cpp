/*
 * Drives the last step of a sign-up: it holds the typed national id and birth date, has the server
 * check them, then registers the account and fills its local database. User actions are short
 * methods that test the state and start detached coroutines. Those carry a guarded pointer and the
 * generation they began in, and test both after waiting, before they touch the form. An inquiry
 * must pass before a save, because the save takes the person from its result. The pending
 * registration in secret storage links the steps: its token goes with the checks and the
 * registration, and without it the flow returns to the code page.
 */
#include "features/auth/presentation/providers/profile_setup_form.h"

#include "core/account/account_database.h"
#include "core/account/account_hold.h"
#include "core/account/account_manager.h"
#include "core/account/account_providers.h"
#include "core/account/local_data_wipe.h"
#include "core/account/unsent_work_guard.h"
#include "core/async/detached.h"
#include "core/auth/app_launch.h"
#include "core/auth/auth_api.h"
#include "core/auth/auth_session.h"
#include "core/auth/registration_session.h"
#include "core/crypto/account_data_cipher.h"
#include "core/database/app_database.h"
#include "core/database/user_settings_dao.h"
#include "core/errors/error_messages.h"
#include "core/errors/user_text_attempt.h"
#include "core/export/contact_export_sealer.h"
#include "core/network/network_error.h"
#include "core/profile/account_identity.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/relations/user_profile_api.h"
#include "core/relations/user_profile_providers.h"
#include "core/storage/app_secret_storage.h"
#include "core/sync/sync_coordinator.h"
#include "core/utils/birth_date.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/persian_digits.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/providers/auth_providers.h"

#include <QJsonObject>
#include <QUrl>

namespace {

// Goes into the new account's own settings database, while the key below is written to the secret
// storage shared by the device.
const QString kUserAvatarSetting = QStringLiteral("user.avatar_b64");
const QString kNidCompleteKey = QStringLiteral("nid_complete");

// The "error" member of a failed answer whose body is a JSON object.
std::optional<QString> serverErrorOf(const NetworkError &error) {
    // A missing or null member counts as no server error. Other types pass through QVariant, so
    // the number 5 reads "5".
    const QJsonValue data = error.responseData();
    if (!data.isObject()) return std::nullopt;
    const QJsonValue member = data.toObject().value(QStringLiteral("error"));
    if (member.isUndefined() || member.isNull()) return std::nullopt;
    return member.toVariant().toString();
}

// Whether the server said the pending registration has expired.
bool registrationExpired(const std::exception_ptr &error) {
    // An exception_ptr can only be inspected by throwing it again. A null pointer, or an exception
    // other than NetworkError, ends in the false below.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const NetworkError &network) {
        const std::optional<QString> server = serverErrorOf(network);
        // A substring test: the marker may stand anywhere in the server's text.
        return server && server->contains(AuthTexts::registrationExpiredMarker);
    } catch (...) {
    }
    return false;
}

QCoro::Task<IdentityInquiryResult> inquirePerson(QPointer<ProviderContainer> container, QString birthDate,
                                                 QString nationalId, QString token) {
    // The shared_ptr lives in the coroutine frame and keeps the API object alive until the answer
    // is in. The container is used only here, before the first suspension, so it must exist when
    // the call is made.
    std::shared_ptr<IdentityApi> api = container->read(identityApiProvider);
    co_return co_await api->inquireForSignup(birthDate, nationalId, token);
}

QCoro::Task<ShahkarResult> matchNumber(QPointer<ProviderContainer> container, QString nationalId, QString token) {
    std::shared_ptr<IdentityApi> api = container->read(identityApiProvider);
    co_return co_await api->verifyShahkarForSignup(nationalId, token);
}

} // namespace

QString codePageTarget(const QString &phone) {
    // Percent encoding keeps the query intact: a leading "+98" becomes "%2B98", where a bare plus
    // could be read as a space.
    return phone.isEmpty() ? QStringLiteral("/login")
                           : QStringLiteral("/otp?phone=") + QString::fromLatin1(QUrl::toPercentEncoding(phone));
}

QString ProfileSetupFormState::nationalIdValue() const { return normalisePersianDigits(nationalId.trimmed()); }

QString ProfileSetupFormState::birthDateValue() const { return normalisePersianDigits(birthDate.trimmed()); }

bool ProfileSetupFormState::nationalIdAccepted() const { return validateNationalId(nationalIdValue()); }

ProfileSetupFormNotifier::ProfileSetupFormNotifier(ProviderContainer *container, QObject *parent)
    : FormNotifier(ProfileSetupFormState{}, parent), m_container(container) {}

// A network failure without a server "error" text maps the empty string, which yields the same
// general message the check flows pass as their fallback. Other exceptions are mapped by their
// what() text.
QString ProfileSetupFormNotifier::checkErrorMessage(const std::exception &error) {
    if (const auto *network = dynamic_cast<const NetworkError *>(&error))
        return mapApiError(serverErrorOf(*network).value_or(QString()));
    return mapApiError(QString::fromUtf8(error.what()));
}

// Differs from checkErrorMessage in one case: a network failure without a server "error" text is
// mapped from its own message instead of the empty string.
QString ProfileSetupFormNotifier::submitErrorMessage(const std::exception &error) {
    if (const auto *network = dynamic_cast<const NetworkError *>(&error))
        return mapApiError(serverErrorOf(*network).value_or(network->message()));
    return mapApiError(QString::fromUtf8(error.what()));
}

void ProfileSetupFormNotifier::start(const QString &role) {
    // The new number makes coroutines of an earlier form fail their current() test, so their late
    // answers can't reach the fresh state. That state also starts with no lost checks.
    const int generation = ++m_generation;
    ProfileSetupFormState fresh;
    fresh.role = role;
    setState(std::move(fresh));
    runDetached(sessionFlow(QPointer<ProfileSetupFormNotifier>(this), generation), QStringLiteral("profile session"));
}

// Nothing is cancelled here. A registration already running goes on to store its account and skips
// only the steps meant for the page.
void ProfileSetupFormNotifier::dispose() { ++m_generation; }

QCoro::Task<void> ProfileSetupFormNotifier::sessionFlow(QPointer<ProfileSetupFormNotifier> self, int generation) {
    const AppSecretStorage storage = kAppSecureStorage();
    const bool valid = co_await RegistrationSession::hasValidPendingToken(storage);
    const std::optional<QString> phone = co_await RegistrationSession::pendingPhone(storage);
    // Both reads finish before this single test and update, so the expiry and the phone appear in
    // the form together.
    if (!self || !self->current(generation)) co_return;
    self->update([&](ProfileSetupFormState &s) {
        s.sessionExpired = !valid;
        s.pendingPhone = phone;
    });
}

// A snapshot in normalised form. Flows compare it with a fresh one after waiting: retyping the
// same number in Persian digits still counts as the same question, a changed digit does not.
ProfileSetupFormNotifier::Asked ProfileSetupFormNotifier::asked() const {
    return {state().nationalIdValue(), state().birthDateValue()};
}

bool ProfileSetupFormNotifier::noteLostCheck(bool person, const QStringList &asked, const std::exception_ptr &error) {
    // Works on a copy, so the form changes through update() and only when note() takes the error
    // for a lost answer. Persons and matches are kept in separate lists because their questions
    // have different keys.
    LostIdentityChecks lost = state().lostChecks;
    if (!LostIdentityChecks::note(person ? lost.persons : lost.matches, asked, error)) return false;
    update([&lost](ProfileSetupFormState &s) { s.lostChecks = lost; });
    return true;
}

void ProfileSetupFormNotifier::setNationalId(const QString &text) {
    update([&](ProfileSetupFormState &s) {
        s.nationalId = text;
        s.nationalIdError.clear();
        // Both halves depend on the national id, so an edit voids both, and saving stays blocked
        // until a new inquiry passes. The checking flag is left alone: an inquiry in flight still
        // holds back another.
        s.checks = IdentityChecks{};
    });
}

void ProfileSetupFormNotifier::setBirthDate(const QString &text) {
    update([&](ProfileSetupFormState &s) {
        s.birthDate = text;
        s.birthDateError.clear();
        // The match does not use the birth date, yet its result goes too, as an inquiry asks for
        // both halves afresh.
        s.checks = IdentityChecks{};
    });
}

bool ProfileSetupFormNotifier::validate() {
    // Both fields are judged in one pass, so two errors can show at once. Emptiness is tested
    // first, which gives an empty field the "required" text rather than the format one.
    update([](ProfileSetupFormState &s) {
        const QString nationalId = s.nationalIdValue();
        const QString birthDate = s.birthDateValue();
        if (nationalId.isEmpty())
            s.nationalIdError = AuthTexts::fieldRequired;
        else if (!validateNationalId(nationalId))
            s.nationalIdError = AuthTexts::nationalIdInvalid;
        else
            s.nationalIdError.clear();
        if (birthDate.isEmpty())
            s.birthDateError = AuthTexts::fieldRequired;
        else if (!isBirthDateText(birthDate))
            s.birthDateError = AuthTexts::birthDateFormat;
        else
            s.birthDateError.clear();
    });
    return state().nationalIdError.isEmpty() && state().birthDateError.isEmpty();
}

void ProfileSetupFormNotifier::inquire() {
    // A save also blocks the inquiry, since starting one would clear the checks the save was based
    // on.
    if (state().checking || state().saving) return;
    if (!validate()) return;
    runDetached(inquiryFlow(QPointer<ProfileSetupFormNotifier>(this), m_generation), QStringLiteral("identity check"));
}

QCoro::Task<void> ProfileSetupFormNotifier::inquiryFlow(QPointer<ProfileSetupFormNotifier> self, int generation) {
    const AppSecretStorage storage = kAppSecureStorage();
    const std::optional<QString> stored = co_await storage.read(RegistrationSession::pendingTokenKey);
    // The checking flag is set only after this storage read, so two quick taps can both get past
    // inquire(). The second to resume finds the flag set and stops here.
    if (!self || !self->current(generation) || self->state().checking) co_return;
    const QString token = stored.value_or(QString());
    // An absent token and an empty one are treated alike.
    if (token.isEmpty()) {
        self->goToOtpAgain(true);
        co_return;
    }
    // One snapshot serves both calls, so the two halves answer for the same input.
    const Asked what = self->asked();
    // This reset must come before the two calls below. A QCoro task starts running when called,
    // and a half whose answer was lost earlier writes its failure at once; clearing afterwards
    // would erase it.
    self->update([](ProfileSetupFormState &s) {
        s.checking = true;
        s.checks = IdentityChecks{};
    });
    // Both calls are in flight together; each writes only its own half of the results.
    QCoro::Task<void> person = personFlow(self, generation, what, token);
    QCoro::Task<void> match = matchFlow(self, generation, what, token);
    // Waiting in turn does not make the calls sequential: answers taking 2 and 5 seconds are both
    // in after about 5. The checking flag stays set until the slower one is done.
    co_await std::move(person);
    co_await std::move(match);
    if (!self || !self->current(generation)) co_return;
    self->update([](ProfileSetupFormState &s) { s.checking = false; });
}

QCoro::Task<void> ProfileSetupFormNotifier::personFlow(QPointer<ProfileSetupFormNotifier> self, int generation,
                                                       Asked what, QString token) {
    // The key is the pair, so the same national id with another birth date is a new question and
    // may be sent.
    const QStringList personAsked{what.nationalId, what.birthDate};
    if (self->state().lostChecks.persons.contains(personAsked)) {
        self->update([](ProfileSetupFormState &s) { s.checks.failPerson(AuthTexts::checkOutcomeUnknown); });
        co_return;
    }
    QCoro::Task<IdentityInquiryResult> call = inquirePerson(self->m_container, what.birthDate, what.nationalId, token);
    const QString general = mapApiError(QString());
    // The outcome comes back as a value: a failure arrives in the error and failure members
    // instead of as an exception, so this half can't break off the other.
    UserAttempt<IdentityInquiryResult> found = co_await tryForUserText(std::move(call), checkErrorMessage, general);
    if (!self || !self->current(generation)) co_return;
    // Expiry concerns the registration, not the fields, so it is acted on even if they were edited
    // meanwhile. Only this half looks for it, so one inquiry leads to one notice and one
    // navigation.
    if (registrationExpired(found.error)) {
        self->goToOtpAgain(true);
        co_return;
    }
    // Recorded before the comparison below: if the field changed while waiting, the answer is
    // dropped but the lost question is still remembered under the values it was sent with.
    if (self->noteLostCheck(true, personAsked, found.error)) found.failure = AuthTexts::checkOutcomeUnknown;
    if (self->asked() != what) co_return;
    self->update([&](ProfileSetupFormState &s) { s.checks.answerPerson(std::move(found)); });
}

QCoro::Task<void> ProfileSetupFormNotifier::matchFlow(QPointer<ProfileSetupFormNotifier> self, int generation,
                                                      Asked what, QString token) {
    // The match asks about the number the pending registration holds: the national id tells it.
    const QStringList matchAsked{what.nationalId};
    // With the national id as the whole key, changing the birth date does not allow a lost match
    // to be sent again.
    if (self->state().lostChecks.matches.contains(matchAsked)) {
        self->update([](ProfileSetupFormState &s) { s.checks.failMatch(AuthTexts::checkOutcomeUnknown); });
        co_return;
    }
    QCoro::Task<ShahkarResult> call = matchNumber(self->m_container, what.nationalId, token);
    const QString general = mapApiError(QString());
    UserAttempt<ShahkarResult> result = co_await tryForUserText(std::move(call), checkErrorMessage, general);
    // As in personFlow, the loss is recorded before the test for edited fields. The next line
    // repeats the pointer and generation tests because this condition can fail for other reasons.
    if (self && self->current(generation) && self->noteLostCheck(false, matchAsked, result.error))
        result.failure = AuthTexts::checkOutcomeUnknown;
    if (!self || !self->current(generation) || self->asked() != what) co_return;
    self->update([&](ProfileSetupFormState &s) { s.checks.answerMatch(result); });
}

void ProfileSetupFormNotifier::submit() {
    const ProfileSetupFormState &s = state();
    // The explicit test of the person guards the dereferences that follow. The saving flag turns
    // away a second tap.
    if (s.saving || !s.canSave() || !s.checks.person) return;
    if (s.checks.person->fullName().trimmed().isEmpty()) return;
    // The new account becomes the active one: not while work holds the active account.
    if (const std::optional<QString> refusal = AccountHold::refusal()) {
        Q_EMIT notice(*refusal);
        return;
    }
    // Copied before update(), because s refers to the live state, and the coroutine needs values
    // that later edits can't change.
    const IdentityInquiryResult person = *s.checks.person;
    const QString role = s.role;
    // Set before the coroutine starts, so there is no gap for a second save. Each exit of
    // submitFlow with the page still there has to clear it again.
    update([](ProfileSetupFormState &next) { next.saving = true; });
    runDetached(submitFlow(QPointer<ProfileSetupFormNotifier>(this), m_generation, role, person, asked()),
                QStringLiteral("profile save"));
}

QCoro::Task<void> ProfileSetupFormNotifier::submitFlow(QPointer<ProfileSetupFormNotifier> self, int generation,
                                                       QString role, IdentityInquiryResult person, Asked what) {
    // Taken out of the notifier before the first wait, as the notifier may be gone afterwards
    // while the save still needs the container.
    QPointer<ProviderContainer> container = self->m_container;
    const AppSecretStorage storage = kAppSecureStorage();
    const std::optional<QString> storedToken = co_await storage.read(RegistrationSession::pendingTokenKey);
    const std::optional<QString> pendingPhone = co_await RegistrationSession::pendingPhone(storage);
    const QString token = storedToken.value_or(QString());
    if (token.isEmpty()) {
        if (!self || !self->current(generation)) co_return;
        self->goToOtpAgain(true);
        self->update([](ProfileSetupFormState &s) { s.saving = false; });
        co_return;
    }
    // The account registered here becomes the active one, and an ordinary sign-up even
    // empties every account's data: the unsent work it leaves behind is checked first (every
    // account's for an ordinary sign-up), while the registration can still be sent later.
    co_await AccountManager::instance().init();
    const std::optional<QString> leaving = AccountManager::instance().activeAccountId();
    const std::optional<QString> secondRole = co_await RegistrationSession::pendingSecondAccountRole(storage);
    const bool everyAccount = !secondRole || secondRole->isEmpty();
    // An ordinary sign-up asks even with no active account, since all accounts are emptied. A
    // second account asks only if an active one is being left; with none, the question is skipped.
    if ((leaving && !leaving->isEmpty()) || everyAccount) {
        const AccountLeaving road = everyAccount ? AccountLeaving::signOutAll : AccountLeaving::addAccount;
        QCoro::Task<bool> asking = UnsentWorkGuard::instance().mayLeave(container.data(), road);
        const bool mayLeave = co_await std::move(asking);
        // Asked again although submit() did so: waiting for the guard can take a while, and a hold
        // may have begun since. A hold is explained by a notice; a plain refusal from the guard
        // just ends the save.
        std::optional<QString> refusal = AccountHold::refusal();
        if (!mayLeave || refusal) {
            if (!self || !self->current(generation)) co_return;
            if (refusal) Q_EMIT self->notice(*refusal);
            self->update([](ProfileSetupFormState &s) { s.saving = false; });
            co_return;
        }
    }
    QCoro::Task<void> steps = registerAccount(self, generation, container, role, person, what, token, pendingPhone);
    const QString general = mapApiError(QString());
    // Exceptions from registerAccount come out here as user text. The expiry branch below looks
    // for its marker in that text, so submitErrorMessage has to keep the marker in what it
    // returns.
    const UserAttempt<void> done = co_await tryForUserText(std::move(steps), submitErrorMessage, general);
    if (!self || !self->current(generation)) co_return;
    if (done.ok()) {
        // Any role other than exactly "seller" opens the buyer's home.
        Q_EMIT self->navigate(role == QStringLiteral("seller") ? QStringLiteral("/seller/home")
                                                               : QStringLiteral("/buyer/home"));
    } else if (done.failure.contains(AuthTexts::registrationExpiredMarker)) {
        self->goToOtpAgain(true);
    } else {
        Q_EMIT self->notice(done.failure);
    }
    // A slot connected to the signals above may run inside the emit and delete the notifier, hence
    // one more test of the pointer.
    if (self) self->update([](ProfileSetupFormState &s) { s.saving = false; });
}

QCoro::Task<void> ProfileSetupFormNotifier::registerAccount(QPointer<ProfileSetupFormNotifier> self, int generation,
                                                            QPointer<ProviderContainer> container, QString role,
                                                            IdentityInquiryResult person, Asked what, QString token,
                                                            std::optional<QString> pendingPhone) {
    // The order is server registration, account registry and tokens, the account's database, then
    // requests in its name. An exception at any step skips the rest and reaches submitFlow as a
    // failed save; steps already done stay in effect.
    const AppSecretStorage storage = kAppSecureStorage();
    const QString fullName = person.fullName().trimmed();
    const QString nationalId = what.nationalId;
    const QString avatar = person.avatar ? QString::fromLatin1(person.avatar->toBase64()) : QString();
    std::shared_ptr<AuthApi> api = container->read(authApiProvider);
    // The values are matched by position and several are plain QString, so swapping two of them
    // would still compile.
    RegistrationDetails details{
        avatar, what.birthDate, fullName, person.lastName, person.firstName, person.lastName, nationalId, token, role};
    QCoro::Task<AuthTokenPair> complete = api->completeRegistration(std::move(details));
    const AuthTokenPair pair = co_await std::move(complete);

    // Without an id from the server, one is built from the national id: 1234567890 gives
    // "user-1234". This id names the account's tokens, database and cipher below.
    const QString hashId =
        pair.hashId.value_or(QString()).isEmpty() ? QStringLiteral("user-") + nationalId.left(4) : *pair.hashId;
    const QString phone = pendingPhone.value_or(QString());
    // A phone ending in 4567 gives "4567"; a missing one, or one under four characters, gives four
    // dashes.
    const QString phoneLast4 = phone.size() >= 4 ? phone.right(4) : QStringLiteral("----");

    AccountManager &accounts = AccountManager::instance();
    co_await accounts.init();
    // Has to be read before clearAll() below removes the pending registration.
    const std::optional<QString> secondRole = co_await RegistrationSession::pendingSecondAccountRole(storage);
    // An ordinary sign-up starts the device afresh; a second account joins those there.
    if (!secondRole || secondRole->isEmpty()) co_await accounts.clearAllData();
    // Comes after the clearing above, which would otherwise take the new account with it.
    co_await accounts.addAccount(fullName, hashId, phoneLast4, role);
    co_await accounts.saveTokens(hashId, pair.accessToken, pair.refreshToken);
    co_await storage.write(AuthSession::legacyAccessTokenKey, pair.accessToken);
    // Done once the tokens are stored, so a failure before this point leaves the pending
    // registration in place. The phone is still at hand because submitFlow read it beforehand.
    co_await RegistrationSession::clearAll(storage);

    // Must precede the writes below: it removes what the device may still hold under this id, and
    // run later it would remove the new name and settings as well.
    co_await LocalDataWipe::wipeAccount(hashId);
    AppDatabase &database = AccountDatabase::forAccount(hashId);
    co_await persistUserDisplayName(&database, fullName);
    // Stores the hash that is read back further down to decide on sealing, so it has to run first.
    co_await syncNationalIdHashFromToken(&database, pair.accessToken);
    UserSettingsDao settings(database);
    if (person.avatar) co_await settings.set(kUserAvatarSetting, QString::fromLatin1(person.avatar->toBase64()));
    // Stays empty when the phone is missing or not accepted as an Iranian mobile number. No phone
    // setting is written then, and the sealer receives no number.
    std::optional<QString> mobile;
    if (!phone.isEmpty()) mobile = normalizeIranMobile(phone);
    if (mobile) co_await settings.set(kUserPhoneKey, *mobile);
    const std::optional<QString> nidHash = co_await readAccountNationalIdHash(&database);
    if (nidHash && !nidHash->isEmpty()) {
        // The cipher of the account just added (the registry's may still be the previous one's).
        auto cipher = std::make_shared<AccountDataCipher>(storage, database.userSettingsDao(), hashId);
        co_await ContactExportSealer::seal(cipher, *nidHash, nationalId, mobile);
    }
    std::shared_ptr<UserProfileApi> profiles = container->read(userProfileApiProvider);
    // The call carries only the name, so it waits until the new account's tokens are stored.
    QCoro::Task<void> rename = profiles->updateDisplayName(fullName);
    co_await std::move(rename);
    // Written after the rename, so a failure there leaves the completion mark and the role unset.
    co_await storage.write(kNidCompleteKey, QStringLiteral("true"));
    co_await storage.write(AuthSession::userRoleKey, role);

    // These providers may still hold the previous account's values. Invalidating them must come
    // before the chat key registration and the sync below, which are to work for the new account.
    container->invalidate(accountsListProvider);
    container->invalidate(activeAccountProvider);
    container->invalidate(currentDisplayNameProvider);
    container->invalidate(chatAccessTokenProvider);
    startChatKeyRegistration(container.data());
    // The first full sync, for a page still there.
    if (self && self->current(generation)) {
        // Waiting for the reloaded active account makes sure the sync starts after the switch.
        // submitFlow awaits this whole method, so the home page opens only when the sync has
        // ended.
        QCoro::Task<std::optional<LocalAccount>> active = activeAccountProvider.future(*container);
        co_await std::move(active);
        QCoro::Task<std::optional<SyncResult>> sync = runConnectivitySync(container.data());
        co_await std::move(sync);
    }
}

void ProfileSetupFormNotifier::goBack() {
    // Unlike goToOtpAgain, this keeps the pending token. During a save it does nothing, so the
    // user stays until the outcome is known.
    if (state().saving) return;
    Q_EMIT navigate(codePageTarget(state().pendingPhone.value_or(QString())));
}

void ProfileSetupFormNotifier::goToOtpAgain(bool showMessage) {
    runDetached(otpAgainFlow(QPointer<ProfileSetupFormNotifier>(this), m_generation, showMessage),
                QStringLiteral("profile to otp"));
}

QCoro::Task<void> ProfileSetupFormNotifier::otpAgainFlow(QPointer<ProfileSetupFormNotifier> self, int generation,
                                                         bool showMessage) {
    const AppSecretStorage storage = kAppSecureStorage();
    // Runs before the generation test, so the token is deleted even if the page is left meanwhile;
    // only the notice and the navigation are dropped.
    co_await RegistrationSession::clearPendingToken(storage);
    if (!self || !self->current(generation)) co_return;
    std::optional<QString> phone = self->state().pendingPhone;
    // The state has no phone if sessionFlow has not finished yet or found none. The storage is
    // then asked directly, and if that is empty too, the target becomes the login page.
    if (!phone) {
        phone = co_await RegistrationSession::pendingPhone(storage);
        if (!self || !self->current(generation)) co_return;
    }
    if (showMessage) Q_EMIT self->notice(AuthTexts::registrationExpiredSnack);
    Q_EMIT self->navigate(codePageTarget(phone.value_or(QString())));
}

NotifierProvider<ProfileSetupFormNotifier> profileSetupFormProvider("profileSetupFormProvider",
                                                                    makePageForm<ProfileSetupFormNotifier>,
                                                                    ProviderLifetime::AutoDispose);
