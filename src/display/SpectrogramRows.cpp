// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/SpectrogramRows.h"

#include "display/ColourMap.h"
#include "format/AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Bins are assigned to rows through axis.PixelOfBin, and each row records the first and last bin
// that lands in it. Rows start as {-1, -1}, which marks a row no bin has reached. The height is
// clamped to at least 1, so the vectors are never empty and rows.size() - 1 cannot wrap.
SpectrogramRows::SpectrogramRows(std::int32_t HScale, int height)
    : axis(HScale, std::max(1, height)), rows(std::size_t(std::max(1, height)), Bins{-1, -1}) {
    for (std::int32_t k = 0; k < BinCount; ++k) {
        Bins& row = rows[std::size_t(axis.PixelOfBin(k))];
        if (row.First < 0)
            row.First = k;
        row.Last = k;
    }
    // Rows no bin falls in show the bin whose place is nearest to their middle; bins only rise
    // with the row, so the candidates are the last bin below and the first above.
    std::vector<std::int32_t> firstAbove(rows.size(), -1);
    // This runs from the top row down, so firstAbove[r] holds the First of the nearest filled row
    // above r, or -1 if there is none. With a single row the loop does not run.
    for (std::size_t r = rows.size() - 1; r > 0; --r)
        firstAbove[r - 1] = rows[r].First >= 0 ? rows[r].First : firstAbove[r];
    std::int32_t below = -1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].First >= 0) {
            below = rows[r].Last;
            continue;
        }
        const std::int32_t above = firstAbove[r];
        const double middle = double(r) + 0.5;
        std::int32_t nearest = below;
        // The bin above wins only when there is no bin below, or when its place is strictly nearer
        // the row's middle; ties go to the bin below. For example, with middle 4.5, below at 3.9
        // (0.6 away) and above at 5.0 (0.5 away), the bin above is chosen.
        if (below < 0 || (above >= 0 && axis.OfBin(above) - middle < middle - axis.OfBin(below)))
            nearest = above;
        rows[r] = Bins{nearest, nearest};
    }
}

void SpectrogramRows::Colour(const float* levels, float range, std::uint32_t* out,
                             std::ptrdiff_t stride) const {
    const auto& table = ColourTable();
    // Writing starts at the last image line and moves up by stride per row, so rows[0], the
    // lowest, lands at the bottom and the top row at out[0].
    std::uint32_t* at = out + stride * std::ptrdiff_t(rows.size() - 1);
    for (const Bins& row : rows) {
        // If every level in the row is NaN, loudest stays -infinity and is coloured as such.
        float loudest = -std::numeric_limits<float>::infinity();
        for (std::int32_t k = row.First; k <= row.Last; ++k)
            if (levels[k] > loudest) // NaN is never louder
                loudest = levels[k];
        *at = table[std::size_t(ColourStep(loudest, range))];
        at -= stride;
    }
}

void SpectrogramRows::Colour(const float* powers, const PowerSteps& steps, std::uint32_t* out,
                             std::ptrdiff_t stride) const {
    const auto& table = ColourTable();
    std::uint32_t* at = out + stride * std::ptrdiff_t(rows.size() - 1);
    for (const Bins& row : rows) {
        // Starting from 0 means a row whose powers are all 0 or below is coloured at step 0 of the
        // range's steps.
        float loudest = 0.0f;
        for (std::int32_t k = row.First; k <= row.Last; ++k)
            loudest = std::max(loudest, powers[k]);
        *at = table[std::size_t(steps.Step(loudest))];
        at -= stride;
    }
}
