#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The registry of shared services and state holders.
//
// An entry ("provider") is a global object that knows how to build its value. The
// container builds each entry lazily on its first read and keeps the value. While an
// entry builds, every entry it watches is recorded as a dependency; invalidating an
// entry (or changing the value of a mutable one) drops its value and marks every entry
// that watched it possibly stale. A possibly stale entry checks its dependencies on its
// next read and is built again only when one of them really changed (a rebuilt entry
// whose new value equals the old one, for types with ==, counts as unchanged). When
// something an entry watched changes before its build ends, the entry checks again as
// soon as the build ends; an entry invalidated during its own build keeps that build's
// value for the reader that asked and is built again on the next read. Entries
// that somebody listens to are brought up to date right away (on the next turn of the
// event loop) so the listener hears the new value. Auto-dispose entries are dropped as soon as
// nothing listens to them and nothing watches them; the others live as long as the
// container.
//
// This header holds the untyped core; the typed entry kinds are in provider.h.

class ProviderContainer;
class ProviderElement;
class Ref;

// A built value, type-erased; the entry kind knows its real type.
using ErasedValue = std::shared_ptr<void>;

// The kind of link between a dependent and the entry it watches.
enum class WatchKind {
    // Rebuilt when the entry is rebuilt or its value changes in place.
    Value,
    // Rebuilt only when the entry is rebuilt (the notifier object or the pending future
    // of an entry, whose identity survives in-place changes).
    Identity,
};

class ProviderBase {
public:
    using Build = std::function<ErasedValue(Ref &ref, const ErasedValue &previous)>;
    enum class Lifetime { KeepAlive, AutoDispose };

    // Tells whether two built values are equal; null when the type has no ==.
    using Equals = std::function<bool(const ErasedValue &, const ErasedValue &)>;

    ProviderBase(QString name, Build build, Lifetime lifetime, bool keepsPreviousValue, Equals equals = {});
    virtual ~ProviderBase();
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    const QString &name() const { return m_name; }
    bool isAutoDispose() const { return m_lifetime == Lifetime::AutoDispose; }
    // Asynchronous entries receive their last value when they are built again, so they
    // can show it while they reload.
    bool keepsPreviousValue() const { return m_keepsPreviousValue; }
    const Build &build() const { return m_build; }
    const Equals &equals() const { return m_equals; }

private:
    QString m_name;
    Build m_build;
    Equals m_equals;
    Lifetime m_lifetime;
    bool m_keepsPreviousValue;
};

// Refers to one particular build of an element, so work that finishes later can set the
// element's value only while that build is still the current one.
class ElementToken {
public:
    ElementToken() = default;
    ElementToken(ProviderElement *element, quint64 generation);

    bool isCurrent() const;
    // The element's value when this build is still current, else null.
    ErasedValue current() const;
    // Replaces the value of the element (ignored when the build is no longer current).
    void set(ErasedValue value) const;
    // Tells the registry that the value changed in place (notifier state).
    void markChanged() const;
    QObject *contextObject() const;

private:
    QPointer<ProviderElement> m_element;
    quint64 m_generation = 0;
};

// A listener registered on one element; closing it (or destroying its context object)
// stops further calls.
class ListenerHandle {
public:
    ListenerHandle() = default;
    ListenerHandle(ProviderElement *element, quint64 id) : m_element(element), m_id(id) {}
    void close();
    bool isActive() const;

private:
    QPointer<ProviderElement> m_element;
    quint64 m_id = 0;
};

// One entry's state inside a container. Internal to the registry.
class ProviderElement final : public QObject {
public:
    enum class State { Unbuilt, Building, Fresh, MaybeStale, Stale };

    ProviderElement(ProviderContainer *container, const ProviderBase *provider);
    ~ProviderElement() override;

    const ProviderBase *provider() const { return m_provider; }
    ProviderContainer *container() const { return m_container; }
    State state() const { return m_state; }
    quint64 generation() const { return m_generation; }
    const ErasedValue &value() const { return m_value; }

private:
    friend class ProviderContainer;
    friend class Ref;
    friend class ElementToken;
    friend class ListenerHandle;

    struct Dependency {
        WatchKind kind;
        quint64 seenVersion;
    };
    struct Listener {
        quint64 id;
        bool hasContext;
        QPointer<QObject> context;
        std::function<void(const ErasedValue &)> callback;
    };

    ProviderContainer *m_container;
    const ProviderBase *m_provider;
    State m_state = State::Unbuilt;
    quint64 m_generation = 0;
    // Raised when the value changes (rebuilt to a different value, or changed in place)...
    quint64 m_valueVersion = 0;
    // ...and when it is rebuilt to a different value.
    quint64 m_buildVersion = 0;
    ErasedValue m_value;
    ErasedValue m_previous;
    ErasedValue m_valueSetWhileBuilding;
    std::exception_ptr m_error;
    QHash<ProviderElement *, Dependency> m_dependencies;
    QHash<ProviderElement *, WatchKind> m_dependents;
    std::vector<std::function<void()>> m_disposers;
    std::vector<Listener> m_listeners;
    bool m_notifyPending = false;
    // What the running build learnt about itself, acted on when it ends (the strongest wins).
    enum class AfterBuild {
        Keep,       // nothing happened
        CheckLater, // it watched an entry waiting to be built again: check on the next read
        CheckNow,   // something it watched changed: check again before the reader gets the value
        Rebuild,    // it was invalidated: keep the value for this reader, build again on the next read
    };
    AfterBuild m_afterBuild = AfterBuild::Keep;
    // Set by an invalidation during the build: the next read builds again without asking
    // the dependencies.
    bool m_rebuildRequested = false;
};

