/*
 * Keeps one drop step per view in a process-wide table and runs it on request.
 */
#include "core/providers/cached_views.h"

#include <map>

namespace {

std::map<CachedView, CachedViewInvalidator> &invalidators() {
    // Built on first use, so steps can be installed even during static initialisation.
    static std::map<CachedView, CachedViewInvalidator> table;
    return table;
}

} // namespace

void setCachedViewInvalidator(CachedView view, CachedViewInvalidator invalidator) {
    // Erasing on an empty step keeps functions that cannot be called out of the table.
    if (invalidator)
        invalidators()[view] = std::move(invalidator);
    else
        invalidators().erase(view);
}

void invalidateCachedView(ProviderContainer &container, CachedView view, const CachedViewKey &key) {
    const auto it = invalidators().find(view);
    if (it == invalidators().end()) return;
    const CachedViewInvalidator step = it->second; // a copy: the step may replace itself
    step(container, key);
}
