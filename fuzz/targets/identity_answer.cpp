// The identity inquiry and mobile-match answers, and the portrait's removal from the raw
// text before the inquiry of a contact is decoded.

#include "../support/fuzz_target.h"

#include "core/exceptions/app_exceptions.h"
#include "features/auth/data/identity_api.h"

#include <optional>

namespace {

std::optional<IdentityInquiryResult> inquiry(const QByteArray &data, bool includeAvatar) {
    try {
        return parseIdentityInquiryBytes({data, includeAvatar});
    } catch (const FormatError &) {
    } catch (const TypeError &) {
    }
    return std::nullopt;
}

} // namespace

TESSARO_FUZZ_TARGET(identity_answer) {
    try {
        parseShahkarBytes(data);
    } catch (const FormatError &) {
    } catch (const TypeError &) {
    }

    // Leaving the portrait out never turns a readable answer into an unreadable one, nor
    // changes the person it names.
    const auto withAvatar = inquiry(data, true);
    const auto withoutAvatar = inquiry(data, false);
    if (withAvatar) {
        FUZZ_ASSERT(withoutAvatar.has_value());
        FUZZ_ASSERT(withoutAvatar->firstName == withAvatar->firstName);
        FUZZ_ASSERT(withoutAvatar->lastName == withAvatar->lastName);
        FUZZ_ASSERT(withoutAvatar->fatherName == withAvatar->fatherName);
        FUZZ_ASSERT(withoutAvatar->gender == withAvatar->gender);
        FUZZ_ASSERT(!withoutAvatar->avatar.has_value());
        if (withAvatar->avatar) FUZZ_ASSERT(!withAvatar->avatar->isEmpty());
    }
}
