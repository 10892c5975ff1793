/*
 * Holds one UI performance tier for the whole process and mirrors it in a key-value box. init()
 * loads the stored tier, or stores the detected one when there is none; tier() then reads memory
 * only. Until init() has run, tier() answers medium unless it was lowered.
 */
#include "core/device/device_capability.h"

#include "core/storage/key_value_store.h"

#include <stdexcept>

namespace {

struct CapabilityState {
    UiPerformanceTier tier = UiPerformanceTier::medium;
    bool initialised = false;
};

CapabilityState &capabilityState() {
    static CapabilityState s;
    return s;
}

// This desktop edition always counts itself as capable.
UiPerformanceTier detectTier() { return UiPerformanceTier::high; }

} // namespace

QString toWire(UiPerformanceTier tier) {
    switch (tier) {
    case UiPerformanceTier::low: return QStringLiteral("low");
    case UiPerformanceTier::medium: return QStringLiteral("medium");
    case UiPerformanceTier::high: return QStringLiteral("high");
    }
    return QStringLiteral("medium");
}

// The match is exact and case-sensitive: "High" gives no tier.
std::optional<UiPerformanceTier> uiPerformanceTierFromWire(const QString &name) {
    if (name == QLatin1String("low")) return UiPerformanceTier::low;
    if (name == QLatin1String("medium")) return UiPerformanceTier::medium;
    if (name == QLatin1String("high")) return UiPerformanceTier::high;
    return std::nullopt;
}

QCoro::Task<void> DeviceCapability::init() {
    if (capabilityState().initialised) co_return;
    // Set before the box is opened, so a call after a failed one returns at once and the tier
    // stays as it was.
    capabilityState().initialised = true;
    auto box = KeyValueStore::instance().openBox(kBoxName);
    const auto stored = box->get(kTierKey);
    if (!stored) {
        capabilityState().tier = detectTier();
        box->put(kTierKey, toWire(capabilityState().tier));
        co_return;
    }
    const auto tier = uiPerformanceTierFromWire(*stored);
    // The exception reaches whoever awaits the task; the unknown text stays in the box.
    if (!tier) throw std::runtime_error("unknown performance tier");
    capabilityState().tier = *tier;
}

UiPerformanceTier DeviceCapability::tier() { return capabilityState().tier; }

QCoro::Task<void> DeviceCapability::downgradeOneTier() {
    // High becomes medium, and medium becomes low. Low maps to itself, so the next check returns
    // without a write.
    const UiPerformanceTier lower =
        capabilityState().tier == UiPerformanceTier::high ? UiPerformanceTier::medium : UiPerformanceTier::low;
    if (lower == capabilityState().tier) co_return;
    capabilityState().tier = lower;
    try {
        KeyValueStore::instance().openBox(kBoxName)->put(kTierKey, toWire(lower));
    } catch (...) {
        // The lower tier holds for this process even when it could not be stored.
    }
}

// Only memory is reset; the box keeps its tier, and the next init() reads it again.
void DeviceCapability::resetForTesting() { capabilityState() = CapabilityState{}; }
