#pragma once

#include <QObject>

// A plain signal carrier, so templates can await "something finished" with qCoro().
class CompletionSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void fire() { Q_EMIT fired(); }

Q_SIGNALS:
    void fired();
};
