#pragma once

#include <QString>

#include <optional>

// Whether the server refused to send a one-time code because one was sent a moment ago
// (then the code pages go on to the code entry).
bool isOtpRecentlySentError(const std::optional<QString> &text);
