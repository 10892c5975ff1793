/*
 * Turns a stored exception into the one text a user reads, rethrowing it so that the catch clauses
 * can tell a std::exception from anything else.
 */
#include "core/errors/user_text_attempt.h"

QString userTextFor(const std::exception_ptr &error, const ErrorTextMapper &describe, const QString &fallback) {
    if (!error) return fallback.isNull() ? userFacingErrorMessage() : fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describe ? describe(e) : userFacingErrorMessage(e);
    } catch (...) {
    }
    return fallback.isNull() ? userFacingErrorMessage() : fallback;
}
