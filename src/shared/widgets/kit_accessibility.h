#pragma once

#include "shared/widgets/kit_tappable.h"

#include <QAccessible>
#include <QList>
#include <QString>

class QAbstractButton;
class QKeyEvent;
class QPainter;
class QRectF;
class QWidget;

// How the UI kit meets assistive technologies and the keyboard.
//
// `install()` (once, at start-up) adds an accessibility factory that describes the kit's
// painted widgets: texts are labels named by their text; tappable widgets (KitTappable and
// every QAbstractButton of our own) are push buttons named by their visible text, or by
// their tooltip when they show none, with a press action that runs the same callback as a
// click; glass dialogs and sheets are dialogs named by their title; icons, spinners and
// avatars without a name of their own are decoration and stay out of the way. It also adds
// the keyboard rules of the kit: Tab and Shift+Tab move through a window in reading order
// (right to left, then top to bottom; inside the top dialog or sheet while one is open),
// Enter presses a focused button, and Escape closes the top dialog or sheet. Tooltips
// are shown as plain text: a tip that looks like markup reads as it is written.
//
// A new widget fits in by being a QAbstractButton or a KitTappable, or by the setters
// below; its accessible name (QWidget::setAccessibleName) wins over anything derived.
namespace KitAccessibility {

void install();

// Drops the toolkit's own descriptions of `window` and of everything in it (a field's reads
// its text, whatever stands over it): the application cover calls it for a window it holds,
// which the kit describes from then on and says nothing of.
void forgetDescriptions(QWidget *window);
// Drops the toolkit's own descriptions of what lies beneath `cover` in its window (all of
// the window but the window itself and the cover's own widgets): the app lock calls it as
// its screen covers the window, and the kit describes those widgets as covered from then on,
// also to an assistive technology that kept one of them from before (by its id).
void forgetDescriptionsBeneath(const QWidget *cover);
// Drops the kit's stand-in descriptions of widgets no longer covered (the application cover
// lowered, the cover over a window gone); the toolkit's own are made again when next asked.
void forgetStandIns();

// The role the widget announces instead of the derived one (a tab, a check box, a menu
// item, a heading).
void setRole(QWidget *widget, QAccessible::Role role);
// The widget is one of a set of which one is selected (tabs, navigation items), and is
// announced as selected or not. A checkable button reports its checked state this way.
void setSelected(QWidget *widget, bool selected);
void setSelectable(QAbstractButton *button);
// The widget is working (a button with a spinner): announced as busy.
void setBusy(QWidget *widget, bool busy);
// Pure decoration: assistive technologies skip it.
void setDecorative(QWidget *widget, bool decorative = true);

// Tells assistive technologies that a widget's text or state changed (no cost without one).
void notifyNameChanged(QWidget *widget);
void notifyStateChanged(QWidget *widget, QAccessible::State changed);

// The text a widget shows: its own for a text, else the texts inside it in order, joined
// by a Persian comma, a label ending in a colon or a sentence ending in its stop run on into
// what follows it (hidden and decorative widgets left out). A control is named by this text less that of the controls
// inside it, which are read as nodes of their own.
QString visibleText(const QWidget *widget);

// The widgets Tab visits inside `scope`, in reading order.
QList<QWidget *> focusOrder(QWidget *scope);

// Enter, Return or Space without modifiers: the keys that press a focused control.
bool isActivationKey(const QKeyEvent *event);

// The ring drawn around a control that has keyboard focus, inside `box`.
void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius);

} // namespace KitAccessibility
