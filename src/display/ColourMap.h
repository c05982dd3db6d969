// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of a spectrogram: 256 steps from near black through violet, red and orange to a
// pale yellow, their lightness rising evenly, so that the picture reads the same in grey and
// to eyes that confuse red and green. Levels in dBFS map onto the steps over a range below full
// scale, as the window's dB scales do; so do bin powers, through a table of the steps' powers.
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

// The colour range, in dB below full scale, under the window's vertical scale: the span of a dB
// scale (70, 100, 120 or 130), 100 under the linear and square-root ones.
int ColourRange(std::int32_t VScale);

// The steps of a range read from bin powers (BinPower's scale) rather than from levels: a power
// shows in step i from Least[i] up, the step ColourStep gives its level in dBFS. Worked out once
// for a range, so that a column of powers takes no logarithm.
struct PowerSteps {
    explicit PowerSteps(int range);
    int Step(float power) const;

    int Range;
    std::array<float, ColourSteps> Least; // Least[0] = 0
};
