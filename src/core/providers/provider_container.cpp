/*
 * Builds entries on first read, caches their values and keeps them in step with what they watched.
 * A read inside a build links reader and entry and notes the version seen. A later change marks
 * the readers possibly stale; at their next read or flush they compare versions and rebuild if
 * these differ. Generations tell a live build's results from a dropped one's. Rebuilds of listened
 * entries, auto-disposal and listener calls that fall inside a build wait for a queued flush,
 * which needs a running event loop.
 */
#include "core/providers/provider_container.h"

#include "core/providers/provider_era.h"

#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {
// How many times in a row an entry is built again because something it watched changed
// during its build, before the registry calls it a cycle.
constexpr int kMaxRebuildsAfterChange = 3;
} // namespace

// ---- ProviderBase ---------------------------------------------------------------------

ProviderBase::ProviderBase(QString name, Build build, Lifetime lifetime, bool keepsPreviousValue, Equals equals)
    : m_name(std::move(name)), m_build(std::move(build)), m_equals(std::move(equals)), m_lifetime(lifetime),
      m_keepsPreviousValue(keepsPreviousValue) {}

ProviderBase::~ProviderBase() = default;

// ---- ElementToken ----------------------------------------------------------------------

ElementToken::ElementToken(ProviderElement *element, quint64 generation)
    : m_element(element), m_generation(generation) {}

// dropValue raises the generation and the next build raises it again, so a token of generation 1
// fails against 2 and 3. MaybeStale still counts as current, because that value is kept if the
// dependencies prove unchanged.
bool ElementToken::isCurrent() const {
    return m_element && m_element->generation() == m_generation && m_element->state() != ProviderElement::State::Stale;
}

// During a build the element has no finished value yet, so this gives what set() has delivered in
// the same build, or an empty pointer when nothing was.
ErasedValue ElementToken::current() const {
    if (!isCurrent()) return {};
    if (m_element->state() == ProviderElement::State::Building) return m_element->m_valueSetWhileBuilding;
    return m_element->value();
}

// The generation travels with the value, so setValue can ignore a result that arrives after its
// build was dropped. That is what lets a coroutine finish late without overwriting newer data.
void ElementToken::set(ErasedValue value) const {
    if (m_element) m_element->container()->setValue(m_element, m_generation, std::move(value));
}

// For values that change inside the same object, such as a notifier's state: the version is raised
// while the stored pointer stays.
void ElementToken::markChanged() const {
    if (m_element) m_element->container()->markChanged(m_element, m_generation);
}

// The element is reused from one build to the next, so a connection that has it as context is not
// cut by a rebuild; NotifierProvider disconnects its own through onDispose.
QObject *ElementToken::contextObject() const { return m_element; }

// ---- ListenerHandle --------------------------------------------------------------------

void ListenerHandle::close() {
    // Removing the last listener can queue the entry for disposal but does not delete it here, as
    // that happens in flush(). Clearing the pointer afterwards makes a second close() do nothing.
    if (m_element) m_element->container()->removeListener(m_element, m_id);
    m_element.clear();
}

// Looks the id up instead of trusting the handle, since the listener may also have been removed
// when its context object was destroyed.
bool ListenerHandle::isActive() const {
    if (!m_element) return false;
    for (const auto &l : m_element->m_listeners)
        if (l.id == m_id) return true;
    return false;
}

// ---- ProviderElement -------------------------------------------------------------------

ProviderElement::ProviderElement(ProviderContainer *container, const ProviderBase *provider)
    : m_container(container), m_provider(provider) {}

ProviderElement::~ProviderElement() = default;

// ---- Ref -------------------------------------------------------------------------------

Ref::Ref(ProviderContainer *container, ProviderElement *element, quint64 generation)
    : m_container(container), m_element(element), m_generation(generation) {}

ProviderContainer &Ref::container() const {
    if (!m_container) throw std::logic_error("registry_disposed");
    return *m_container;
}

