#pragma once

#include <QString>

#include <optional>

class NetworkError;

// Whether the server refused to send a one-time code because one was sent a moment ago
// (then the code pages go on to the code entry).
bool isOtpRecentlySentError(const std::optional<QString> &text);
// The same for a failed request: reads the server's "error" text, else the failure's own
// message.
bool isOtpRecentlySentError(const NetworkError &error);
