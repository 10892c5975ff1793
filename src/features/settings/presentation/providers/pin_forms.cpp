/*
 * Runs the PIN setup and removal dialogs as small state machines: idle, busy while the lock works,
 * then either an error or done. Both forms check the length themselves, set busy before their
 * first wait, and use checkCurrentPin for the current PIN. The work is in static coroutines that
 * own the lock and the entries, so a dialog closed during a wait leaves nothing dangling.
 */
#include "features/settings/presentation/providers/pin_forms.h"

#include "core/security/app_lock_service.h"
#include "core/security/app_pin_policy.h"
#include "core/validation/persian_digits.h"
#include "features/settings/presentation/settings_texts.h"

QCoro::Task<QString> checkCurrentPin(std::shared_ptr<AppLockService> lock, QString entry) {
    const QString pin = asciiDigitsOnly(entry).trimmed();
    if (!AppPinPolicy::isValidLength(int(pin.size()))) co_return SettingsTexts::pinLength;
    // The length test comes first, so an entry of impossible length never reaches the lock or
    // counts as a wrong try.
    const bool matches = co_await lock->verifyPin(pin);
    if (matches) co_return QString();
    // Asked after the failed check, so that a wait set off by this very entry is shown at once.
    const std::chrono::milliseconds wait = co_await lock->pinRetryWait();
    // Rounds up to whole seconds: 1 ms left gives 1 and 1500 ms gives 2, so the text never says 0
    // seconds.
    if (wait.count() > 0) co_return SettingsTexts::pinWait((wait.count() + 999) / 1000);
    co_return SettingsTexts::pinWrong;
}

PinSetupNotifier::PinSetupNotifier(std::shared_ptr<AppLockService> lock, bool asksCurrentPin, QObject *parent)
    : Notifier<PinFormState>(PinFormState{}, parent), m_lock(std::move(lock)), m_asksCurrent(asksCurrentPin) {}

QCoro::Task<void> PinSetupNotifier::save(QString currentPin, QString pin, QString repeat) {
    return saveIn(QPointer(this), m_lock, m_asksCurrent, std::move(currentPin), std::move(pin), std::move(repeat));
}

QCoro::Task<void> PinSetupNotifier::saveIn(QPointer<PinSetupNotifier> self, std::shared_ptr<AppLockService> lock,
                                           bool asksCurrent, QString currentPin, QString pin, QString repeat) {
    // A second press while the first is still being checked is dropped here.
    if (!self || self->state().busy) co_return;
    const QString next = asciiDigitsOnly(pin);
    const QString again = asciiDigitsOnly(repeat);
    // The new PIN and its repeat are judged before the current PIN, so a slip in them costs no try
    // at the lock.
    if (!AppPinPolicy::isValidLength(int(next.size()))) {
        self->setState(PinFormState{SettingsTexts::pinLength, false, false});
        co_return;
    }
    if (next != again) {
        self->setState(PinFormState{SettingsTexts::pinMismatch, false, false});
        co_return;
    }
    self->setState(PinFormState{{}, true, false});
    if (asksCurrent) {
        const QString refusal = co_await checkCurrentPin(lock, currentPin);
        // If the dialog closed during the check, the PIN stays as it was, even when the current
        // entry was right.
        if (!self) co_return;
        if (!refusal.isEmpty()) {
            self->setState(PinFormState{refusal, false, false});
            co_return;
        }
    }
    co_await lock->setPin(next);
    if (self) self->setState(PinFormState{{}, false, true});
}

PinRemoveNotifier::PinRemoveNotifier(std::shared_ptr<AppLockService> lock, QObject *parent)
    : Notifier<PinFormState>(PinFormState{}, parent), m_lock(std::move(lock)) {}

QCoro::Task<void> PinRemoveNotifier::remove(QString pin) { return removeIn(QPointer(this), m_lock, std::move(pin)); }

QCoro::Task<void> PinRemoveNotifier::removeIn(QPointer<PinRemoveNotifier> self, std::shared_ptr<AppLockService> lock,
                                              QString pin) {
    if (!self || self->state().busy) co_return;
    const QString entry = asciiDigitsOnly(pin).trimmed();
    if (!AppPinPolicy::isValidLength(int(entry.size()))) {
        self->setState(PinFormState{SettingsTexts::pinLength, false, false});
        co_return;
    }
    // Set before the first wait; the busy test above relies on it to keep a second removal out.
    self->setState(PinFormState{{}, true, false});
    const QString refusal = co_await checkCurrentPin(lock, entry);
    if (!self) co_return;
    if (!refusal.isEmpty()) {
        self->setState(PinFormState{refusal, false, false});
        co_return;
    }
    // Reached only with an empty refusal, which is how checkCurrentPin reports a match.
    co_await lock->removePin();
    if (self) self->setState(PinFormState{{}, false, true});
}