// The generation is compared too, so a Ref kept from an earlier build does not pass for the
// running build of the same entry.
bool Ref::isBuilding() const {
    return m_element && m_element->generation() == m_generation &&
           m_element->state() == ProviderElement::State::Building;
}

// Once the build has returned, the dependent passed on is null and a watch turns into a plain read
// without a link. A watch made after a suspension would therefore not cause a rebuild.
ErasedValue Ref::watchErased(const ProviderBase &provider, WatchKind kind) const {
    return container().readErased(provider, isBuilding() ? m_element.data() : nullptr, kind);
}

// The callback is kept until the value is dropped, the entry is disposed or the container is
// destroyed. It is kept after a failing build as well, so whatever that build had set up is still
// released.
void Ref::onDispose(std::function<void()> callback) const {
    if (m_element && m_element->generation() == m_generation) {
        m_element->m_disposers.push_back(std::move(callback));
    } else {
        callback(); // the build is already gone
    }
}

void Ref::invalidate(const ProviderBase &provider) const { container().invalidate(provider); }

// A Ref of an earlier build is ignored here, so old callbacks cannot drop the value of a newer
// build. Called during its own build, it leads to a rebuild afterwards.
void Ref::invalidateSelf() const {
    if (!m_element || m_element->generation() != m_generation) return;
    container().invalidate(*m_element->provider());
}

ElementToken Ref::token() const { return ElementToken(m_element, m_generation); }

// ---- ProviderContainer -----------------------------------------------------------------

namespace {
// The container's era, and the era each entry's value was built in (dynamic properties).
const char *const kProviderEra = "tessaroProviderEra";
} // namespace

// An unset property reads as 0, so the first call sets era 1. Nothing is invalidated here: an
// entry built before the call differs from the new era at its next build and then gets no previous
// value.
void startProviderEra(ProviderContainer &container) {
    container.setProperty(kProviderEra, container.property(kProviderEra).toULongLong() + 1);
}

ProviderContainer::ProviderContainer(QObject *parent) : QObject(parent) {}

ProviderContainer::~ProviderContainer() {
    // From here on considerDisposal and scheduleFlush do nothing, so clean-up cannot queue work on
    // a container that is going away.
    m_tearingDown = true;
    const auto elements = m_elements.values();
    // Clean-up of all entries runs first, while the values and elements of the others still exist.
    for (auto *element : elements) runDisposers(element);
    for (auto *element : elements) {
        element->m_dependencies.clear();
        element->m_dependents.clear();
        element->m_listeners.clear();
    }
    // Values go before the elements are deleted, so a value whose destructor touches another
    // entry's element still finds it there.
    for (auto *element : elements) {
        element->m_value.reset();
        element->m_previous.reset();
    }
    qDeleteAll(elements);
    m_elements.clear();
}

// Entries are keyed by the provider's address, not its name, so two providers may share a name, as
// family members do. The new element is owned by the map and is not built here.
ProviderElement *ProviderContainer::elementFor(const ProviderBase &provider) {
    auto it = m_elements.find(&provider);
    if (it != m_elements.end()) return it.value();
    auto *element = new ProviderElement(this, &provider);
    m_elements.insert(&provider, element);
    return element;
}

// An entry that is stale or whose build failed also counts as existing; asking neither creates nor
// builds it.
bool ProviderContainer::exists(const ProviderBase &provider) const {
    auto *element = m_elements.value(&provider);
    return element && element->state() != ProviderElement::State::Unbuilt;
}

// The override belongs to this container and leaves the provider object as it is. An entry already
// built is invalidated, so its next build uses the replacement.
void ProviderContainer::overrideProvider(const ProviderBase &provider, ProviderBase::Build build) {
    m_overrides.insert(&provider, std::move(build));
    if (m_elements.contains(&provider)) invalidate(provider);
}

