/*
 * Pins down how a ProviderContainer builds, keeps, rebuilds and drops its entries. The providers
 * are global descriptions that form small dependency graphs, while the values live in the
 * container made by each test. Build functions count their runs in `counts`, and the tests compare
 * these numbers with the values they read to tell a rebuild from a kept value. Asynchronous
 * entries wait on one shared gate that a test opens when it wants the data to arrive. Counters and
 * gate outlive a container, so init() resets them before each test.
 */
#include "core/async/completion_signal.h"
#include "core/providers/provider.h"
#include "core/providers/provider_era.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <stdexcept>

namespace {

// Build counters of the test entries; reset by every test.
struct Counts {
    int root = 0;
    int middle = 0;
    int leaf = 0;
    int side = 0;
    int sideOfRoot = 0;
    // Counts clean-ups, not builds. It goes up when a build of middleProvider is dropped, which
    // can be well before the next build.
    int disposedMiddle = 0;
    int family = 0;
    int autoDisposed = 0;
    int autoBuilt = 0;
    int box = 0;
    int boxChild = 0;
    int boxGrandChild = 0;
    // Shared by the entries in changingBuildEntries. A data row reads just one of them, so the sum
    // is that entry's own number of builds.
    int changingBuilds = 0;
    int selfRefreshing = 0;
    int selfRefreshingDisposed = 0;
};
Counts counts;

//   root <- middle <- leaf
//   root <- sideOfRoot          side (alone)
StateProvider<int> rootProvider("rootProvider", [](Ref &) {
    ++counts.root;
    return 1;
});
// With root at 1 this gives 10 and leafProvider gives 11; with root at 2 they give 20 and 21.
Provider<int> middleProvider("middleProvider", [](Ref &ref) {
    ++counts.middle;
    // Registered anew by each build, so each dropped build runs its own clean-up once.
    ref.onDispose([] { ++counts.disposedMiddle; });
    return ref.watch(rootProvider) * 10;
});
Provider<int> leafProvider("leafProvider", [](Ref &ref) {
    ++counts.leaf;
    return ref.watch(middleProvider) + 1;
});
Provider<int> sideProvider("sideProvider", [](Ref &) {
    ++counts.side;
    return 5;
});
// watch() makes this entry depend on root, while read() takes the value of side without a link.
// The first result is 1 + 5 = 6.
Provider<int> sideOfRootProvider("sideOfRootProvider", [](Ref &ref) {
    ++counts.sideOfRoot;
    return ref.watch(rootProvider) + ref.read(sideProvider);
});

// A value without ==: every rebuild counts as a change.
struct Box {
    int v = 0;
};
// The build number is also the value: the first build gives 1, the second 2, and
// boxGrandChildProvider goes from 11 to 21.
Provider<Box> boxProvider("boxProvider", [](Ref &) { return Box{++counts.box}; });
Provider<int> boxChildProvider("boxChildProvider", [](Ref &ref) {
    ++counts.boxChild;
    return ref.watch(boxProvider).v * 10;
});
Provider<int> boxGrandChildProvider("boxGrandChildProvider", [](Ref &ref) {
    ++counts.boxGrandChild;
    return ref.watch(boxChildProvider) + 1;
});

Provider<QString> autoDisposeProvider(
    "autoDisposeProvider",
    [](Ref &ref) {
        ++counts.autoBuilt;
        ref.onDispose([] { ++counts.autoDisposed; });
        return QStringLiteral("x");
    },
    ProviderLifetime::AutoDispose);

// Equality and qHash() must cover the same fields. If they disagreed, equal arguments could miss
// each other in a hash lookup and get separate entries.
struct Key {
    QString name;
    bool flag = false;
    bool operator==(const Key &other) const { return name == other.name && flag == other.flag; }
};
size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.name, key.flag); }

ProviderFamily<Provider<QString>, Key> labelProvider("labelProvider", [](Ref &, const Key &key) {
    ++counts.family;
    return key.name + (key.flag ? QStringLiteral("!") : QString());
});

// Asynchronous entries finish when the test opens their gate.
struct Gate {
    // Shared by all pending loads: one fire() finishes each load that waits at that moment. A load
    // started later waits for the next fire().
    CompletionSignal signal;
    int value = 0;
    bool fail = false;
    int started = 0;
};
Gate gate;

