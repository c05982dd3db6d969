// SPDX-License-Identifier: GPL-3.0-or-later
// The families of the scale codes. The analysis maps a bin, the amplitude scale draws its axis
// and the trace and frequency scale place a column by these tests and no others.
#pragma once

#include <cstdint>

enum class ScaleFamily { Linear, SquareRoot, Logarithmic, HearingLevel };

// Every code there is, in the order of the window's menus; the command line takes these too.
inline constexpr std::int32_t VerticalScaleCodes[] = {1, 2, 4, 8, 16, 32, -2, 100, 130, 70, 120};
inline constexpr std::int32_t HorizontalScaleCodes[] = {1, 2, 3, -1};

// Vertical codes (VScale): greater than 40 is logarithmic, in dB relative to full scale or, for
// 70 and 120, to the threshold of hearing (dB HL); -2 is the square root; any other code is a
// linear magnification equal to the code.
constexpr bool IsLogarithmic(std::int32_t VScale) {
    return VScale > 40;
}

constexpr bool IsHearingLevel(std::int32_t VScale) {
    return VScale == 70 || VScale == 120;
}

constexpr bool IsSquareRoot(std::int32_t VScale) {
    return VScale == -2;
}

constexpr bool IsLinear(std::int32_t VScale) {
    return !IsLogarithmic(VScale) && !IsSquareRoot(VScale);
}

constexpr ScaleFamily VerticalFamily(std::int32_t VScale) {
    if (IsHearingLevel(VScale))
        return ScaleFamily::HearingLevel;
    if (IsLogarithmic(VScale))
        return ScaleFamily::Logarithmic;
    if (IsSquareRoot(VScale))
        return ScaleFamily::SquareRoot;
    return ScaleFamily::Linear;
}

// Horizontal codes (HScale): -1 is logarithmic in frequency; 1, 2 and 3 are that many bins per
// pixel column.
constexpr bool IsLogarithmicFrequency(std::int32_t HScale) {
    return HScale == -1;
}

constexpr ScaleFamily HorizontalFamily(std::int32_t HScale) {
    return IsLogarithmicFrequency(HScale) ? ScaleFamily::Logarithmic : ScaleFamily::Linear;
}
