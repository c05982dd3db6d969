// SPDX-License-Identifier: GPL-3.0-or-later
// The frequency scale under the trace: ticks every 100 Hz from 0 to 22,100 Hz in the columns
// where the trace draws those frequencies, labelled in kHz (linear) or at eleven frequencies
// (logarithmic).
#pragma once

#include "display/ScaleMarks.h"
#include "platform/vcl/ExtCtrls.h"

#include <cstdint>
#include <string>
#include <vector>

// Trace column of frequency f (a multiple of 100 Hz) under HScale 1, 2, 3 or -1.
std::int32_t FrequencyColumn(std::int32_t f, std::int32_t HScale);

// The frequencies that carry marks: every multiple of 100 Hz up to 22,100 Hz.
constexpr std::int32_t MarkedFrequencyStep = 100;
constexpr std::int32_t LastMarkedFrequency = 22100;

// What the scale shows at f under HScale: a tick or none, long or short, and its label ("%iHz",
// "%ikHz") or none.
struct FrequencyMark {
    bool Tick = false;
    bool Long = false;
    std::string Label;
};
FrequencyMark FrequencyMarkAt(std::int32_t f, std::int32_t HScale);

// The marks, columns offset by x0 (the width of the amplitude scale); labels centred on At.
std::vector<ScaleMark> FrequencyScaleMarks(std::int32_t HScale, std::int32_t x0);

// Repaints the image's bitmap (made at the control's size on first use) for HScale; x0 is the
// width of the amplitude scale's control.
void DrawFrequencyScale(TImage& image, std::int32_t HScale, std::int32_t x0);
