// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DisplayMapping.h"

#include "dsp/Analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr double MagnitudeFloor = 0.0001;
constexpr double ReferenceLevel = 1.0 / 16384.0; // 2^-14: a Magnitude of 16384 is 0 dB
constexpr double DisplayReference = 16384.0;
// The power of a Magnitude of 16384, (16384 * 4096)^2: 0 dB, the display value 16384.
constexpr int ReferencePowerExponent = 52;
// Beyond this the formula answers: the transform's powers stay far below it (2^57 at most), and
// below it a scaled power never overflows.
constexpr double PowerLimit = 18446744073709551616.0; // 2^64

// Truncates toward zero. Values below zero and beyond the 32-bit range (only reachable with scale
// codes outside the menu's) end at the nearest bound instead of becoming undefined.
std::int32_t ToDisplayValue(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

float MagnitudeOf(double power) {
    return static_cast<float>(std::sqrt(power) * (1.0 / FrameSamples));
}

// The threshold depends only on the bin, so it is computed once, by the same function and from the
// same single-precision frequencies as a per-block call would use.
const float* BinThresholds() {
    static const auto table = [] {
        std::array<float, BinCount> t{};
        for (int j = 1; j < BinCount; ++j)
            t[j] = HearingThreshold(static_cast<float>(j * BinHertz));
        return t;
    }();
    return table.data();
}

// The formulas by scale family. `threshold` is the bin's threshold of hearing (dB HL only).
std::int32_t LogarithmicValue(float magnitude, std::int32_t VScale, float threshold) {
    if (!(static_cast<double>(magnitude) >= MagnitudeFloor))
        magnitude = static_cast<float>(MagnitudeFloor);
    const double level = 20.0 * std::log10(static_cast<double>(magnitude) * ReferenceLevel);
    const double dB = IsHearingLevel(VScale) ? level - static_cast<double>(threshold) : level;
    return ToDisplayValue(dB * DisplayReference / VScale + DisplayReference);
}

std::int32_t SquareRootValue(float magnitude) {
    return ToDisplayValue(std::sqrt(static_cast<double>(magnitude)) * 128.0);
}

std::int32_t LinearValue(float magnitude, std::int32_t VScale) {
    return ToDisplayValue(static_cast<float>(VScale) * magnitude);
}

} // namespace

void DisplayMapping::Prepare(std::int32_t VScale) {
    if (VScale == vscale)
        return;
    vscale = VScale;
    family = VerticalFamily(VScale);
    if (!IsLogarithmic(VScale))
        return;

    // The steps of bin j lie at the common ones times 10^(threshold / 10): its power times the
    // inverse is looked up among the common steps.
    const float* thresholds = BinThresholds();
    double factorMin = std::numeric_limits<double>::infinity(), factorMax = 0;
    for (int j = 0; j < BinCount; ++j) {
        double factor = 1;
        if (family == ScaleFamily::HearingLevel)
            factor = j == 0 ? 0 : std::pow(10.0, -static_cast<double>(thresholds[j]) / 10.0);
        binFactor[j] = factor;
        if (factor > 0) {
            factorMin = std::min(factorMin, factor);
            factorMax = std::max(factorMax, factor);
        }
    }
    const double floorMagnitude = static_cast<float>(MagnitudeFloor);
    floorPower = (floorMagnitude * FrameSamples) * (floorMagnitude * FrameSamples);
    powerLimit = PowerLimit;

    // How far the formula may place a step from where the table does, as a share of the power:
    // the rounding of the magnitude to single precision (2^-24 of it, so 2^-23 of the power), and
    // that of the formula's own arithmetic, a few units in the last place of a display value
    // (some 2e-11 of a unit), a larger share of a step's power the more dB a unit stands for.
    // Twice both.
    const double guard = 2.5e-7 + 1e-15 * static_cast<double>(VScale);
    above = 1 + guard;
    below = 1 - guard;

    // Value d is reached at (d - 16384) * VScale / 16384 dB, up to the first step beyond every
    // scaled power below the limit.
    const double highest = powerLimit * factorMax;
    steps[0] = 0;
    int d = 1;
    for (;; ++d) {
        steps[d] = std::ldexp(std::pow(10.0, (d - DisplayReference) * VScale / 163840.0),
                              ReferencePowerExponent);
        if (steps[d] > highest * above * above || d + 2 == StepCapacity)
            break;
    }
    top = d;
    steps[top + 1] = std::numeric_limits<double>::infinity();

    // Buckets fine enough to hold about one step each: 2^k to an octave of power.
    const double perOctave = 10.0 * std::log10(2.0) * DisplayReference / VScale;
    shift = 52 - std::clamp(int(std::ceil(std::log2(perOctave))), 0, 20);
    const double lowest = std::max(steps[1], floorPower * factorMin);
    for (;; ++shift) {
        firstBucket = std::int64_t(std::bit_cast<std::uint64_t>(lowest) >> shift);
        const auto last = std::int64_t(std::bit_cast<std::uint64_t>(highest) >> shift);
        buckets = std::max<std::int64_t>(last - firstBucket + 1, 1);
        if (buckets <= BucketCapacity || shift == 63)
            break;
    }
    int value = 0;
    for (std::int64_t b = 0; b < buckets; ++b) {
        const double foot = std::bit_cast<double>(std::uint64_t(firstBucket + b) << shift);
        while (value + 1 < top && steps[value + 1] <= foot)
            ++value;
        start[b] = std::uint16_t(value);
    }
}

