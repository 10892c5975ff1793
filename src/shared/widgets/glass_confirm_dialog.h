#pragma once

#include <QColor>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "shared/widgets/glass_buttons.h"

class QWidget;

// A glass alert with a text "cancel" action and a filled "confirm" action.
struct GlassConfirmOptions {
    QString title;
    QString message;
    QString cancelLabel;
    QString confirmLabel;
    GlassButtonTone tone = GlassButtonTone::navy;
    std::optional<QColor> confirmColor;
    // Object names of the two actions, for tests and assistive technologies.
    QString cancelName;
    QString confirmName;
};

// Completes with true when the confirm action closed the dialog; false for cancel, a
// dismissal, or a window that went away.
QCoro::Task<bool> showGlassConfirm(QWidget *context, GlassConfirmOptions options);
