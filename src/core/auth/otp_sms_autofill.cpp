/*
 * Completes each operation at once, so a caller awaiting a code continues without one.
 */
#include "core/auth/otp_sms_autofill.h"

QCoro::Task<void> OtpSmsAutofill::prepareForSms() { co_return; }

QCoro::Task<std::optional<QString>> OtpSmsAutofill::waitForCode() { co_return std::nullopt; }

QCoro::Task<void> OtpSmsAutofill::cancel() { co_return; }
