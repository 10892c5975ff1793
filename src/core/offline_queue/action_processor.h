#pragma once

// The component that would send queued actions. Every change is sent to the server at
// once in this system, so it has no operations; the registry creates it beside the
// queue manager.
class ActionProcessor {
public:
    ActionProcessor() = default;
};
