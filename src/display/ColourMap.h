// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of a spectrogram: 256 steps from near black through violet, red and orange to a
// pale yellow, their lightness rising evenly, so that the picture reads the same in grey and
// to eyes that confuse red and green. Levels in dBFS map onto the steps over a range below full
// scale, as the window's dB scales do.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

constexpr int ColourSteps = 256;

// Step i of the map as 0xffRRGGBB (the layout of QRgb), 0 the darkest.
const std::array<std::uint32_t, ColourSteps>& ColourTable();

// The step of a level in dBFS shown over `range` dB below full scale: 0 at -range and below
// (and for NaN), ColourSteps - 1 at 0 dBFS and above, evenly between.
inline int ColourStep(float levelDbfs, float range) {
    const float t = (levelDbfs + range) * (float(ColourSteps - 1) / range);
    if (!(t > 0.0f))
        return 0;
    if (t >= float(ColourSteps - 1))
        return ColourSteps - 1;
    return int(t + 0.5f);
}

inline std::uint32_t LevelColour(float levelDbfs, float range) {
    return ColourTable()[std::size_t(ColourStep(levelDbfs, range))];
}