ErasedValue ProviderContainer::readErased(const ProviderBase &provider, ProviderElement *dependent, WatchKind kind) {
    ProviderElement *element = elementFor(provider);
    if (dependent == element) throw std::logic_error("provider_watches_itself");
    // Settled before the link is made, so a change of version caused by this very build is not
    // reported back to a first-time reader as a change under it.
    ensureBuilt(element);
    if (dependent) {
        // The entry waits to be built again (it was invalidated during its build): the
        // dependent's value goes out of date with it.
        if (element->m_state == ProviderElement::State::MaybeStale &&
            dependent->m_state == ProviderElement::State::Building)
            noteAfterBuild(dependent, ProviderElement::AfterBuild::CheckLater);
        // setValue and markChanged raise the value version alone, while a rebuild with a different
        // result raises both. A reader linked by Identity, such as one using watchNotifier, is
        // thus not rebuilt on state changes.
        const quint64 seen = kind == WatchKind::Value ? element->m_valueVersion : element->m_buildVersion;
        auto existing = dependent->m_dependencies.find(element);
        // A value link is the stronger one; keep it when both kinds are asked for.
        if (existing == dependent->m_dependencies.end() || kind == WatchKind::Value) {
            // Both directions are stored: m_dependencies for the version check of the reader,
            // m_dependents for passing marks upwards. They have to be changed together.
            dependent->m_dependencies.insert(element, {kind, seen});
            element->m_dependents.insert(dependent, kind);
        }
    } else {
        // A plain read does not keep an auto-dispose entry alive: without listeners or dependents
        // it is queued and goes at the next flush.
        considerDisposal(element);
    }
    // Thrown after the link is recorded, so a dependent that fails because of this error is still
    // marked when the entry recovers.
    if (element->m_error) std::rethrow_exception(element->m_error);
    return element->m_value;
}

// Brings the dependencies up to date one by one and compares versions. If a dependency was rebuilt
// to an equal value, its version stays at, say, 5, matches the 5 seen, and this entry need not be
// built. It walks a copy, because those builds can change the links.
bool ProviderContainer::dependenciesChanged(ProviderElement *element) {
    const auto dependencies = element->m_dependencies;
    for (auto it = dependencies.begin(); it != dependencies.end(); ++it) {
        ProviderElement *dependency = it.key();
        if (!m_elements.contains(dependency->provider()) || m_elements.value(dependency->provider()) != dependency)
            return true;
        try {
            ensureBuilt(dependency);
        } catch (...) {
            return true; // a cycle or the like: rebuild and let the build report it
        }
        const quint64 now =
            it.value().kind == WatchKind::Value ? dependency->m_valueVersion : dependency->m_buildVersion;
        if (now != it.value().seenVersion) return true;
        // Settling a dependency can change this entry too. Fresh means it has been dealt with
        // already, so no change is reported; any other state calls for a build.
        if (element->m_state != ProviderElement::State::MaybeStale)
            return element->m_state != ProviderElement::State::Fresh;
    }
    return false;
}

// Repeats while a build reports that something it watched changed under it. With the limit of 3,
// the first build may be followed by three more; if the fourth still reports a change, the entry
// is given an error.
void ProviderContainer::ensureBuilt(ProviderElement *element) {
    QPointer<ProviderElement> guard(element);
    for (int rebuilds = 0; buildIfNeeded(element); ++rebuilds) {
        if (!guard) return;
        if (rebuilds < kMaxRebuildsAfterChange) continue;
        // Every build changes what it watches: it can never settle.
        element->m_state = ProviderElement::State::Fresh;
        // The error is stored, not thrown, and the entry counts as Fresh. Readers get it from
        // readErased, and no new build is tried until a dependency changes or the entry is
        // invalidated.
        element->m_error = std::make_exception_ptr(std::logic_error(
            "provider_cycle: " + element->provider()->name().toStdString() + " changes what it watches"));
        // Both versions rise so that dependents of either kind see a difference and learn of the
        // failure.
        ++element->m_valueVersion;
        ++element->m_buildVersion;
        cascadeChange(element);
        return;
    }
}

