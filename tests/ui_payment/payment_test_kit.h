#pragma once

#include "core/utils/jalali_date.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "support/manual_clock.h"
#include "ui_controls/control_test_kit.h"

#include <QMetaType>

inline JalaliDate jd(int y, int m, int d) { return JalaliDate::fromParts(y, m, d).value(); }

// The content of the topmost open sheet or dialog in `window`, when it is a T.
template<typename T>
T *openSheet(QWidget &window) {
    GlassModalRoute *route = OverlayHost::of(&window)->topRoute();
    return route ? qobject_cast<T *>(route->content()) : nullptr;
}

// Waits until the topmost route holds a T and gives it.
template<typename T>
T *awaitSheet(QWidget &window) {
    T *sheet = nullptr;
    processEventsUntil([&] { return (sheet = openSheet<T>(window)) != nullptr; }, 3000);
    return sheet;
}

// The message of the snack bar now shown in `window` (empty without one).
inline QString shownSnackBar(QWidget &window) {
    GlassSnackBar *bar = OverlayHost::of(&window)->currentSnackBar();
    return bar ? bar->message() : QString();
}
