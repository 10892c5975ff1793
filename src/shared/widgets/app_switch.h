#pragma once

#include "shared/widgets/tap_button.h"

#include <functional>

// An on/off switch in the theme's switch colours: a rounded track 52 × 32 with a thumb at
// the end side when on. A tap reports the value it asks for; the owner sets `on`. It shows
// no text: `name` is what assistive technologies announce.
class AppSwitch : public TapButton {
    Q_OBJECT
public:
    AppSwitch(bool on, std::function<void(bool)> onChanged, const QString &name, QWidget *parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return isChecked(); }

    QSize sizeHint() const override { return QSize(52, 32); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(bool)> m_onChanged;
};
