#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>

class QCoreApplication;

#include <chrono>
#include <functional>
#include <memory>

class CrashReporter;
class ProviderContainer;
class RemoteConfig;

// What start-up prepares before the root view runs; lives for the process.
struct StartupContext {
    std::unique_ptr<CrashReporter> crashReporter;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<RemoteConfig> remoteConfig;
    StartupContext();
    ~StartupContext();
};

struct StartupOptions {
    QUrl apiBaseUrl;      // the API server (crash reports, session probe)
    QString keyValueHome; // the key-value store's home; the documents folder when empty
    // Each preparation step and the remote configuration are waited for at most this long.
    std::chrono::milliseconds stepLimit{4000};
    // Gives the remote configuration out of the registry (tests may replace it).
    std::function<std::shared_ptr<RemoteConfig>(ProviderContainer *)> remoteConfig;
};

// The preparation of the process, in order: the crash reporter, five steps each limited to
// 4 s (key-value home, theme store, installation id, account list, performance tier; a
// late step is not cancelled and goes on in the background, a failed one is ignored), the
// registry, and the remote configuration's box (again at most 4 s, errors ignored).
QCoro::Task<void> prepareApplication(StartupContext *context, StartupOptions options);

StartupOptions defaultStartupOptions();

// The whole entry routine: toolkit, preparation, root view, event loop.
// Loads Qt's own Persian texts (its file dialog, its message boxes, the line edit's menu)
// from the toolkit's translations folder into `app`. False when the catalogue is missing;
// the toolkit then speaks English.
bool installToolkitTranslations(QCoreApplication &app);

// The process's arguments (the program first), read before the toolkit sees them.
QStringList launchArguments(int argc, char **argv);
// How many of those arguments the toolkit is given: all of them for a line of options, the
// program alone for a line that opens a link. The toolkit reads options of its own (a
// plug-in folder, a style sheet, the layout direction) from its arguments; none of them is
// ever taken from a line a link came with.
int toolkitArgumentCount(const QStringList &arguments);

int runTessaro(int argc, char **argv);
