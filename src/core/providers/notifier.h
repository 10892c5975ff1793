#pragma once

#include <QObject>

#include <utility>

// Base of every state holder: a QObject that announces each new state.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// A state holder with an immutable state record. Subclasses replace the state through
// setState; readers take copies.
template<typename S>
class Notifier : public NotifierBase {
public:
    using State = S;

    explicit Notifier(S initial = S{}, QObject *parent = nullptr) : NotifierBase(parent), m_state(std::move(initial)) {}

    const S &state() const { return m_state; }

protected:
    void setState(S state) {
        m_state = std::move(state);
        Q_EMIT changed();
    }

private:
    S m_state;
};
