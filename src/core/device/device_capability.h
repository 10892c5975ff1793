#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

enum class UiPerformanceTier { low, medium, high };

QString toWire(UiPerformanceTier tier);
std::optional<UiPerformanceTier> uiPerformanceTierFromWire(const QString &name);

// The stored performance tier (box "ui_capability", key "perf_tier"), which the UI kit
// reads to reduce motion and caching. `medium` until init has run.
class DeviceCapability {
public:
    static inline const QString kBoxName = QStringLiteral("ui_capability");
    static inline const QString kTierKey = QStringLiteral("perf_tier");

    // Runs once per process: reads the stored tier, or detects and stores one. A stored
    // name that is not a tier fails, leaving `medium`.
    static QCoro::Task<void> init();
    static UiPerformanceTier tier();
    static bool isLowEnd() { return tier() == UiPerformanceTier::low; }
    // Lowers the tier one step (never below `low`) and stores it; storing may fail silently.
    static QCoro::Task<void> downgradeOneTier();

    static void resetForTesting();
};
