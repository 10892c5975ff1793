#pragma once

#include <QAbstractButton>

// The base of the kit's small tappable controls (chips, tabs, option tiles, text buttons):
// a button that Tab reaches, that Space, Enter and Return press, that shows a pointing hand,
// and that never changes its own checked state: a tap only reports itself, and the owner
// decides what is selected.
class TapButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TapButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void nextCheckState() override {}
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    bool isHovered() const { return m_hovered; }

private:
    bool m_hovered = false;
};
