#pragma once

class ProviderContainer;

// The process-wide holder of the one registry, for code outside the view tree.
// `container` is set by start-up and stays until the process ends.
class AppContainer {
public:
    static AppContainer &instance();

    ProviderContainer *container = nullptr;

private:
    AppContainer() = default;
};
