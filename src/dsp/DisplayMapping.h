// SPDX-License-Identifier: GPL-3.0-or-later
// The display value of a bin from its power under one vertical scale: the mapping that ends the
// block analysis, callable on its own for powers kept from other blocks (a held maximum, a mean).
//
// On the dB scales the formula takes a logarithm per bin in double precision, the dearest step of
// a block. Here the value is slope * log2(power) + the bin's offset (the dB HL scales' threshold of
// hearing goes into the offset), with log2 from the power's exponent, a table of 256 intervals of
// the mantissa and three terms of a series: no library call, and 4 KB of table that stays in the
// cache. The formula rounds the magnitude to single precision, which can move its value by a few
// ten-thousandths of a unit; a value that close to a whole number is worked out by the formula
// itself, so every value is the formula's own, to the unit, for every power.
#pragma once

#include "dsp/ScaleCodes.h"
#include "dsp/fft.h"
#include "format/AudioFormat.h"

#include <cstdint>

// re^2 + im^2 of a point of the transform, summed exactly and rounded once to double precision.
inline double BinPower(const FixedComplex& point) {
    const std::int64_t re = point.re;
    const std::int64_t im = point.im;
    // Unsigned so that even two components of -2^31 cannot overflow the exact sum.
    return static_cast<double>(static_cast<std::uint64_t>(re * re) +
                               static_cast<std::uint64_t>(im * im));
}

// The constants of one vertical scale; Prepare allocates nothing.
class DisplayMapping {
public:
    // Makes the mapping for VScale, or keeps it if it is for it already: a change of scale costs
    // some microseconds, not a block's. Made for VScale 0 (a linear scale times zero).
    void Prepare(std::int32_t VScale);
    std::int32_t VScale() const { return vscale; }

    // The display value of bin j (0 .. BinCount - 1) whose power (BinPower) is `power`: exactly
    // what the analysis of a block gives a bin with that power. Any power is taken; negative ones
    // and NaN count as 0.
    std::int32_t Value(int j, double power) const;
    // Value(j, power[j]) for every bin.
    void MapPowers(const double* power, std::int32_t* DisplayValues) const;
    // Value(j, BinPower(spectrum[j])) for every bin: the mapping of a block.
    void MapSpectrum(const FixedComplex* spectrum, std::int32_t* DisplayValues) const;

private:
    std::int32_t LogValue(int j, double power) const;
    // The value by the formula the logarithm stands in for.
    std::int32_t Formula(int j, double power) const;
    template <class PowerOf> void Map(PowerOf powerOf, std::int32_t* DisplayValues) const;

    std::int32_t vscale = 0;
    ScaleFamily family = ScaleFamily::Linear;
    // Powers below floorPower map as floorPower does (the magnitude's floor).
    double floorPower = 0;
    // Display units per octave of power, and the value of bin j at a power of 1.
    double slope = 0;
    double offset[BinCount] = {};
    // A value nearer than this to a whole number is left to the formula.
    double margin = 0;
};
