#pragma once

#include <QString>

#include <exception>

class NetworkError;

// The one Persian sentence a user reads for a failure. None of these functions fails or
// returns an empty text.

// A raw message (server text, transport text, error text form) by an ordered list of
// substring rules. A null or empty text gives the generic text.
QString mapApiError(const QString &text);
// An HTTP client error: its attached AppException's message, a Persian server message, the
// status, the failure kind, then the server's or the transport's message.
QString mapDioApiError(const NetworkError &error);
// The text a screen shows when a write action fails.
QString mutationErrorMessage(const std::exception &error);
QString mutationErrorMessage(const std::exception_ptr &error);
// The same for anything: no error gives the generic text, a bare text goes to mapApiError.
QString userFacingErrorMessage();
QString userFacingErrorMessage(const QString &text);
QString userFacingErrorMessage(const std::exception &error);
QString userFacingErrorMessage(const std::exception_ptr &error);

// Whether the text is mostly Persian: fewer ASCII letters than code points of the
// Arabic-script block (U+0600..U+06FF).
bool isMostlyPersian(const QString &text);
