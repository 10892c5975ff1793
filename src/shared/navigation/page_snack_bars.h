#pragma once

class QWidget;
class Router;

// Makes the snack bars of `window` belong to the pages of `router`: a bar ends when the
// router shows another page than the one it appeared on (a pushed, popped or replaced page,
// another branch of a shell, the sign-in page). Defined beside the router.
void bindSnackBarsToPages(Router *router, QWidget *window);
