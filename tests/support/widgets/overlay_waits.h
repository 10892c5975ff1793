#pragma once

// Waits on a window's overlay layer: the snack bar it shows, the dialog or sheet on top.

#include "support/manual_clock.h"

#include "shared/widgets/glass_overlay.h"

// The message of the snack bar the window shows once one is up; empty when none comes.
inline QString awaitSnackMessage(QWidget *window) {
    processEventsUntil([window] { return OverlayHost::of(window)->currentSnackBar() != nullptr; });
    GlassSnackBar *bar = OverlayHost::of(window)->currentSnackBar();
    return bar ? bar->message() : QString();
}

// The dialog or sheet on top of the window once one is open; none when none opens.
inline GlassModalRoute *awaitTopRoute(QWidget *window) {
    processEventsUntil([window] { return OverlayHost::of(window)->topRoute() != nullptr; });
    return OverlayHost::of(window)->topRoute();
}

// The widget of type W the top dialog or sheet shows: its content or a child of it.
template<typename W>
W *awaitInTopRoute(QWidget *window) {
    GlassModalRoute *route = awaitTopRoute(window);
    if (!route) return nullptr;
    if (auto *w = qobject_cast<W *>(route->content())) return w;
    return route->content()->template findChild<W *>();
}
