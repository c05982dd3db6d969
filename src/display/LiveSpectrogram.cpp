// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/LiveSpectrogram.h"

#include "dsp/ScaleCodes.h"
#include "dsp/SpectrumLevels.h"

#include <algorithm>
#include <cmath>

// There is one bin range per pixel of the axis, and none for a length of zero or less. A pixel
// takes the first bin of its lowest column and the last bin of its highest, with columns clamped
// to the axis. At 0.5 pixels per column, pixel 0 covers columns 0 and 1.
std::vector<BinRange> AxisPixelBins(const FrequencyAxis& axis) {
    std::vector<BinRange> pixels(std::size_t(std::max(0, axis.Length())));
    const double perColumn = axis.PixelsPerColumn();
    const std::int32_t last = axis.LastColumn();
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        // Column c covers [c, c + 1) * perColumn: the columns under [p, p + 1).
        const auto low = std::int32_t(std::floor(double(p) / perColumn));
        const auto high = std::int32_t(std::ceil(double(p + 1) / perColumn)) - 1;
        BinRange first{}, lastBins{};
        TraceColumnBins(std::clamp(low, 0, last), axis.HScale(), first);
        // max keeps high from falling below low when one column spans several pixels.
        TraceColumnBins(std::clamp(std::max(low, high), 0, last), axis.HScale(), lastBins);
        pixels[p] = {first.First, lastBins.Last};
    }
    return pixels;
}

int SpectrogramRange(std::int32_t VScale) {
    return IsLogarithmic(VScale) ? VScale : 100;
}

// Gives the greatest power over the inclusive range. The bins must index into power, and First
// must not exceed Last.
float PixelPower(const float* power, const BinRange& bins) {
    float greatest = power[bins.First];
    for (std::int32_t j = bins.First + 1; j <= bins.Last; ++j)
        greatest = std::max(greatest, power[j]);
    return greatest;
}

// With range 100, step 1 begins at 0.5 * 100 / 255 - 100, about -99.8 dBFS. Least[0] stays 0, and
// the table rises with i.
ColourPowers::ColourPowers(int range) : Range(range), Least{} {
    // ColourStep rounds: step i begins half a step below its level, (i - 1/2) / (steps - 1) of
    // the range above -range dBFS. PowerDbfs(1) is the level of a power of 1.
    const double unit = PowerDbfs(1.0);
    for (int i = 1; i < ColourSteps; ++i) {
        const double level = (i - 0.5) * range / (ColourSteps - 1) - range;
        Least[std::size_t(i)] = float(std::pow(10.0, (level - unit) / 10.0));
    }
}

// upper_bound finds the first step whose Least exceeds power, and the step before it is the
// answer. A power equal to Least[5] gives 5, and one above Least[255] gives 255. Below Least[1],
// zero, negative and NaN all give 0.
int ColourPowers::Step(float power) const {
    if (!(power > 0.0f))
        return 0;
    return int(std::upper_bound(Least.begin() + 1, Least.end(), power) - Least.begin()) - 1;
}

void PaintSpectrogramColumn(const float* power, const std::vector<BinRange>& pixelBins,
                            const ColourPowers& colours, std::uint32_t* top,
                            std::ptrdiff_t stride) {
    const auto& table = ColourTable();
    const auto rows = std::ptrdiff_t(pixelBins.size());
    // Rows are written bottom-up, with the first bin range at the bottom row. stride counts
    // pixels, not bytes.
    std::uint32_t* pixel = top + (rows - 1) * stride;
    for (const BinRange& bins : pixelBins) {
        *pixel = table[std::size_t(colours.Step(PixelPower(power, bins)))];
        pixel -= stride;
    }
}
