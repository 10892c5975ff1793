#pragma once

#include <QtGlobal>

#include <cmath>
#include <concepts>
#include <limits>

// Conversions from double to an integer type that never overflow: NaN gives 0 and values
// beyond the target's range (infinities included) give its smallest or largest value.
// A plain static_cast is undefined behaviour in those cases.

template<std::integral Int>
Int saturatingTruncate(double value) {
    if (std::isnan(value)) return 0;
    // Both bounds are exact powers of two (or zero) for every integer width, so these
    // comparisons are exact.
    constexpr double lowerBound = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double upperExclusive = (static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1)) * 2.0;
    if (value <= lowerBound) return std::numeric_limits<Int>::min();
    if (value >= upperExclusive) return std::numeric_limits<Int>::max();
    return static_cast<Int>(std::trunc(value));
}

// Rounds to the nearest integer, halves away from zero, then converts as above.
template<std::integral Int>
Int saturatingRound(double value) {
    return saturatingTruncate<Int>(std::round(value));
}

inline qint64 truncateToInt64(double value) { return saturatingTruncate<qint64>(value); }
inline qint64 roundToInt64(double value) { return saturatingRound<qint64>(value); }
inline int truncateToInt(double value) { return saturatingTruncate<int>(value); }