// Runs up to the wait as soon as it is called, so number and failure flag are fixed when the load
// starts. A later load or a changed `fail` does not alter one that is already waiting; the first
// load gives 1, the second 2.
QCoro::Task<int> gatedValue(Gate *g) {
    ++g->started;
    const int value = ++g->value;
    const bool fail = g->fail;
    co_await qCoro(&g->signal, &CompletionSignal::fired);
    if (fail) throw std::runtime_error("load failed");
    co_return value;
}

FutureProvider<int> asyncProvider("asyncProvider", [](Ref &) { return gatedValue(&gate); });

// Gives -2 while there is no data yet, and 2 once the value 1 has arrived.
Provider<int> afterAsyncProvider("afterAsyncProvider",
                                 [](Ref &ref) { return ref.watch(asyncProvider).valueOr(-1) * 2; });

struct CounterState {
    int count = 0;
};
class CounterNotifier : public Notifier<CounterState> {
public:
    // Puts a new state in place of the old one through setState(), which is how listeners and
    // watchers learn of it.
    void increment() { setState({state().count + 1}); }
};
NotifierProvider<CounterNotifier> counterProvider("counterProvider",
                                                  [](Ref &) { return std::make_shared<CounterNotifier>(); });
Provider<QString> counterLabelProvider("counterLabelProvider",
                                       [](Ref &ref) { return QString::number(ref.watch(counterProvider).count); });

// The pointer lets cycleBProvider reach cycleAProvider, which is defined after it. It is null at
// first and must be set before either entry is read.
const Provider<int> *cycleTarget = nullptr;
Provider<int> cycleBProvider("cycleBProvider", [](Ref &ref) { return ref.watch(*cycleTarget) + 1; });
Provider<int> cycleAProvider("cycleAProvider", [](Ref &ref) { return ref.watch(cycleBProvider) + 1; });

class Source : public QObject {
    Q_OBJECT
public:
    void emitValue(int v) { Q_EMIT value(v); }
Q_SIGNALS:
    void value(int v);
};
Source streamSource;
StreamProvider<int> streamProvider("streamProvider", [](Ref &ref, StreamSink<int> sink) {
    // The source is global and outlives the containers. The connection ends with the sink's
    // context object, or earlier when the clean-up below runs because this build was dropped.
    auto connection = QObject::connect(&streamSource, &Source::value, sink.context(), [sink](int v) { sink.add(v); });
    ref.onDispose([connection] { QObject::disconnect(connection); });
});

// Builds during which something they watch changes: the change comes from the build itself,
// from a state holder it calls, from an entry built meanwhile, or is an invalidation.
Provider<int> settingRootProvider("settingRootProvider", [](Ref &ref) {
    ++counts.changingBuilds;
    const int root = ref.watch(rootProvider);
    // The condition lets the entry settle: the first build sees 1 and sets 2, the second sees 2,
    // changes nothing and returns 200.
    if (root == 1) rootProvider.set(ref.container(), 2);
    return root * 100;
});
Provider<int> bumpingCounterProvider("bumpingCounterProvider", [](Ref &ref) {
    ++counts.changingBuilds;
    const int count = ref.watch(counterProvider).count;
    // Settles in the same way: the first build sees 0 and raises it to 1, the second returns 100.
    if (count == 0) counterProvider.notifier(ref.container())->increment();
    return count * 100;
});
// Does not watch root, so it is not rebuilt by its own change and sets the value just once per
// container.
Provider<int> rootSetterProvider("rootSetterProvider", [](Ref &ref) {
    rootProvider.set(ref.container(), 2);
    return 0;
});
Provider<int> rootThenSetterProvider("rootThenSetterProvider", [](Ref &ref) {
    ++counts.changingBuilds;
    // Root is watched before the entry that changes it is built. The first pass therefore holds 1
    // while root is already 2; the second gives 2 * 100 + 0 = 200, with the setter's value kept.
    const int root = ref.watch(rootProvider);
    return root * 100 + ref.watch(rootSetterProvider);
});
Provider<int> invalidatingBoxProvider("invalidatingBoxProvider", [](Ref &ref) {
    ++counts.changingBuilds;
    const int box = ref.watch(boxProvider).v;
    // Only the first box is thrown away. The repeated build gets box 2, leaves it alone and
    // returns 200.
    if (box == 1) ref.invalidate(boxProvider);
    return box * 100;
});
// Changes what it watches on every build.
Provider<int> restlessProvider("restlessProvider", [](Ref &ref) {
    // There is no condition here, so each build makes its own input outdated and no number of
    // repeats settles it.
    const int root = ref.watch(rootProvider);
    rootProvider.set(ref.container(), root + 1);
    return root;
});
// The position in this list is the `entry` number of the data rows and also the index into the
// final expected values. A change of order has to be made in all three places.
const QList<const Provider<int> *> changingBuildEntries{&settingRootProvider, &bumpingCounterProvider,
                                                        &rootThenSetterProvider, &invalidatingBoxProvider};

