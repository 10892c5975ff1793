// Shared main of the test executables. Usage: <exe> [ClassName] [QtTest options...]
#include "core/sync/ledger_merge_slices.h"
#include "support/manual_clock.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <cstring>

#ifdef TESSARO_TEST_GUI
#include "shared/widgets/kit_accessibility.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace testkit {
std::vector<RegisteredTest> &registeredTests() {
    static std::vector<RegisteredTest> tests;
    return tests;
}
} // namespace testkit

int main(int argc, char **argv) {
    testkit::prepareProcessEnvironment();
    TestApplication app(argc, argv);
    testkit::prepareApplication();
#ifdef TESSARO_TEST_GUI
    // Widget tests run with the kit's accessibility and keyboard rules, as the application does.
    KitAccessibility::install();
#endif

    const char *only = nullptr;
    std::vector<char *> args{argv[0]};
    int first = 1;
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        first = 2;
    }
    for (int i = first; i < argc; ++i) args.push_back(argv[i]);

    int failures = 0;
    bool ran = false;
    for (const auto &test : testkit::registeredTests()) {
        if (only && std::strcmp(only, test.name) != 0) continue;
        ran = true;
        auto object = test.create();
        testkit::TemporaryHome home; // every test class gets a fresh home and data folder
        failures += QTest::qExec(object.get(), int(args.size()), args.data());
        // A ledger pull a test left in its slices ends here, not in the next class or as a
        // frame still suspended when the process ends.
        processEventsUntil([] { return ledger_sync::pullsInFlight() == 0; });
    }
    if (!ran) {
        fprintf(stderr, "no test class named %s\n", only ? only : "(any)");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
