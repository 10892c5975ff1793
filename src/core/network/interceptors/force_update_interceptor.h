#pragma once

#include "core/providers/provider_container.h"

// Error stage that raises the forced-update gate on HTTP 426. Holds the registry
// reference of the entry that created the client.
class ForceUpdateInterceptor {
public:
    explicit ForceUpdateInterceptor(Ref ref) : m_ref(std::move(ref)) {}
    const Ref &ref() const { return m_ref; }

private:
    Ref m_ref;
};
