#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class GlassSpinner;
class QScrollArea;
class QWidget;

// Pull-to-refresh for a scroll view: pulling the content down past its top (a drag with
// the pointer, or the wheel turned on upwards once the view is at its top) runs the
// refresh, and a spinner shows at the top until it completes. On the desktop F5 and
// Ctrl+R run the same refresh from anywhere inside `shortcutScope`. One refresh at a time.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    // How far the content must be pulled, in pixels (the wheel counts its angle in eighths
    // of a degree, one notch being 120).
    static constexpr int kPullDistance = 80;
    static constexpr int kWheelDistance = 360;

    PullToRefresh(QScrollArea *area, QWidget *shortcutScope, std::function<QCoro::Task<void>()> onRefresh);
    ~PullToRefresh() override;

    bool isRefreshing() const { return m_refreshing; }
    // Runs the refresh (nothing while one runs).
    void refresh();
    // Turns the gesture and the keys off (while a list is being reordered).
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    GlassSpinner *indicator() const { return m_spinner; }

Q_SIGNALS:
    void refreshed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<void> run(QPointer<PullToRefresh> self);
    bool atTop() const;
    void showPull(int distance);
    void placeIndicator(int offset);

    QPointer<QScrollArea> m_area;
    QObject *m_viewport = nullptr; // compared, never used
    std::function<QCoro::Task<void>()> m_onRefresh;
    QWidget *m_bubble = nullptr;
    GlassSpinner *m_spinner = nullptr;
    bool m_refreshing = false;
    bool m_enabled = true;
    bool m_pulling = false;
    int m_pressY = 0;
    int m_pull = 0;
    int m_wheel = 0;
};
