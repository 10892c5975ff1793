#pragma once

#include "core/async/outcome.h"
#include "core/providers/async_value.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <concepts>
#include <memory>
#include <type_traits>

// The typed entry kinds of the registry. Each is a thin layer over ProviderBase: it says
// how to build the erased value and how readers get their typed view of it.
//
// Builds are plain functions: they watch what they need synchronously and may then hand
// the values to a named coroutine (never watch after a suspension).

using ProviderLifetime = ProviderBase::Lifetime;

namespace provider_detail {

// Values of types with == are compared after a rebuild: an equal value leaves the
// entry's dependants alone.
template<typename T>
ProviderBase::Equals equalsFor() {
    if constexpr (std::equality_comparable<T>) {
        return [](const ErasedValue &a, const ErasedValue &b) {
            return *static_cast<const T *>(a.get()) == *static_cast<const T *>(b.get());
        };
    } else {
        return {};
    }
}

} // namespace provider_detail

// A value computed from other entries; rebuilt when one of them changes.
template<typename T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using Result = T;
    using Create = std::function<T(Ref &)>;

    Provider(QString name, Create create, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(std::move(name), wrap(std::move(create)), lifetime, false, provider_detail::equalsFor<T>()) {}

    static Build wrap(Create create) {
        return [create = std::move(create)](Ref &ref, const ErasedValue &) -> ErasedValue {
            return std::make_shared<T>(create(ref));
        };
    }
    static T extract(const ErasedValue &value) { return *static_cast<const T *>(value.get()); }
};

// A value that callers may replace (counters, the last result of a check).
template<typename T>
class StateProvider : public Provider<T> {
public:
    using Provider<T>::Provider;

    void set(ProviderContainer &container, T value) const {
        container.readErased(*this);
        auto *element = container.elementFor(*this);
        container.setValue(element, element->generation(), std::make_shared<T>(std::move(value)));
    }
    template<typename F>
    void update(ProviderContainer &container, F change) const {
        set(container, change(container.read(*this)));
    }
};

namespace provider_detail {

template<typename T>
struct FutureCell {
    AsyncValue<T> value = AsyncValue<T>::loading();
    std::shared_ptr<async_detail::Outcome<T>> outcome;
};

template<typename T>
QCoro::Task<T> awaitOutcome(std::shared_ptr<async_detail::Outcome<T>> outcome) {
    co_await async_detail::waitUntilDone<T>(outcome);
    co_return outcome->take();
}

template<typename T>
QCoro::Task<void> settleWhenDone(std::shared_ptr<async_detail::Outcome<T>> outcome, ElementToken token) {
    co_await async_detail::waitUntilDone<T>(outcome);
    if (!token.isCurrent()) co_return;
    std::optional<T> previous;
    if (auto current = token.current()) previous = static_cast<FutureCell<T> *>(current.get())->value.value();
    auto cell = std::make_shared<FutureCell<T>>();
    cell->outcome = outcome;
    if (outcome->error) {
        cell->value = AsyncValue<T>::failure(outcome->error, std::move(previous));
    } else {
        cell->value = AsyncValue<T>::data(*outcome->value);
    }
    token.set(std::move(cell));
}

} // namespace provider_detail

// An asynchronous value. Readers see an AsyncValue; `future` waits for the current build.
// When it is built again, the last data stays visible while the new build runs.
template<typename T>
class FutureProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Result = QCoro::Task<T>;
    using Create = std::function<QCoro::Task<T>(Ref &)>;
    using Cell = provider_detail::FutureCell<T>;

    FutureProvider(QString name, Create create, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(std::move(name), wrap(std::move(create)), lifetime, true) {}

    static Build wrap(Create create) {
        return [create = std::move(create)](Ref &ref, const ErasedValue &previous) -> ErasedValue {
            std::optional<T> previousData;
            if (previous) previousData = static_cast<const Cell *>(previous.get())->value.value();
            auto cell = std::make_shared<Cell>();
            cell->outcome = std::make_shared<async_detail::Outcome<T>>();
            try {
                async_detail::driveInto<T>(create(ref), cell->outcome); // runs on by itself
            } catch (...) {
                cell->outcome->finishWithError(std::current_exception());
            }
            if (cell->outcome->done) {
                cell->value = cell->outcome->error ? AsyncValue<T>::failure(cell->outcome->error, previousData)
                                                   : AsyncValue<T>::data(*cell->outcome->value);
            } else {
                cell->value = AsyncValue<T>::loading(previousData);
                provider_detail::settleWhenDone<T>(cell->outcome, ref.token()); // runs on by itself
            }
            return cell;
        };
    }
    static AsyncValue<T> extract(const ErasedValue &value) { return static_cast<const Cell *>(value.get())->value; }

    // Waits for the current build's result (a failure is thrown).
    QCoro::Task<T> future(ProviderContainer &container) const {
        return awaitCell(container.readErased(*this, nullptr, WatchKind::Identity));
    }
    // The same inside a build; the caller is rebuilt when this entry is rebuilt.
    QCoro::Task<T> watchFuture(const Ref &ref) const { return awaitCell(ref.watchErased(*this, WatchKind::Identity)); }

private:
    static QCoro::Task<T> awaitCell(const ErasedValue &value) {
        return provider_detail::awaitOutcome<T>(static_cast<const Cell *>(value.get())->outcome);
    }
};

// Where a stream entry's build delivers its values.
template<typename T>
class StreamSink {
public:
    explicit StreamSink(ElementToken token) : m_token(std::move(token)) {}

