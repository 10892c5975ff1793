#pragma once

// A kit widget that reacts to taps without being a QAbstractButton (the glass surfaces,
// the call to action, table rows, painted icon buttons). Through it the keyboard and
// assistive technologies press the widget exactly as a tap would: `tap()` calls the same
// callback as a click, and does nothing while `isTappable()` is false.
class KitTappable {
public:
    virtual bool isTappable() const = 0;
    virtual void tap() = 0;

protected:
    ~KitTappable() = default;
};
