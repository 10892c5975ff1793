#pragma once

#include "shared/navigation/route_table.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <utility>

class QVariantAnimation;

// A page's content standing in front of the backdrop.
class AppPageShell : public QWidget {
    Q_OBJECT
public:
    explicit AppPageShell(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};

// A routed page as the router shows it: the screen over the backdrop, with the router
// state it was built for and the way it enters and leaves.
class RoutePage : public QWidget {
    Q_OBJECT
public:
    RoutePage(PageKind kind, RouterState state, QWidget *screen, QWidget *parent = nullptr);

    PageKind kind() const { return m_kind; }
    const RouterState &state() const { return m_state; }
    QWidget *screen() const { return m_screen; }

    std::chrono::milliseconds transitionDuration() const;
    std::chrono::milliseconds reverseTransitionDuration() const;

    // Opacity of the screen above the backdrop (1 when no transition runs).
    qreal screenOpacity() const;

    // The widget of this page that had the keyboard when another page came over it or its
    // branch was left; it gets the keyboard back when the page is shown again.
    void keepFocus(QWidget *widget) { m_keptFocus = widget; }
    QWidget *takeKeptFocus() { return std::exchange(m_keptFocus, nullptr); }

private:
    PageKind m_kind;
    RouterState m_state;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_keptFocus;
    QWidget *m_screenHolder = nullptr;
    friend class PageStackView;
};

// The page of almost every route: fades in over 180 ms, out over 150 ms.
RoutePage *buildAppPage(const RouterState &state, QWidget *child);
// The page of shell branch roots, the splash and the network-required page: no transition.
RoutePage *buildNoTransitionPage(const RouterState &state, QWidget *child);

// A stack of routed pages as one navigator shows them. The top page is shown; a page being
// pushed fades in over the one below, which neither moves nor fades.
class PageStackView : public QWidget {
    Q_OBJECT
public:
    explicit PageStackView(QWidget *parent = nullptr);
    ~PageStackView() override;

    void push(RoutePage *page, bool animate = true);
    // Removes the top page; it fades out first when it has a reverse transition.
    void pop(bool animate = true);
    // Removes every page from `index` upward at once.
    void truncate(int index);
    int count() const { return int(m_pages.size()); }
    RoutePage *pageAt(int index) const { return m_pages.value(index); }
    RoutePage *top() const { return m_pages.isEmpty() ? nullptr : m_pages.last().data(); }
    // Takes a page out without deleting it (the caller owns it then).
    RoutePage *take(int index);

    // Transitions can be switched off for the whole process (low performance tier).
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPages();
    void showTopOnly();
    void fade(RoutePage *page, qreal from, qreal to, std::chrono::milliseconds d, bool entering);

    QList<QPointer<RoutePage>> m_pages;
    QList<QPointer<RoutePage>> m_leaving;
};
