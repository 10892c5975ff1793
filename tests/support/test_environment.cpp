/*
 * Sets process-wide state for tests: environment variables, application names and standard paths,
 * with TemporaryHome swapping the home variables for its lifetime.
 */
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QtGlobal>

#include <ctime>

namespace testkit {

void prepareProcessEnvironment() {
    qputenv("TZ", "Asia/Tehran");
    // Makes the C library reread TZ.
    tzset();
    // Qt reads this when the GUI application is constructed, so it must be set earlier; a value
    // already given wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

void prepareApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaroTests"));
    QStandardPaths::setTestModeEnabled(true);
}

TemporaryHome::TemporaryHome()
    : m_oldHome(qgetenv("HOME")), m_oldXdgData(qgetenv("XDG_DATA_HOME")), m_oldXdgConfig(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
}

// The folder is deleted after this body, once the variables no longer point there.
TemporaryHome::~TemporaryHome() {
    qputenv("HOME", m_oldHome);
    qputenv("XDG_DATA_HOME", m_oldXdgData);
    qputenv("XDG_CONFIG_HOME", m_oldXdgConfig);
}

} // namespace testkit
