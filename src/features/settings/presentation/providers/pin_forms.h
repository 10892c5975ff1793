#pragma once

#include "core/providers/notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>

class AppLockService;

// The state of a PIN dialog: its error line, whether a check runs, and whether it is done
// (the dialog then closes with true).
struct PinFormState {
    QString error;
    bool busy = false;
    bool done = false;
    bool operator==(const PinFormState &) const = default;
};

// The PIN setup dialog. With a PIN already set the current one is asked first and checked as
// the lock checks it: wrong entries count toward the lock's waits. Only the lock's verifier
// of the new PIN is stored.
class PinSetupNotifier : public Notifier<PinFormState> {
    Q_OBJECT
public:
    PinSetupNotifier(std::shared_ptr<AppLockService> lock, bool asksCurrentPin, QObject *parent = nullptr);
    bool asksCurrentPin() const { return m_asksCurrent; }
    // The entries as typed (Persian, Arabic-Indic or ASCII digits).
    QCoro::Task<void> save(QString currentPin, QString pin, QString repeat);

private:
    static QCoro::Task<void> saveIn(QPointer<PinSetupNotifier> self, std::shared_ptr<AppLockService> lock,
                                    bool asksCurrent, QString currentPin, QString pin, QString repeat);
    std::shared_ptr<AppLockService> m_lock;
    bool m_asksCurrent;
};

// The PIN removal dialog: checks the current PIN as the lock does, then removes it.
class PinRemoveNotifier : public Notifier<PinFormState> {
    Q_OBJECT
public:
    explicit PinRemoveNotifier(std::shared_ptr<AppLockService> lock, QObject *parent = nullptr);
    QCoro::Task<void> remove(QString pin);

private:
    static QCoro::Task<void> removeIn(QPointer<PinRemoveNotifier> self, std::shared_ptr<AppLockService> lock,
                                      QString pin);
    std::shared_ptr<AppLockService> m_lock;
};

// Checks an entry of the current PIN against the lock; the dialog's error, empty when it
// matches.
QCoro::Task<QString> checkCurrentPin(std::shared_ptr<AppLockService> lock, QString entry);
