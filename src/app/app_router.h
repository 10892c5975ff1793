#pragma once

#include "shared/navigation/route_table.h"

#include <memory>

class Router;

// Route table of the application, in the router's order: the sign-in pages, the seller's
// shell with its five branches, the seller's pages, the quick records, the buyer's shell
// with its five branches, the buyer's pages, credit, chat, settings and the wallet.
RouteTable buildAppRouteTable();

// A router on the application's table with the not-found page and redirect limit 5; the
// global redirect is set by the caller (the application sets the session redirect).
std::unique_ptr<Router> createAppRouter();

// The application's one router, created on first use; start-up installs the session
// redirect before the first navigation.
Router &appRouter();
// Destroys the process-wide router (at exit, before the application object goes).
void destroyAppRouter();

// Parses a decimal integer (an optional sign and ASCII digits); none otherwise.
std::optional<qint64> parseWholeNumber(const QString &text);