// The handle an entry's build receives: watch and read other entries, register clean-up.
// It may be copied and kept (a service that needs the registry later); watching is only
// recorded while the build it came from is running, later it reads.
class Ref {
public:
    Ref() = default;
    Ref(ProviderContainer *container, ProviderElement *element, quint64 generation);

    ProviderContainer &container() const;
    bool isBuilding() const;

    template<typename P>
    typename P::Value watch(const P &provider) const;
    template<typename P>
    typename P::Value read(const P &provider) const;

    // Registers clean-up that runs when this build's value is dropped.
    void onDispose(std::function<void()> callback) const;
    void invalidate(const ProviderBase &provider) const;
    void invalidateSelf() const;
    ElementToken token() const;

    // Internal: the erased value of `provider`, watched (when building) with `kind`.
    ErasedValue watchErased(const ProviderBase &provider, WatchKind kind) const;

private:
    QPointer<ProviderContainer> m_container;
    QPointer<ProviderElement> m_element;
    quint64 m_generation = 0;
};

class ProviderContainer final : public QObject {
public:
    explicit ProviderContainer(QObject *parent = nullptr);
    ~ProviderContainer() override;

    template<typename P>
    typename P::Value read(const P &provider) {
        return P::extract(readErased(provider));
    }

    // Calls `callback` with every later value of `provider` until `context` is destroyed
    // (a listener without context lives until its handle is closed or the container ends).
    // Listening builds the entry when needed and keeps it alive.
    template<typename P, typename F>
    ListenerHandle listen(const P &provider, QObject *context, F callback, bool fireImmediately = false) {
        std::function<void(const typename P::Value &)> typed = std::move(callback);
        auto erasedCallback = [typed](const ErasedValue &value) { typed(P::extract(value)); };
        return listenErased(provider, context, std::move(erasedCallback), fireImmediately);
    }

    // Drops the entry's value (running its clean-up) and marks it and its dependants stale.
    void invalidate(const ProviderBase &provider);
    // Replaces the build of `provider` in this container (tests; before the first read).
    void overrideProvider(const ProviderBase &provider, ProviderBase::Build build);
    template<typename P>
    void overrideWith(const P &provider, typename P::Create create) {
        overrideProvider(provider, P::wrap(std::move(create)));
    }

    // True when `provider` has a built value (or a value being built) in this container.
    bool exists(const ProviderBase &provider) const;
    // Rebuilds listened stale entries, delivers pending notifications and drops unused
    // auto-dispose entries. Runs by itself on the next turn of the event loop.
    void flush();

    // Untyped core used by the entry kinds.
    ErasedValue readErased(const ProviderBase &provider, ProviderElement *dependent = nullptr,
                           WatchKind kind = WatchKind::Value);
    ListenerHandle listenErased(const ProviderBase &provider, QObject *context,
                                std::function<void(const ErasedValue &)> callback, bool fireImmediately);
    ProviderElement *elementFor(const ProviderBase &provider);
    void setValue(ProviderElement *element, quint64 generation, ErasedValue value);
    void markChanged(ProviderElement *element, quint64 generation);

private:
    friend class ProviderElement;
    friend class ListenerHandle;
    friend class Ref;

    void ensureBuilt(ProviderElement *element);
    bool buildIfNeeded(ProviderElement *element);
    void noteAfterBuild(ProviderElement *element, ProviderElement::AfterBuild what);
    bool dependenciesChanged(ProviderElement *element);
    void dropValue(ProviderElement *element);
    void markStale(ProviderElement *element);
    void markMaybeStale(ProviderElement *element);
    void cascadeChange(ProviderElement *element);
    void runDisposers(ProviderElement *element);
    void notifyListeners(ProviderElement *element);
    void callListeners(ProviderElement *element);
    void removeListener(ProviderElement *element, quint64 id);
    void considerDisposal(ProviderElement *element);
    void disposeElement(ProviderElement *element);
    void scheduleFlush();

    QHash<const ProviderBase *, ProviderElement *> m_elements;
    QHash<const ProviderBase *, ProviderBase::Build> m_overrides;
    QList<QPointer<ProviderElement>> m_disposalCandidates;
    quint64 m_nextListenerId = 1;
    int m_buildDepth = 0;
    bool m_flushScheduled = false;
    bool m_tearingDown = false;
};

template<typename P>
typename P::Value Ref::watch(const P &provider) const {
    return P::extract(watchErased(provider, WatchKind::Value));
}

template<typename P>
typename P::Value Ref::read(const P &provider) const {
    return P::extract(container().readErased(provider));
}