// Several notes during one build merge into the strongest by the order of the enum values, so that
// order matters.
void ProviderContainer::noteAfterBuild(ProviderElement *element, ProviderElement::AfterBuild what) {
    element->m_afterBuild = std::max(element->m_afterBuild, what);
}

// Returns true when the entry has to be checked again at once, which ensureBuilt does. A cyclic
// read throws from here; an exception from the build function is stored in the element instead.
bool ProviderContainer::buildIfNeeded(ProviderElement *element) {
    using State = ProviderElement::State;
    using AfterBuild = ProviderElement::AfterBuild;
    if (element->m_state == State::Fresh) return false;
    // Reached when A reads B and B reads A: A is still Building, so this throws instead of
    // recursing without end.
    if (element->m_state == State::Building)
        throw std::logic_error("provider_cycle: " + element->provider()->name().toStdString());

    if (element->m_state == State::MaybeStale) {
        // An explicit invalidation during the last build skips the version check, since the
        // dependencies may well be unchanged.
        if (!element->m_rebuildRequested) {
            QPointer<ProviderElement> guard(element);
            const bool changed = dependenciesChanged(element);
            if (!guard) return false;
            if (element->m_state == State::Fresh) return false;
            if (!changed && element->m_state == State::MaybeStale) {
                element->m_state = State::Fresh;
                return false;
            }
        }
        // The check may have made the entry Stale already. A second dropValue would then overwrite
        // m_previous with the empty m_value and lose the last data.
        if (element->m_state == State::MaybeStale) dropValue(element);
    }

    const bool rebuilding = element->m_state == State::Stale;
    const auto oldDependencies = element->m_dependencies.keys();
    // Links are made anew by what this build watches, so a dependency it no longer reads stops
    // affecting it. One that is watched again survives, because disposal is just queued here and
    // checked once more in flush().
    element->m_dependencies.clear();
    for (auto *dependency : oldDependencies) {
        dependency->m_dependents.remove(element);
        considerDisposal(dependency);
    }

    element->m_state = State::Building;
    element->m_afterBuild = AfterBuild::Keep;
    // Tokens and Refs handed to this build carry this number.
    const quint64 generation = ++element->m_generation;
    element->m_error = nullptr;
    element->m_valueSetWhileBuilding.reset();
    ErasedValue old = std::move(element->m_previous);
    element->m_previous.reset();
    static const ErasedValue none;
    // A value of an earlier era (another account's) is not shown while the entry reloads.
    const QVariant era = property(kProviderEra);
    // Entries stamped before startProviderEra differ here. The old value is then withheld from the
    // build function, yet it still takes part in the equality check below.
    const bool sameEra = element->property(kProviderEra) == era;
    element->setProperty(kProviderEra, era);
    const ErasedValue &previous = element->provider()->keepsPreviousValue() && sameEra ? old : none;

    const auto overridden = m_overrides.constFind(element->provider());
    const ProviderBase::Build &build =
        overridden != m_overrides.constEnd() ? overridden.value() : element->provider()->build();

    QPointer<ProviderElement> guard(element);
    // While this is above zero, listener calls are put off and a flush reschedules itself.
    ++m_buildDepth;
    ErasedValue value;
    std::exception_ptr error;
    try {
        Ref ref(this, element, generation);
        value = build(ref, previous);
    } catch (...) {
        error = std::current_exception();
    }
    --m_buildDepth;
    // The build may have led to the element's deletion, so it must not be touched after this point
    // without the guard.
    if (!guard) return false;

    // A value delivered through the token during the build wins over the returned one. If a
    // stream's build calls sink.add(5) at once, readers see data 5 and not the loading value that
    // the wrapper returns.
    if (element->m_valueSetWhileBuilding) value = std::move(element->m_valueSetWhileBuilding);
    const auto &equals = element->provider()->equals();
    // Needs a rebuild without error, an old value and a type with ==. Going from 3 to 3 leaves the
    // versions alone, so dependents keep their values. Future and stream entries pass no
    // comparison, so a rebuild of theirs counts as a change.
    const bool same = rebuilding && !error && old && value && equals && equals(old, value);
    old.reset(); // the dropped value goes now
    element->m_value = std::move(value);
    element->m_error = error;
    element->m_state = State::Fresh;
    if (!same) {
        ++element->m_valueVersion;
        ++element->m_buildVersion;
        cascadeChange(element);
    }

    // The value stays for the reader that asked; the entry and its dependants are marked
    // possibly stale, and a listened entry is brought up to date on the next turn.
    const AfterBuild after = std::exchange(element->m_afterBuild, AfterBuild::Keep);
    if (after == AfterBuild::Rebuild) element->m_rebuildRequested = true;
    // Has to come after the state became Fresh, as markMaybeStale passes over other settled
    // states.
    if (after != AfterBuild::Keep) markMaybeStale(element);
    // A first build does not notify; a new listener gets the initial value through
    // fireImmediately.
    if (rebuilding && !same && !element->m_listeners.empty()) notifyListeners(element);
    return guard && after == AfterBuild::CheckNow;
}

