/*
 * Stores the platform's reduce-motion request in one process-wide flag, false until set.
 */
#include "shared/widgets/glass_perf.h"

namespace {
bool g_platformReducesMotion = false;
} // namespace

void GlassPerf::setPlatformReducesMotion(bool reduces) { g_platformReducesMotion = reduces; }

bool GlassPerf::platformReducesMotion() { return g_platformReducesMotion; }
