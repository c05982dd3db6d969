// SPDX-License-Identifier: GPL-3.0-or-later
// What the display would show for a recorded frame: the program's own analysis of 4096
// samples (as the previous and the current block), and the bin (1 and up) with the largest
// display value, with that value and the frame's swing.
#pragma once

#include "dsp/Analysis.h"

#include <algorithm>
#include <cstdint>
#include <memory>

struct FrameLevel {
    int Bin;            // of the trace's peak
    std::int32_t Value; // the trace's peak, on the linear scale (proportional to amplitude)
    std::int32_t Swing; // peak to peak, which the level bar shows
};

inline FrameLevel LevelOf(const std::int16_t* frame) {
    static const fft Fft(12);
    static const auto Window = [] {
        auto w = std::make_unique<std::int32_t[]>(FrameSamples);
        FillWindow(*reinterpret_cast<std::int32_t(*)[FrameSamples]>(w.get()));
        return w;
    }();
    static const auto linear = [] {
        auto m = std::make_unique<DisplayMapping>();
        m->Prepare(1);
        return m;
    }();
    auto work = std::make_unique<AnalysisWork>();
    auto result = std::make_unique<AnalysisResult>();
    BuildFrame(frame, frame + BlockSamples, Window.get(), *work, *result);
    TransformAndMap(Fft, *linear, *work, *result);
    const std::int32_t* values = result->DisplayValues;
    const int bin = int(std::max_element(values + 1, values + BinCount) - values);
    return {bin, values[bin], result->SampleMax - result->SampleMin};
}

inline int PeakBin(const std::int16_t* frame) {
    return LevelOf(frame).Bin;
}
