#pragma once

#include "shared/widgets/glass_buttons.h"

#include <QWidget>

#include <functional>

// The action buttons of a detail screen in a full-width column; while busy a veil of the
// surface colour at 55 % (radius 8) lies over them, so they look dimmed. The veil takes no
// taps of its own.
class ActionButtonStack : public QWidget {
    Q_OBJECT
public:
    explicit ActionButtonStack(const QList<QWidget *> &children, bool busy = false, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QWidget *veil() const { return m_veil; }

    static constexpr qreal kVeilOpacity = 0.55;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Veil;
    QWidget *m_veil;
    bool m_busy = false;
};

// What the two review buttons show and do.
struct BusyButtonOptions {
    QString label;
    QString tooltip;
    std::function<void()> onPressed;
    bool busy = false;
};

// The full-width, 52-high filled glass button of a review action, in its tone (navy in its
// use) with a check icon; it shows a spinner and takes no taps while busy.
class BusyFilledButton : public GlassFilledButton {
    Q_OBJECT
public:
    explicit BusyFilledButton(BusyButtonOptions options, GlassButtonTone tone = GlassButtonTone::navy,
                              QWidget *parent = nullptr);
    void setBusy(bool busy) { setLoading(busy); }
};

// The refusing review action: the same filled button in the danger tone with a close icon.
class BusyOutlinedButton : public GlassFilledButton {
    Q_OBJECT
public:
    explicit BusyOutlinedButton(BusyButtonOptions options, QWidget *parent = nullptr);
    void setBusy(bool busy) { setLoading(busy); }
};