void ProviderContainer::invalidate(const ProviderBase &provider) {
    auto *element = m_elements.value(&provider);
    if (!element) return;
    // A running build cannot be dropped midway, so the wish is noted. The reader still gets this
    // build's value, and the rebuild comes with the next read or flush.
    if (element->m_state == ProviderElement::State::Building) {
        noteAfterBuild(element, ProviderElement::AfterBuild::Rebuild);
        return;
    }
    markStale(element);
}

// Clean-up runs before the value is moved away, so callbacks can still rely on the object they
// belong to.
void ProviderContainer::dropValue(ProviderElement *element) {
    runDisposers(element);
    ++element->m_generation; // late results of the dropped build are ignored from now on
    // Kept until the rebuild: compared with the new value, and shown while an async
    // entry reloads.
    element->m_previous = std::move(element->m_value);
    element->m_value.reset();
    element->m_error = nullptr;
    element->m_rebuildRequested = false;
    element->m_state = ProviderElement::State::Stale;
}

// Without listeners the entry just stays stale until somebody reads it. Dependents are marked as
// possibly stale, since the rebuild may give an equal value.
void ProviderContainer::markStale(ProviderElement *element) {
    using State = ProviderElement::State;
    if (element->m_state != State::Fresh && element->m_state != State::MaybeStale) return;
    dropValue(element);
    if (!element->m_listeners.empty()) scheduleFlush();
    const auto dependents = element->m_dependents.keys();
    for (auto *dependent : dependents) markMaybeStale(dependent);
}

void ProviderContainer::markMaybeStale(ProviderElement *element) {
    if (element->m_state == ProviderElement::State::Building) {
        // Something this build already watched changed under it.
        noteAfterBuild(element, ProviderElement::AfterBuild::CheckNow);
        return;
    }
    // An entry that is already marked has passed the mark on, and readErased takes care of
    // dependents that link to it later. The walk can stop here, so an entry reached by two paths
    // is walked once.
    if (element->m_state != ProviderElement::State::Fresh) return;
    element->m_state = ProviderElement::State::MaybeStale;
    if (!element->m_listeners.empty()) scheduleFlush();
    const auto dependents = element->m_dependents.keys();
    for (auto *dependent : dependents) markMaybeStale(dependent);
}

// Identity dependents are marked as well; their check then finds the build version unchanged and
// makes them Fresh again without a build.
void ProviderContainer::cascadeChange(ProviderElement *element) {
    const auto dependents = element->m_dependents.keys();
    for (auto *dependent : dependents) markMaybeStale(dependent);
}