    void add(T value) const { m_token.set(std::make_shared<AsyncValue<T>>(AsyncValue<T>::data(std::move(value)))); }
    void addError(std::exception_ptr error) const {
        std::optional<T> previous;
        if (auto current = m_token.current()) previous = static_cast<AsyncValue<T> *>(current.get())->value();
        m_token.set(std::make_shared<AsyncValue<T>>(AsyncValue<T>::failure(std::move(error), std::move(previous))));
    }
    bool isActive() const { return m_token.isCurrent(); }
    // Lives as long as the build: use it as the context of signal connections.
    QObject *context() const { return m_token.contextObject(); }

private:
    ElementToken m_token;
};

// A value that arrives over time (signals of a service). The build connects its sources
// to the sink (with sink.context() as connection context) and registers clean-up with
// ref.onDispose; it starts loading, keeping the last value while it reloads.
template<typename T>
class StreamProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Create = std::function<void(Ref &, StreamSink<T>)>;

    StreamProvider(QString name, Create create, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(std::move(name), wrap(std::move(create)), lifetime, true) {}

    static Build wrap(Create create) {
        return [create = std::move(create)](Ref &ref, const ErasedValue &previous) -> ErasedValue {
            std::optional<T> previousData;
            if (previous) previousData = static_cast<const AsyncValue<T> *>(previous.get())->value();
            create(ref, StreamSink<T>(ref.token()));
            return std::make_shared<AsyncValue<T>>(AsyncValue<T>::loading(std::move(previousData)));
        };
    }
    static AsyncValue<T> extract(const ErasedValue &value) { return *static_cast<const AsyncValue<T> *>(value.get()); }
};

// A state holder (a Notifier subclass). Watching it gives its state and rebuilds the
// watcher on every state change; `notifier` gives the object to call.
template<typename N>
class NotifierProvider : public ProviderBase {
public:
    using State = typename N::State;
    using Value = State;
    using Result = std::shared_ptr<N>;
    using Create = std::function<std::shared_ptr<N>(Ref &)>;

    NotifierProvider(QString name, Create create, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(std::move(name), wrap(std::move(create)), lifetime, false) {}

    static Build wrap(Create create) {
        return [create = std::move(create)](Ref &ref, const ErasedValue &) -> ErasedValue {
            std::shared_ptr<N> notifier = create(ref);
            const ElementToken token = ref.token();
            auto connection = QObject::connect(notifier.get(), &NotifierBase::changed, token.contextObject(),
                                               [token] { token.markChanged(); });
            ref.onDispose([connection] { QObject::disconnect(connection); });
            return notifier;
        };
    }
    static State extract(const ErasedValue &value) { return static_cast<const N *>(value.get())->state(); }

    std::shared_ptr<N> notifier(ProviderContainer &container) const {
        return std::static_pointer_cast<N>(container.readErased(*this, nullptr, WatchKind::Identity));
    }
    std::shared_ptr<N> watchNotifier(const Ref &ref) const {
        return std::static_pointer_cast<N>(ref.watchErased(*this, WatchKind::Identity));
    }
};

namespace provider_detail {

// How a family's build takes its argument: most entry kinds build from (ref, arg); a
// stream entry builds from (ref, sink, arg).
template<typename P, typename Arg>
struct FamilyBuild {
    using Create = std::function<typename P::Result(Ref &, const Arg &)>;
    static typename P::Create bind(Create create, Arg arg) {
        return [create = std::move(create), arg = std::move(arg)](Ref &ref) { return create(ref, arg); };
    }
};

template<typename T, typename Arg>
struct FamilyBuild<StreamProvider<T>, Arg> {
    using Create = std::function<void(Ref &, StreamSink<T>, const Arg &)>;
    static typename StreamProvider<T>::Create bind(Create create, Arg arg) {
        return [create = std::move(create), arg = std::move(arg)](Ref &ref, StreamSink<T> sink) {
            create(ref, std::move(sink), arg);
        };
    }
};

} // namespace provider_detail

// A family: one entry per argument. The argument needs operator== and qHash. Members
// are created on first use and kept by the family.
template<typename P, typename Arg>
class ProviderFamily {
public:
    using Create = typename provider_detail::FamilyBuild<P, Arg>::Create;

    ProviderFamily(QString name, Create create, ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : m_name(std::move(name)), m_create(std::move(create)), m_lifetime(lifetime) {}
    ProviderFamily(const ProviderFamily &) = delete;
    ProviderFamily &operator=(const ProviderFamily &) = delete;

    const P &operator()(const Arg &arg) const {
        auto it = m_members.constFind(arg);
        if (it != m_members.constEnd()) return *it.value();
        auto member =
            std::make_shared<P>(m_name, provider_detail::FamilyBuild<P, Arg>::bind(m_create, arg), m_lifetime);
        m_members.insert(arg, member);
        return *member;
    }

    // Invalidates every member built in `container`.
    void invalidateAll(ProviderContainer &container) const {
        for (const auto &member : m_members) container.invalidate(*member);
    }
    // Invalidates the member of `arg`, when there is one.
    void invalidate(ProviderContainer &container, const Arg &arg) const {
        const auto it = m_members.constFind(arg);
        if (it != m_members.constEnd()) container.invalidate(*it.value());
    }

private:
    QString m_name;
    Create m_create;
    ProviderLifetime m_lifetime;
    mutable QHash<Arg, std::shared_ptr<P>> m_members;
};

template<typename T, typename Arg>
using FutureProviderFamily = ProviderFamily<FutureProvider<T>, Arg>;
template<typename T, typename Arg>
using StreamProviderFamily = ProviderFamily<StreamProvider<T>, Arg>;
