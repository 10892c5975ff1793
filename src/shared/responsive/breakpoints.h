#pragma once

#include <QMargins>
#include <QtGlobal>

class QWidget;

// Window-width breakpoints. The width is the window's logical width; "at least" includes
// the bound. The application runs on desktop platforms only, so the desktop-platform test
// always passes.
namespace Breakpoints {
inline constexpr qreal kSideNavWidth = 840;
inline constexpr qreal kDesktopWidth = 1200;

inline bool useSideNav(qreal width) { return width >= kSideNavWidth; }
inline bool isDesktop(qreal width) { return width >= kDesktopWidth; }
inline bool isDesktopPlatform() { return true; }
inline bool hasDesktopSpace(qreal width) { return isDesktopPlatform() && width >= kSideNavWidth; }
inline qreal pagePadding(qreal width) { return width >= kDesktopWidth ? 32 : width >= kSideNavWidth ? 24 : 16; }
inline int summaryCardColumns(qreal width) { return width >= kSideNavWidth ? 4 : 2; }
} // namespace Breakpoints

// The same rules read from a view: the width of the window that holds `view`.
struct BuildContextBreakpoints {
    static qreal screenWidth(const QWidget *view);
    static bool useSideNav(const QWidget *view) { return Breakpoints::useSideNav(screenWidth(view)); }
    static bool isDesktop(const QWidget *view) { return Breakpoints::isDesktop(screenWidth(view)); }
    static qreal pagePadding(const QWidget *view) { return Breakpoints::pagePadding(screenWidth(view)); }
    static int summaryCardColumns(const QWidget *view) { return Breakpoints::summaryCardColumns(screenWidth(view)); }
    // The usual padding of a scrolling page body: `vertical` above and below, none at the sides.
    static QMargins pageScrollInsets(int vertical = 16) { return QMargins(0, vertical, 0, vertical); }
};

struct DesktopWorkspaceContext {
    // The switch by which screens choose their desktop layout.
    static bool hasDesktopSpace(const QWidget *view) {
        return Breakpoints::hasDesktopSpace(BuildContextBreakpoints::screenWidth(view));
    }
};

// The widths to which ResponsiveContent limits a page's content.
enum class PageWidth { narrow, form, standard, wide };

inline qreal maxContentWidth(PageWidth width) {
    switch (width) {
    case PageWidth::narrow: return 440;
    case PageWidth::form: return 560;
    case PageWidth::standard: return 760;
    case PageWidth::wide: return 1440;
    }
    return 760;
}
