#pragma once

#include <QString>

class NetworkError;

// Paid inquiry calls are exempt from token refresh, repetition and forced sign-out: a 401
// there is the inquiry's own answer, not a lapsed session.
bool isInquiryApiPath(const QString &path);
// isInquiryApiPath of the failed request's path.
bool isInquiryDioError(const NetworkError &error);
