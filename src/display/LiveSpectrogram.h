// SPDX-License-Identifier: GPL-3.0-or-later
// The live spectrogram's pixels: which bins each pixel of its frequency axis shows, the colour
// range that follows the window's vertical scale, and one column of the picture painted from
// one column of powers. Plain data in and pixels out; the window hands them to the screen.
#pragma once

#include "display/ColourMap.h"
#include "display/PlotAxes.h"
#include "display/Trace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The bins that pixel p of a frequency axis shows, p counted from its low end: every bin of the
// trace columns the pixel overlaps, or where a column holds none (the logarithmic scale's
// gaps), the two bins around it, as the readout on the trace takes them.
std::vector<BinRange> AxisPixelBins(const FrequencyAxis& axis);

// The colour range in dB below full scale under the window's vertical scale: the span of a dB
// scale (70, 100, 120 or 130), 100 under the linear and square-root ones.
int SpectrogramRange(std::int32_t VScale);

// The greatest of the powers of a pixel's bins.
float PixelPower(const float* power, const BinRange& bins);

// The colour steps of a range as bin powers (BinPower's scale): a power shows in step i from
// Least[i] up, where ColourStep puts its level in dBFS. Worked out once for a range, so that a
// column's pixels need no logarithm.
struct ColourPowers {
    explicit ColourPowers(int range);
    int Step(float power) const;

    int Range;
    std::array<float, ColourSteps> Least; // Least[0] = 0
};

// One column of the picture from one column of powers: pixel p from the low end, the colour of
// the greatest power among pixelBins[p], goes to top[(rows - 1 - p) * stride], so that the
// highest frequency is the top row. rows is pixelBins' size. Allocates nothing.
void PaintSpectrogramColumn(const float* power, const std::vector<BinRange>& pixelBins,
                            const ColourPowers& colours, std::uint32_t* top, std::ptrdiff_t stride);
