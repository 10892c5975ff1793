#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"

#include <functional>
#include <memory>

// Base of a page's form holder: the state changed in place by one edit at a time, and a
// generation that an answer compares with the one it was asked under (leaving the page or
// opening it again raises it).
template<typename S>
class FormNotifier : public Notifier<S> {
public:
    using Notifier<S>::Notifier;

protected:
    void update(const std::function<void(S &)> &change) {
        S next = this->state();
        change(next);
        this->setState(std::move(next));
    }
    bool current(int generation) const { return m_generation == generation; }

    int m_generation = 0;
};

// The build of a page's form entry: the holder with the registry, disposed with the entry.
template<typename N>
std::shared_ptr<N> makePageForm(Ref &ref) {
    auto notifier = std::make_shared<N>(&ref.container());
    std::weak_ptr<N> weak = notifier;
    ref.onDispose([weak] {
        if (const auto n = weak.lock()) n->dispose();
    });
    return notifier;
}

// The form of `page` from its entry, kept while the page lives; a page without a registry
// gets one of its own.
template<typename N>
std::shared_ptr<N> pageForm(const NotifierProvider<N> &entry, ProviderContainer *container, QObject *page) {
    if (!container) return std::make_shared<N>(nullptr);
    container->listen(entry, page, [](const typename N::State &) {});
    return entry.notifier(*container);
}
