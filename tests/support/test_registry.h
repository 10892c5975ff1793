#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// Test executables hold several QtTest classes. Each test file registers its class with
// TESSARO_TEST(ClassName); the shared main runs one class (named as the first argument,
// which is how ctest calls it) or all of them.
namespace testkit {

struct RegisteredTest {
    const char *name;
    std::function<std::unique_ptr<QObject>()> create;
};

std::vector<RegisteredTest> &registeredTests();

struct TestRegistrar {
    TestRegistrar(const char *name, std::function<std::unique_ptr<QObject>()> create) {
        registeredTests().push_back({name, std::move(create)});
    }
};

} // namespace testkit

#define TESSARO_TEST(ClassName)                                                                                        \
    static const ::testkit::TestRegistrar tessaroTestRegistrar_##ClassName(                                            \
        #ClassName, [] { return std::unique_ptr<QObject>(new ClassName); });
