#pragma once

#include <QString>

// Settings fixed for this build of the application.
namespace runtime_settings {

// The API server's origin (scheme and host, no trailing slash, no path), set when building.
QString apiBaseUrl();
QString appVersion();   // "1.2.0"
QString platformName(); // "windows"

} // namespace runtime_settings

// WebSocket origin for an API origin: a leading "https://" becomes "wss://", a leading
// "http://" becomes "ws://"; any other text is returned as it is.
QString wsBaseFromApiBase(const QString &apiBase);