void ProviderContainer::setValue(ProviderElement *element, quint64 generation, ErasedValue value) {
    using State = ProviderElement::State;
    // Example: a future started in build 4 finishes after an invalidation raised the generation to
    // 5, and its result is ignored.
    if (!element || element->generation() != generation) return;
    if (element->m_state == State::Building) {
        element->m_valueSetWhileBuilding = std::move(value);
        return;
    }
    if (element->m_state != State::Fresh && element->m_state != State::MaybeStale) return;
    element->m_value = std::move(value);
    element->m_error = nullptr;
    // Raised without comparing old and new, so setting an equal value still rebuilds value
    // dependents and calls listeners. The build version stays, so those awaiting the future or
    // holding the notifier are not rebuilt.
    ++element->m_valueVersion;
    cascadeChange(element);
    notifyListeners(element);
}

void ProviderContainer::markChanged(ProviderElement *element, quint64 generation) {
    using State = ProviderElement::State;
    if (!element || element->generation() != generation) return;
    // A change during the build needs no note, as readers take the state from the object itself
    // once the build is done.
    if (element->m_state != State::Fresh && element->m_state != State::MaybeStale) return;
    ++element->m_valueVersion;
    cascadeChange(element);
    notifyListeners(element);
}

void ProviderContainer::runDisposers(ProviderElement *element) {
    // Moved out first, so a callback that registers another one does not alter the list being
    // walked.
    auto disposers = std::move(element->m_disposers);
    element->m_disposers.clear();
    for (auto &dispose : disposers) dispose();
}

void ProviderContainer::notifyListeners(ProviderElement *element) {
    if (element->m_listeners.empty()) return;
    if (m_buildDepth > 0) {
        // Never call out while an entry is being built; deliver on the next flush.
        element->m_notifyPending = true;
        scheduleFlush();
        return;
    }
    callListeners(element);
}

void ProviderContainer::callListeners(ProviderElement *element) {
    element->m_notifyPending = false;
    if (element->m_state != ProviderElement::State::Fresh && element->m_state != ProviderElement::State::MaybeStale)
        return;
    // A failed build is not delivered to listeners; readers meet it as an exception. Failures of
    // future and stream entries are ordinary AsyncValue values and do get through.
    if (element->m_error) return;
    QPointer<ProviderElement> guard(element);
    // The shared pointer keeps the value alive for the whole round, even if a callback invalidates
    // the entry.
    const ErasedValue value = element->m_value;
    // Callbacks may add or remove listeners, so the ids are copied and looked up again before the
    // call. One removed meanwhile is skipped; one added meanwhile is not part of this round.
    std::vector<quint64> ids;
    ids.reserve(element->m_listeners.size());
    for (const auto &l : element->m_listeners) ids.push_back(l.id);
    for (quint64 id : ids) {
        if (!guard) return;
        std::function<void(const ErasedValue &)> callback;
        for (const auto &l : element->m_listeners) {
            if (l.id != id) continue;
            if (l.hasContext && !l.context) break; // the listener's owner is gone
            callback = l.callback;
            break;
        }
        if (callback) callback(value);
    }
}

ListenerHandle ProviderContainer::listenErased(const ProviderBase &provider, QObject *context,
                                               std::function<void(const ErasedValue &)> callback,
                                               bool fireImmediately) {
    ProviderElement *element = elementFor(provider);
    const quint64 id = m_nextListenerId++;
    // Registered before the build, so the entry already counts as used while it is being built.
    element->m_listeners.push_back({id, context != nullptr, QPointer<QObject>(context), std::move(callback)});
    if (context) {
        QPointer<ProviderElement> guard(element);
        // The element is the receiver, so the connection ends with it if the entry goes before the
        // listener's owner.
        QObject::connect(context, &QObject::destroyed, element, [this, guard, id] {
            if (guard) removeListener(guard, id);
        });
    }
    try {
        ensureBuilt(element);
    } catch (...) {
        // Reached for a cycle found while building. An ordinary build error does not throw here:
        // the listener stays and is called once a later build succeeds.
        removeListener(element, id);
        throw;
    }
    const bool hasValue =
        element->m_state == ProviderElement::State::Fresh || element->m_state == ProviderElement::State::MaybeStale;
    if (fireImmediately && hasValue && !element->m_error) {
        const ErasedValue value = element->m_value;
        for (const auto &l : element->m_listeners)
            if (l.id == id) {
                // Copied because the callback may remove its own listener, which would destroy the
                // stored function while it runs. The loop is left right after for the same reason.
                auto cb = l.callback;
                cb(value);
                break;
            }
    }
    return ListenerHandle(element, id);
}

