#pragma once

#include "core/storage/app_secret_storage.h"

#include <QHash>
#include <QObject>

// A secure store held in memory. It can be told to fail, or to never answer (a call then
// waits until release() or forever).
class InMemorySecretStorage : public QObject {
    Q_OBJECT
public:
    enum class Mode { Normal, Fail, NeverAnswer };

    AppSecretStorage storage();

    void setMode(Mode mode) { m_mode = mode; }
    // Lets every call held by NeverAnswer go on (in Normal mode).
    void release();

    QHash<QString, QString> values;
    // Like the Windows credential store: a write whose UTF-8 value is longer fails (0: no limit).
    int maxValueBytes = 0;
    int reads = 0;
    int writes = 0;
    int deletes = 0;
    // Calls waiting in NeverAnswer right now.
    int held = 0;

Q_SIGNALS:
    void released();

private:
    QCoro::Task<void> gate();
    QCoro::Task<std::optional<QString>> doRead(QString key);
    QCoro::Task<void> doWrite(QString key, QString value);
    QCoro::Task<void> doDelete(QString key);

    Mode m_mode = Mode::Normal;
};