std::int32_t DisplayMapping::Formula(int j, double power) const {
    const float magnitude = MagnitudeOf(power);
    switch (family) {
    case ScaleFamily::HearingLevel:
        return j == 0 ? 0 : LogarithmicValue(magnitude, vscale, BinThresholds()[j]);
    case ScaleFamily::Logarithmic:
        return LogarithmicValue(magnitude, vscale, 0);
    case ScaleFamily::SquareRoot:
        return SquareRootValue(magnitude);
    case ScaleFamily::Linear:
        break;
    }
    return LinearValue(magnitude, vscale);
}

inline std::int32_t DisplayMapping::LogValue(int j, double power) const {
    // The magnitude's floor: every power below it maps as it does, and so does NaN.
    const double p = power > floorPower ? power : floorPower;
    if (!(p < powerLimit)) [[unlikely]]
        return Formula(j, power);
    const double q = p * binFactor[j];
    // The bit patterns of positive doubles rise with their values.
    std::int64_t b = std::int64_t(std::bit_cast<std::uint64_t>(q) >> shift) - firstBucket;
    b = b < 0 ? 0 : b >= buckets ? buckets - 1 : b;
    std::int32_t d = start[b];
    while (q >= steps[d + 1])
        ++d;
    // A start above the power's value, as a clamped bucket may give, also ends here.
    if (d >= top || q < steps[d] * above || q >= steps[d + 1] * below) [[unlikely]]
        return Formula(j, power);
    return d;
}

std::int32_t DisplayMapping::Value(int j, double power) const {
    return IsLogarithmic(vscale) ? LogValue(j, power) : Formula(j, power);
}

template <class PowerOf>
void DisplayMapping::Map(PowerOf powerOf, std::int32_t* DisplayValues) const {
    // The linear scales and the square root cost a multiplication or a root a bin: no table.
    if (IsLogarithmic(vscale)) {
        for (int j = 0; j < BinCount; ++j)
            DisplayValues[j] = LogValue(j, powerOf(j));
    } else if (family == ScaleFamily::SquareRoot) {
        for (int j = 0; j < BinCount; ++j)
            DisplayValues[j] = SquareRootValue(MagnitudeOf(powerOf(j)));
    } else {
        for (int j = 0; j < BinCount; ++j)
            DisplayValues[j] = LinearValue(MagnitudeOf(powerOf(j)), vscale);
    }
}

void DisplayMapping::MapPowers(const double* power, std::int32_t* DisplayValues) const {
    Map([power](int j) { return power[j]; }, DisplayValues);
}

void DisplayMapping::MapSpectrum(const FixedComplex* spectrum, std::int32_t* DisplayValues) const {
    Map([spectrum](int j) { return BinPower(spectrum[j]); }, DisplayValues);
}
