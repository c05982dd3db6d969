// SPDX-License-Identifier: GPL-3.0-or-later
// The display value of a bin from its power under one vertical scale: the mapping that ends the
// block analysis, callable on its own for powers kept from other blocks (a held maximum, a mean).
//
// On the dB scales a value is a logarithm, the dearest step of a block. But it is a step function
// of the power that never falls as the power rises, so the table made for the scale holds the
// powers at which it steps up, and each bin finds its power among them. On the dB HL scales the
// steps of bin j are the common ones times a factor of its own (the threshold of hearing at its
// frequency), so each bin's power is scaled by the inverse of that factor first. A power too near
// a step for the table to tell the two apart, nearer than the single-precision magnitude and the
// rounding of the formula can move the step, is worked out by the formula itself: the values are
// the formula's own, to the unit, for every power.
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

// The tables of one vertical scale, in fixed storage: Prepare allocates nothing, and a copy of the
// object is best avoided (it is about 400 KB). Made for VScale 0 (a linear scale times zero).
class DisplayMapping {
public:
    // Makes the tables for VScale, or keeps them if they are for it already. A dB scale's take
    // about half a millisecond: made when the scale changes, not for every block.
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
    static constexpr int StepCapacity = 32768;
    static constexpr int BucketCapacity = 65536;

    std::int32_t LogValue(int j, double power) const;
    // The value by the formula the tables stand in for.
    std::int32_t Formula(int j, double power) const;
    template <class PowerOf> void Map(PowerOf powerOf, std::int32_t* DisplayValues) const;

    std::int32_t vscale = 0;
    ScaleFamily family = ScaleFamily::Linear;
    // Powers below floorPower map as floorPower does (the magnitude's floor); above powerLimit,
    // by the formula.
    double floorPower = 0;
    double powerLimit = 0;
    // The factor bin j's power is scaled by before it is looked up: 1 on the dB scales.
    double binFactor[BinCount] = {};
    // steps[d] is the scaled power at which the value reaches d, for 1 <= d <= top; steps[0] is
    // 0 and steps[top + 1] infinite. Values from top up are never looked up.
    double steps[StepCapacity] = {};
    std::int32_t top = 0;
    // Powers from steps[d] * below up to steps[d] * above are given to the formula.
    double above = 1;
    double below = 1;
    // Where to start looking: the value at the foot of each bucket, a bucket being the scaled
    // powers whose bit patterns agree above `shift`, counted from `firstBucket`.
    std::uint16_t start[BucketCapacity] = {};
    int shift = 52;
    std::int64_t firstBucket = 0;
    std::int64_t buckets = 1;
};
