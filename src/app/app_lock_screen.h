#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

class AppLockNotifier;
class AppLockService;
class ClockTimer;
class QKeyEvent;
class StyledText;

// Covers the application while it is locked: the PIN is typed on the on-screen number pad or
// on the keyboard (digits of either system, Backspace, Enter), or the platform's biometric
// prompt opens by itself
// when biometric unlock is enabled on a capable device. Each showing starts afresh. After
// too many wrong PINs the pad rests until the wait is over, with the time left shown.
//
// Locked because the secure storage could not be read, it says so instead of asking for the
// PIN (which cannot be checked then): the dots, the pad and the fingerprint are hidden, and a
// «تلاش دوباره» button evaluates the lock again. When a PIN turns out to be set, the PIN
// entry follows as on a fresh showing; without a session or a PIN the lock goes.
class AppLockScreen : public QWidget {
    Q_OBJECT
public:
    explicit AppLockScreen(std::shared_ptr<AppLockNotifier> lock, QWidget *parent = nullptr);
    ~AppLockScreen() override;

    QString enteredDigits() const { return m_entered; }
    std::optional<QString> errorText() const { return m_error; }
    bool isBusy() const { return m_busy; }
    bool isBiometricAvailable() const { return m_biometricAvailable; }
    int pinLength() const { return m_pinLength; }
    bool isWaiting() const { return m_waitUntil.has_value(); }
    // Locked because the secure storage could not be read: the reason and the retry show.
    bool isStorageUnavailable() const { return m_storageUnavailable; }
    bool isRetrying() const { return m_retrying; }

    // The PIN keys the keyboard gives: a digit of either system, Backspace, Enter.
    static bool isPinKey(const QKeyEvent *event);

Q_SIGNALS:
    // After every change of what the screen shows.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> loadBiometric(QPointer<AppLockScreen> self, std::shared_ptr<AppLockService> service);
    static QCoro::Task<void> loadPinLength(QPointer<AppLockScreen> self, std::shared_ptr<AppLockService> service);
    static QCoro::Task<void> loadRetryWait(QPointer<AppLockScreen> self, std::shared_ptr<AppLockService> service);
    static QCoro::Task<void> submitPin(QPointer<AppLockScreen> self, std::shared_ptr<AppLockNotifier> lock,
                                       QString pin);
    static QCoro::Task<void> tryBiometric(QPointer<AppLockScreen> self, std::shared_ptr<AppLockNotifier> lock);
    static QCoro::Task<void> retryEvaluation(QPointer<AppLockScreen> self, std::shared_ptr<AppLockNotifier> lock);

    // Reads the biometric setting, the PIN's length and a wait left from wrong entries.
    void startLoads();
    void followLock();
    void retry();
    void appendDigit(const QString &digit);
    void backspace();
    void submitEntered();
    void startBiometric();
    void startWait(std::chrono::milliseconds wait);
    void tickWait();
    void refresh();

    std::shared_ptr<AppLockNotifier> m_lock;
    QString m_entered;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_biometricAvailable = false;
    int m_pinLength = 6;
    bool m_started = false;
    bool m_loadsStarted = false;
    bool m_storageUnavailable = false;
    // The lock is being evaluated again (the retry was pressed).
    bool m_retrying = false;
    std::optional<QDateTime> m_waitUntil;
    std::unique_ptr<ClockTimer> m_waitTimer;

    QWidget *m_dots;
    StyledText *m_prompt;
    StyledText *m_reason;
    QAbstractButton *m_retryButton;
    QWidget *m_pad;
    StyledText *m_errorLabel;
    StyledText *m_waitLabel;
    QWidget *m_errorGap;
    QList<QAbstractButton *> m_keys;
    QAbstractButton *m_biometricButton;
    QWidget *m_biometricGap;
};