void ProviderContainer::removeListener(ProviderElement *element, quint64 id) {
    auto &listeners = element->m_listeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (it->id == id) {
            listeners.erase(it);
            break;
        }
    }
    considerDisposal(element);
}

// Queues the entry without deleting it, since callers go on using the pointer and a new reader may
// arrive before the flush.
void ProviderContainer::considerDisposal(ProviderElement *element) {
    if (m_tearingDown || !element->provider()->isAutoDispose()) return;
    if (!element->m_listeners.empty() || !element->m_dependents.isEmpty()) return;
    for (const auto &candidate : std::as_const(m_disposalCandidates))
        if (candidate == element) return;
    m_disposalCandidates.append(element);
    scheduleFlush();
}

void ProviderContainer::disposeElement(ProviderElement *element) {
    runDisposers(element);
    const auto dependencies = element->m_dependencies.keys();
    element->m_dependencies.clear();
    // Taken out of the map before the delete, so a later read creates a new element instead of
    // finding this one.
    m_elements.remove(element->provider());
    for (auto *dependency : dependencies) {
        dependency->m_dependents.remove(element);
        // Dependencies left unused join the queue that flush() is emptying, so a chain A, B, C of
        // auto-dispose entries goes in a single flush.
        considerDisposal(dependency);
    }
    delete element;
}

void ProviderContainer::scheduleFlush() {
    // Many requests share one queued call.
    if (m_flushScheduled || m_tearingDown) return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void ProviderContainer::flush() {
    // Cleared first, so that work done during this flush can schedule the next one.
    m_flushScheduled = false;
    // Possible when a build runs a nested event loop; rebuilding or deleting entries under it is
    // put off.
    if (m_buildDepth > 0) {
        scheduleFlush();
        return;
    }
    // Listened entries: rebuild the stale ones and deliver pending notifications.
    QList<QPointer<ProviderElement>> listened;
    // Collected as guarded pointers, because the rebuilds below can add entries to the map or
    // remove them.
    for (auto *element : std::as_const(m_elements))
        if (!element->m_listeners.empty() || element->m_notifyPending) listened.append(element);
    for (const auto &element : std::as_const(listened)) {
        if (!element) continue;
        const auto state = element->m_state;
        if ((state == ProviderElement::State::Stale || state == ProviderElement::State::MaybeStale) &&
            !element->m_listeners.empty()) {
            try {
                ensureBuilt(element); // notifies its listeners
            } catch (...) {
                // A failing build keeps its error for the next reader.
            }
            // Picks up a notification that was put off because the change happened inside a build.
            if (element && element->m_notifyPending) callListeners(element);
        } else if (element->m_notifyPending) {
            callListeners(element);
        }
    }
    // Auto-dispose entries that nothing uses any more.
    while (!m_disposalCandidates.isEmpty()) {
        QPointer<ProviderElement> element = m_disposalCandidates.takeFirst();
        if (!element || element->m_state == ProviderElement::State::Building) continue;
        // Checked again, as the entry may have gained a listener or a dependent since it was
        // queued.
        if (!element->m_listeners.empty() || !element->m_dependents.isEmpty()) continue;
        disposeElement(element);
    }
}