// Asks to be built again while its first build runs.
Provider<QString> selfRefreshingProvider("selfRefreshingProvider", [](Ref &ref) {
    // Only build 1 asks for another one, so the second value, "build 2", stays.
    const int build = ++counts.selfRefreshing;
    ref.onDispose([] { ++counts.selfRefreshingDisposed; });
    if (build == 1) ref.invalidateSelf();
    return QStringLiteral("build %1").arg(build);
});
Provider<QString> selfRefreshingWatcherProvider("selfRefreshingWatcherProvider", [](Ref &ref) {
    return ref.watch(selfRefreshingProvider) + QStringLiteral("!");
});

} // namespace

class ProviderContainerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The gate is reset field by field because its signal is a QObject and cannot be assigned.
    void init() {
        counts = Counts{};
        gate.value = 0;
        gate.fail = false;
        gate.started = 0;
    }

    void nothingIsBuiltBeforeItIsRead() {
        ProviderContainer container;
        QVERIFY(!container.exists(leafProvider));
        QVERIFY(!container.exists(rootProvider));
        QCOMPARE(counts.root + counts.middle + counts.leaf, 0);
        // Reading the leaf builds what it watches on the way: root 1, middle 10, leaf 11. The side
        // entry is not on that path and stays unbuilt.
        QCOMPARE(container.read(leafProvider), 11);
        QVERIFY(container.exists(leafProvider));
        QVERIFY(container.exists(rootProvider));
        QVERIFY(!container.exists(sideProvider));
        QCOMPARE(container.read(leafProvider), 11);
        QCOMPARE(counts.leaf, 1); // built once, then kept
    }

    // The box chain and the root graph share nothing. Invalidating the box rebuilds its three
    // entries, while the five others stay at one build each, which is the sum of 5 at the end.
    void invalidationRebuildsOnlyTheDependants() {
        ProviderContainer container;
        QCOMPARE(container.read(boxGrandChildProvider), 11);
        QCOMPARE(container.read(leafProvider), 11);
        QCOMPARE(container.read(sideOfRootProvider), 6);

        container.invalidate(boxProvider);
        QCOMPARE(counts.box, 1); // rebuilt on the next read, not at once
        QCOMPARE(container.read(boxGrandChildProvider), 21);
        QCOMPARE(counts.box, 2);
        QCOMPARE(counts.boxChild, 2);
        QCOMPARE(counts.boxGrandChild, 2);
        QCOMPARE(counts.root + counts.middle + counts.leaf + counts.side + counts.sideOfRoot, 5);
    }

    void aRebuildToAnEqualValueLeavesDependantsAlone() {
        ProviderContainer container;
        container.read(leafProvider);
        container.read(boxGrandChildProvider);

        // Dropping and building are separate steps: the clean-up runs now, the new build on the
        // next read. The leaf is then kept because its input compares equal to the old one.
        container.invalidate(middleProvider);
        QCOMPARE(counts.disposedMiddle, 1); // dropped at once
        QCOMPARE(container.read(leafProvider), 11);
        QCOMPARE(counts.middle, 2);
        QCOMPARE(counts.leaf, 1); // middle came back as 10 again
        QCOMPARE(counts.root, 1);

        // Invalidation goes down to dependants, not up to sources. The box is not built again, so
        // its child comes back as 10 and the grandchild stays at 11.
        container.invalidate(boxChildProvider);
        QCOMPARE(container.read(boxGrandChildProvider), 11);
        QCOMPARE(counts.boxChild, 2);
        QCOMPARE(counts.boxGrandChild, 1);
        QCOMPARE(counts.box, 1);
    }

    void changingAValueRebuildsWatchersButNotReaders() {
        ProviderContainer container;
        QCOMPARE(container.read(leafProvider), 11);
        QCOMPARE(container.read(sideOfRootProvider), 6);
        // Both watchers follow: 2 * 10 + 1 = 21 and 2 + 5 = 7. The update further down adds one to
        // the current value, which makes root 3 and middle 30.
        rootProvider.set(container, 2);
        QCOMPARE(container.read(leafProvider), 21);
        QCOMPARE(container.read(sideOfRootProvider), 7);
        QCOMPARE(counts.side, 1); // read, not watched: never rebuilt
        rootProvider.update(container, [](int v) { return v + 1; });
        QCOMPARE(container.read(middleProvider), 30);
    }

    void aFamilyGivesOneEntryPerArgument() {
        ProviderContainer container;
        const Key a{QStringLiteral("a"), false};
        const Key aFlagged{QStringLiteral("a"), true};
        // Equal arguments lead to the same provider object, and a container keeps its values per
        // provider object.
        QCOMPARE(&labelProvider(a), &labelProvider(Key{QStringLiteral("a"), false}));
        QVERIFY(&labelProvider(a) != &labelProvider(aFlagged));
        QCOMPARE(container.read(labelProvider(a)), QStringLiteral("a"));
        QCOMPARE(container.read(labelProvider(aFlagged)), QStringLiteral("a!"));
        QCOMPARE(container.read(labelProvider(Key{QStringLiteral("a"), false})), QStringLiteral("a"));
        QCOMPARE(counts.family, 2);
        // Two builds so far. Dropping one argument adds one build (3), dropping the whole family
        // adds two (5).
        container.invalidate(labelProvider(a));
        container.read(labelProvider(a));
        container.read(labelProvider(aFlagged));
        QCOMPARE(counts.family, 3);
        labelProvider.invalidateAll(container);
        container.read(labelProvider(a));
        container.read(labelProvider(aFlagged));
        QCOMPARE(counts.family, 5);
    }

    void anAsyncEntryKeepsItsDataWhileReloading() {
        ProviderContainer container;
        QList<AsyncValue<int>> seen;
        QObject screen;
        // The first loading state is not reported to this listener: `seen` holds a single value
        // after the data has come.
        container.listen(asyncProvider, &screen, [&](const AsyncValue<int> &v) { seen.append(v); });
        QVERIFY(container.read(asyncProvider).isLoading());
        QVERIFY(!container.read(asyncProvider).hasValue());
        QCOMPARE(container.read(afterAsyncProvider), -2);

        gate.signal.fire();
        QVERIFY(processEventsUntil([&] { return !container.read(asyncProvider).isLoading(); }));
        QCOMPARE(container.read(asyncProvider).value(), std::optional<int>(1));
        QCOMPARE(container.read(afterAsyncProvider), 2); // rebuilt when the data came
        QCOMPARE(seen.size(), 1);

        container.invalidate(asyncProvider);
        container.flush(); // listened: rebuilt at once, loading with the last data
        QCOMPARE(gate.started, 2);
        const auto reloading = container.read(asyncProvider);
        QVERIFY(reloading.isReloading());
        QCOMPARE(reloading.value(), std::optional<int>(1));
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen.last().isReloading());

        // Set before the invalidation, because a load copies the flag when it starts. The second
        // load is still waiting and is released by the same fire(), but its build was dropped, so
        // the last good data remains 1 and does not become 2.
        gate.fail = true;
        container.invalidate(asyncProvider);
        container.flush();
        gate.signal.fire();
        QVERIFY(processEventsUntil([&] { return container.read(asyncProvider).hasError(); }));
        const auto failed = container.read(asyncProvider);
        QVERIFY(!failed.isLoading());
        QCOMPARE(failed.value(), std::optional<int>(1)); // the last good data is still there
        // The error keeps its type, so a reader can rethrow and catch it as the original
        // exception.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(failed.error()));
        QCOMPARE(seen.last().status(), AsyncValue<int>::Status::Error);
    }

    // After a new era (another account), a reloading entry shows nothing of before; within
    // one era it keeps its last data while it reloads.
    void aNewEraReloadsWithoutTheLastData() {
        // Three loads run here. The second starts after the new era and shows no old value; the
        // third starts within that era and shows 2 while it loads.
        ProviderContainer container;
        container.read(asyncProvider);
        gate.signal.fire();
        QVERIFY(processEventsUntil([&] { return !container.read(asyncProvider).isLoading(); }));
        QCOMPARE(container.read(asyncProvider).value(), std::optional<int>(1));

        // The era has to begin before the invalidation, so that the reload started by the next
        // read already belongs to it.
        startProviderEra(container);
        container.invalidate(asyncProvider);
        const auto reloading = container.read(asyncProvider);
        QVERIFY(reloading.isLoading());
        QVERIFY(!reloading.hasValue());
        gate.signal.fire();
        QVERIFY(processEventsUntil([&] { return !container.read(asyncProvider).isLoading(); }));
        QCOMPARE(container.read(asyncProvider).value(), std::optional<int>(2));

        container.invalidate(asyncProvider);
        QCOMPARE(container.read(asyncProvider).value(), std::optional<int>(2)); // same era: kept
        // Lets the third load through, so that it is not still waiting on the shared gate when a
        // later test fires it.
        gate.signal.fire();
        QVERIFY(processEventsUntil([&] { return !container.read(asyncProvider).isLoading(); }));
    }

    // Both loads resume on the same signal. If the result of the dropped build got through, it
    // would end the loading state with the value 1.
    void aLateResultOfADroppedBuildIsIgnored() {
        ProviderContainer container;
        container.read(asyncProvider); // value 1 pending
        container.invalidate(asyncProvider);
        container.read(asyncProvider); // value 2 pending
        gate.signal.fire();            // both finish
        QVERIFY(processEventsUntil([&] { return !container.read(asyncProvider).isLoading(); }));
        QCOMPARE(container.read(asyncProvider).value(), std::optional<int>(2));
    }

    void theFutureOfAnAsyncEntryCanBeAwaited() {
        ProviderContainer container;
        // Asking for the future already starts the load. It has to be waiting before the gate
        // fires, because a wait that begins afterwards misses that signal. The count of 1 shows
        // that awaiting joins this load and starts no second one.
        auto task = asyncProvider.future(container);
        gate.signal.fire();
        QCOMPARE(QCoro::waitFor(task), 1);
        QCOMPARE(gate.started, 1);
    }

    void aListenerHearsRebuildsUntilItsContextDies() {
        ManualClock clock;
        ProviderContainer container;
        QList<int> heard;
        auto *screen = new QObject;
        container.listen(leafProvider, screen, [&](int v) { heard.append(v); });
        QCOMPARE(counts.leaf, 1); // listening reads
        rootProvider.set(container, 3);
        QVERIFY(heard.isEmpty()); // rebuilt on the next turn of the loop
        QVERIFY(processEventsUntil([&] { return !heard.isEmpty(); }));
        QCOMPARE(heard, QList<int>{31});

        // The listener goes with its context. Without that, the change to 4 would add 41 once the
        // clock has moved on.
        delete screen;
        rootProvider.set(container, 4);
        clock.advance(std::chrono::seconds(1));
        QCOMPARE(heard, QList<int>{31});
    }

    // The context has to be checked right before each call, not just when delivery begins. The
    // value may be set only once here, since the first listener would otherwise delete `second`
    // again.
    void aListenerWhoseContextDiesBeforeDeliveryIsNotCalled() {
        ProviderContainer container;
        int calls = 0;
        auto *first = new QObject;
        auto *second = new QObject;
        // The first listener deletes the second one's context while the change is delivered.
        container.listen(rootProvider, first, [&](int) {
            ++calls;
            delete second;
        });
        container.listen(rootProvider, second, [&](int) { ++calls; });
        rootProvider.set(container, 9);
        QCOMPARE(calls, 1);
        delete first;
    }

    void closingAHandleStopsTheListener() {
        ProviderContainer container;
        int calls = 0;
        // There is no context object here, so the handle is what ends the listening. The change to
        // 2 is heard, the one to 3 is not.
        auto handle = container.listen(rootProvider, nullptr, [&](int) { ++calls; });
        QVERIFY(handle.isActive());
        rootProvider.set(container, 2);
        handle.close();
        QVERIFY(!handle.isActive());
        rootProvider.set(container, 3);
        QCOMPARE(calls, 1);
    }

    void autoDisposeEntriesGoWhenNothingListens() {
        ProviderContainer container;
        auto handle = container.listen(autoDisposeProvider, nullptr, [](const QString &) {});
        container.flush();
        QCOMPARE(counts.autoBuilt, 1);
        QCOMPARE(counts.autoDisposed, 0);
        // Closing the last listener makes the entry disposable, and flush() carries that out
        // without waiting for the event loop.
        handle.close();
        container.flush();
        QCOMPARE(counts.autoDisposed, 1);
        QVERIFY(!container.exists(autoDisposeProvider));
        // A plain read builds it and lets it go again.
        container.read(autoDisposeProvider);
        QCOMPARE(counts.autoBuilt, 2);
        container.flush();
        QCOMPARE(counts.autoDisposed, 2);
        // Kept-alive entries stay although nothing uses them.
        container.read(sideProvider);
        container.flush();
        QVERIFY(container.exists(sideProvider));
    }

    // Changes reach the listener inside increment(), with no turn of the event loop between, so
    // both 1 and 2 are heard. The label is rebuilt when read and gives the latest count, "2".
    void aNotifierRebuildsItsWatchersOnEveryStateChange() {
        ProviderContainer container;
        QList<int> heard;
        QObject screen;
        container.listen(counterProvider, &screen, [&](const CounterState &s) { heard.append(s.count); });
        QCOMPARE(container.read(counterLabelProvider), QStringLiteral("0"));
        auto notifier = counterProvider.notifier(container);
        notifier->increment();
        notifier->increment();
        QCOMPARE(heard, (QList<int>{1, 2}));
        QCOMPARE(container.read(counterLabelProvider), QStringLiteral("2"));
        QCOMPARE(counterProvider.notifier(container), notifier);

        // Invalidating drops the notifier object along with its state. The test still holds the
        // old one, so calling it stays valid, but the entry's count remains 0.
        container.invalidate(counterProvider);
        auto fresh = counterProvider.notifier(container);
        QVERIFY(fresh != notifier);
        notifier->increment(); // the dropped object no longer reaches the registry
        QCOMPARE(container.read(counterProvider).count, 0);
    }

    void aStreamEntryFollowsItsSource() {
        ProviderContainer container;
        QVERIFY(container.read(streamProvider).isLoading());
        streamSource.emitValue(4);
        QCOMPARE(container.read(streamProvider).value(), std::optional<int>(4));
        container.invalidate(streamProvider);
        // This read matters beyond its check: it builds the entry again and so connects it to the
        // source. A value emitted between the invalidation and this read would be lost.
        QVERIFY(container.read(streamProvider).isReloading());
        streamSource.emitValue(6);
        QCOMPARE(container.read(streamProvider).value(), std::optional<int>(6));
    }

    void overridesReplaceTheBuild() {
        ProviderContainer container;
        // The replacement feeds the normal dependants: 7 * 10 + 1 = 71, and the entry's own build
        // function is not run.
        container.overrideWith(rootProvider, [](Ref &) { return 7; });
        QCOMPARE(container.read(leafProvider), 71);
        QCOMPARE(counts.root, 0);
    }

    void aFailingBuildIsThrownToEveryReader() {
        ProviderContainer container;
        container.overrideWith(rootProvider, [](Ref &) -> int { throw std::runtime_error("no root"); });
        // The exception passes from root through middle to the reader of the leaf. A second read
        // throws again, and a working override brings all of them back: 2 * 10 + 1 = 21.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, container.read(leafProvider));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, container.read(leafProvider));
        container.overrideWith(rootProvider, [](Ref &) { return 2; });
        QCOMPARE(container.read(leafProvider), 21);
    }

    void aCycleIsReported() {
        ProviderContainer container;
        // A watches B and B watches A. The container notices that an entry is needed for its own
        // build and throws instead of recursing without end.
        cycleTarget = &cycleAProvider;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, container.read(cycleAProvider));
    }

    // What a build watched changed before the build ended: the entry is built again at
    // once, so neither this reader nor a later one gets the outdated value.
    void aChangeDuringTheBuildIsNotMissed_data() {
        // Index into changingBuildEntries. The expected values are those of the second build; the
        // counter row gives 100 because its count starts at 0 and not at 1.
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("expected");
        QTest::newRow("set by the build") << 0 << 200;
        QTest::newRow("state holder changed by the build") << 1 << 100;
        QTest::newRow("set by an entry built meanwhile") << 2 << 200;
        QTest::newRow("invalidated by the build") << 3 << 200;
    }

    void aChangeDuringTheBuildIsNotMissed() {
        QFETCH(int, entry);
        QFETCH(int, expected);
        const Provider<int> &provider = *changingBuildEntries.at(entry);
        ProviderContainer container;
        QCOMPARE(container.read(provider), expected);
        // One outdated build and one repeat, both within the first read. The second read adds
        // none.
        QCOMPARE(counts.changingBuilds, 2);
        QCOMPARE(container.read(provider), expected);
        QCOMPARE(counts.changingBuilds, 2);
        // Still linked to what it watches.
        rootProvider.set(container, 7);
        counterProvider.notifier(container)->increment();
        container.invalidate(boxProvider);
        QCOMPARE(container.read(provider), QList<int>({700, 200, 700, 300}).at(entry));
    }

    void aBuildThatChangesWhatItWatchesEveryTimeIsACycle() {
        ProviderContainer container;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, container.read(restlessProvider));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, container.read(restlessProvider));
        // The failed reads leave root at a number that depends on how many repeats were tried, so
        // the result is compared with root itself and not with a constant.
        container.overrideWith(restlessProvider, [](Ref &ref) { return ref.watch(rootProvider); });
        QCOMPARE(container.read(restlessProvider), container.read(rootProvider));
    }

    // invalidateSelf() inside the build: this build's value stands until the next read
    // (or the next turn, for a listened entry) builds it again.
    void invalidatingItselfWhileBuildingRebuildsOnTheNextRead() {
        {
            ProviderContainer container;
            // The request does not cut the running build short: its value is returned and its
            // clean-up waits. The second read drops build 1 and makes build 2, which asks for
            // nothing more.
            QCOMPARE(container.read(selfRefreshingProvider), QStringLiteral("build 1"));
            QCOMPARE(counts.selfRefreshingDisposed, 0);
            QCOMPARE(container.read(selfRefreshingProvider), QStringLiteral("build 2"));
            QCOMPARE(counts.selfRefreshingDisposed, 1);
            QCOMPARE(container.read(selfRefreshingProvider), QStringLiteral("build 2"));
        }
        // The build function recognises its first run by this counter. Without the reset, the next
        // container would start at build 3 and not refresh itself.
        counts = Counts{};
        {
            ProviderContainer container;
            QCOMPARE(container.read(selfRefreshingWatcherProvider), QStringLiteral("build 1!"));
            // The watcher itself was not invalidated. Its second read still has to find the
            // pending rebuild of the entry below it.
            QCOMPARE(container.read(selfRefreshingWatcherProvider), QStringLiteral("build 2!"));
            QCOMPARE(counts.selfRefreshing, 2);
        }
        counts = Counts{};
        {
            ProviderContainer container;
            QStringList heard;
            QObject screen;
            // The last argument also delivers the current value at once, so "build 1" is heard
            // before the event loop turns. The rebuild then comes from the loop, with no further
            // read.
            container.listen(
                selfRefreshingProvider, &screen, [&](const QString &v) { heard.append(v); }, true);
            QCOMPARE(heard, QStringList{QStringLiteral("build 1")});
            QVERIFY(processEventsUntil([&] { return heard.size() == 2; }));
            QCOMPARE(heard.last(), QStringLiteral("build 2"));
            QCOMPARE(counts.selfRefreshing, 2);
        }
    }

    void disposingTheContainerRunsEveryCleanUp() {
        {
            // The inner scope ends the container before the counts are checked. No flush() runs in
            // it, so the auto-dispose entry is still present and is cleaned up once, by the
            // container's end.
            ProviderContainer container;
            container.read(leafProvider);
            container.read(autoDisposeProvider);
        }
        QCOMPARE(counts.disposedMiddle, 1);
        QCOMPARE(counts.autoDisposed, 1);
    }
};

TESSARO_TEST(ProviderContainerTest)
#include "provider_container_test.moc"
