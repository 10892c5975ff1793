#pragma once

#include "core/device/device_capability.h"

#include <chrono>

// How the glass look gives up motion and caching on slow machines. Every call reads the
// current performance tier, so a tier that falls at run time takes effect at the next use.
class GlassPerf {
public:
    // The scroll behaviour of the two home pages: always scrollable, clamping or bouncing.
    enum class HomeScrollPhysics { alwaysScrollableClamping, alwaysScrollableBouncing };

    // The platform's request to disable animations (the platform layer reports it here).
    static void setPlatformReducesMotion(bool reduces);
    static bool platformReducesMotion();

    static bool reduceMotion() { return reduceMotion(platformReducesMotion(), DeviceCapability::tier()); }
    static bool reduceMotion(bool platformReduces, UiPerformanceTier tier) {
        return platformReduces || tier == UiPerformanceTier::low;
    }

    static HomeScrollPhysics homeScrollPhysics() { return homeScrollPhysics(reduceMotion()); }
    static HomeScrollPhysics homeScrollPhysics(bool reduceMotion) {
        return reduceMotion ? HomeScrollPhysics::alwaysScrollableClamping : HomeScrollPhysics::alwaysScrollableBouncing;
    }

    // How far beyond the visible area a scrolling list builds its items.
    static int scrollCacheExtent() { return scrollCacheExtent(DeviceCapability::tier()); }
    static int scrollCacheExtent(UiPerformanceTier tier) {
        switch (tier) {
        case UiPerformanceTier::high: return 480;
        case UiPerformanceTier::medium: return 320;
        case UiPerformanceTier::low: return 180;
        }
        return 320;
    }

    // The bottom bar's selection animation: none at tier low, else 180 ms.
    static std::chrono::milliseconds navAnimationDuration() { return navAnimationDuration(DeviceCapability::tier()); }
    static std::chrono::milliseconds navAnimationDuration(UiPerformanceTier tier) {
        return tier == UiPerformanceTier::low ? std::chrono::milliseconds(0) : std::chrono::milliseconds(180);
    }
};
