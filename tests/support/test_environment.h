#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace testkit {

// Fixed process settings for every test: Tehran time, offscreen platform.
void prepareProcessEnvironment();
// Settings that need the application object: fonts, right-to-left layout for GUI tests.
void prepareApplication();

// Points HOME and the application's data folders at a fresh temporary folder for its
// lifetime, and restores them afterwards.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldXdgData;
    QByteArray m_oldXdgConfig;
};

} // namespace testkit
