#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

// One destination of a navigation shell: icon names (Material set) and a label.
struct AppNavDestination {
    QString icon;
    QString selectedIcon;
    QString label;
};

using NavTapCallback = std::function<void(int index)>;

// Window widths at which the shell changes form.
struct NavShellBreakpoints {
    static constexpr int desktop = 840;   // sidebar from here, bottom bar below
    static constexpr int expanded = 1100; // sidebar with labels from here
    static constexpr int sidebarExpandedWidth = 232;
    static constexpr int sidebarCollapsedWidth = 80;
};

// The navy sidebar of a wide window beside the active branch, with Ctrl/Meta + digit
// shortcuts for the first six destinations.
class DesktopNavShell : public QWidget {
    Q_OBJECT
public:
    DesktopNavShell(QList<AppNavDestination> destinations, int currentIndex, NavTapCallback onTap, QWidget *shell,
                    QWidget *parent = nullptr);
    ~DesktopNavShell() override;

    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    bool isExpanded() const { return m_expanded; }
    QWidget *sidebar() const { return m_sidebar; }
    // Takes the shell content out (the adaptive shell moves it between forms).
    QWidget *takeShell();
    void setShell(QWidget *shell);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildSidebar();
    void updateExpanded();

    QList<AppNavDestination> m_destinations;
    int m_current;
    NavTapCallback m_onTap;
    QPointer<QWidget> m_shell;
    QWidget *m_sidebar = nullptr;
    QHBoxLayout *m_row = nullptr;
    bool m_expanded = false;
    bool m_focusedOnce = false;
};

// The frame around a workspace's active branch: the desktop sidebar from a width of 840,
// a bottom bar of glass items below it. It holds no selection of its own: the caller
// gives the current index and decides what a tap means.
class AdaptiveNavShell : public QWidget {
    Q_OBJECT
public:
    AdaptiveNavShell(QList<AppNavDestination> destinations, int currentIndex, NavTapCallback onTap, QWidget *shell,
                     QWidget *parent = nullptr);

    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    bool isDesktop() const { return m_desktop != nullptr; }
    DesktopNavShell *desktopShell() const { return m_desktop; }
    QWidget *bottomBar() const { return m_bottomBar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyForm(bool desktop);
    void nameContent();

    QList<AppNavDestination> m_destinations;
    int m_current;
    NavTapCallback m_onTap;
    QPointer<QWidget> m_shell;
    QVBoxLayout *m_layout = nullptr;
    DesktopNavShell *m_desktop = nullptr;
    QWidget *m_bottomBar = nullptr;
    bool m_formSet = false;
};
