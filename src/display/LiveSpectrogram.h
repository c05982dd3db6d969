// SPDX-License-Identifier: GPL-3.0-or-later
// The live spectrogram's pixels: which bins each pixel of its frequency axis shows, the colour
// range that follows the window's vertical scale, and one column of the picture painted from
// one column of powers. Plain data in and pixels out; the window hands them to the screen.
#pragma once

#include "display/PlotAxes.h"
#include "display/Trace.h"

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

// One column of the picture from one column of powers (BinPower's scale): pixel p from the low
// end, the colour of the greatest power among pixelBins[p] over `range` dB, goes to
// top[(rows - 1 - p) * stride], so that the highest frequency is the top row. rows is
// pixelBins' size. Allocates nothing.
void PaintSpectrogramColumn(const float* power, const std::vector<BinRange>& pixelBins, int range,
                            std::uint32_t* top, std::ptrdiff_t stride);
