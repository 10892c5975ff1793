#pragma once

#include "core/profile/display_name_rules.h"

#include <QCoro/QCoroTask>

#include <QBoxLayout>
#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>

// A shown right-to-left window `width` wide holding `child` at the top.
inline std::unique_ptr<QWidget> showInWindow(QWidget *child, int width, int height = 600) {
    auto window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    layout->addStretch(1);
    window->resize(width, height);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the test window was not exposed");
    return window;
}

// Values for registry overrides (named coroutines, so the override lambdas stay plain).
template<typename T>
QCoro::Task<T> readyValue(T value) {
    co_return value;
}

template<typename T>
QCoro::Task<T> failingValue() {
    throw std::runtime_error("lookup failed");
    co_return T{};
}

#include "app/app_router.h"
#include "shared/navigation/placeholder_screen.h"
#include "shared/navigation/route_pages.h"
#include "shared/navigation/router.h"

// The application's route table in a window of its own, for views that open routes: the
// views under test are placed on the page now shown, so they find the router.
class RoutedWindow {
public:
    explicit RoutedWindow(int width = 1000, int height = 700) {
        PageStackView::setAnimationsEnabled(false);
        router = createAppRouter();
        router->view()->setLayoutDirection(Qt::RightToLeft);
        router->view()->resize(width, height);
        router->view()->show();
    }
    ~RoutedWindow() {
        router.reset();
        PageStackView::setAnimationsEnabled(true);
    }

    bool go(const QString &location) { return QCoro::waitFor(router->navigate(Router::NavigationKind::Go, location)); }
    // Puts `view` on the page now shown, across its width.
    void place(QWidget *view, int height = 200) {
        QWidget *screen = router->currentScreen();
        view->setParent(screen);
        view->setGeometry(0, 0, screen->width(), height);
        view->show();
    }
    // The arguments the route of the page now shown handed to its screen.
    QVariantMap arguments() const {
        auto *screen = qobject_cast<PlaceholderScreen *>(router->currentScreen());
        return screen ? screen->arguments() : QVariantMap();
    }
    QString location() const { return router->currentLocation(); }

    std::unique_ptr<Router> router;
};
