// SPDX-License-Identifier: GPL-3.0-or-later
// One column of a spectrogram: the pixel rows of a plot along the window's horizontal scale (the
// trace's columns stretched over the plot's height, as FrequencyAxis spreads them), each coloured
// by the loudest of the bins that fall in it, or by the nearest bin where none does (the
// logarithmic scale's low rows). Shared by the file's picture and the live window; colouring a
// column allocates nothing.
#pragma once

#include "display/ColourMap.h"
#include "display/PlotAxes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SpectrogramRows {
public:
    SpectrogramRows(std::int32_t HScale, int height);

    int Height() const { return int(rows.size()); }
    const FrequencyAxis& Axis() const { return axis; }

    // The bins that row `fromBottom` (0 the lowest) shows: the loudest of First .. Last.
    struct Bins {
        std::int32_t First, Last;
    };
    Bins Row(int fromBottom) const { return rows[std::size_t(fromBottom)]; }

    // Colours one column from BinCount levels in dBFS over `range` dB below full scale: out[0]
    // the top row, each next row `stride` entries further (an image's words per line), as
    // 0xffRRGGBB.
    void Colour(const float* levels, float range, std::uint32_t* out, std::ptrdiff_t stride) const;
    // The same from BinCount bin powers (BinPower's scale) through the steps of a range, with no
    // logarithm: the live window's column, once a block.
    void Colour(const float* powers, const PowerSteps& steps, std::uint32_t* out,
                std::ptrdiff_t stride) const;

private:
    FrequencyAxis axis;
    std::vector<Bins> rows;
};
