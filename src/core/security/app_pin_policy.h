#pragma once

// The app lock's PIN has 4 or 6 digits.
struct AppPinPolicy {
    static constexpr bool isValidLength(int length) { return length == 4 || length == 6; }
};
