// SPDX-License-Identifier: GPL-3.0-or-later
// The main window recording a made-up signal from the simulated driver, shown and active so that
// its keys reach it, and the spectra of the frames it analyses worked out apart from it: what
// the tests of the trace's memory in the window share.
#pragma once

#include "tests/app/RecordingForm.h"

#include "dsp/Analysis.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace trace_memory_form {

using mmsystem::simulated::Signal;

// Sample n of a signal, as the simulated device records it from the start.
using Samples = std::function<double(std::uint64_t n)>;

inline Signal Recorded(Samples samples) {
    return [samples](std::int16_t* out, std::size_t count, std::uint64_t first) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = std::int16_t(std::clamp(std::lround(samples(first + i)), -32768l, 32767l));
    };
}

inline double Tone(double hertz, double amplitude, std::uint64_t n) {
    return amplitude * std::sin(2 * std::numbers::pi * hertz * double(n) / SampleRate);
}

// The spectra of the frames the window analyses: frame k pairs block k with block k - 1, and
// the first with the silence the ring starts with.
class Frames {
public:
    explicit Frames(Signal signal) : signal(std::move(signal)) {
        FillWindow(Window);
        mapping->Prepare(2);
    }
    // Bin powers of frame k.
    std::vector<double> Powers(int k) {
        std::int16_t blocks[2][BlockSamples] = {};
        if (k > 0)
            signal(blocks[0], BlockSamples, std::uint64_t(k - 1) * BlockSamples);
        signal(blocks[1], BlockSamples, std::uint64_t(k) * BlockSamples);
        AnalyseBlock(blocks[0], blocks[1], Window, Fft, *mapping, *work, result);
        std::vector<double> power(BinCount);
        for (int j = 0; j < BinCount; ++j)
            power[std::size_t(j)] = BinPower(work->Spectrum[j]);
        return power;
    }

private:
    Signal signal;
    fft Fft{12};
    std::int32_t Window[FrameSamples];
    std::unique_ptr<AnalysisWork> work = std::make_unique<AnalysisWork>();
    std::unique_ptr<DisplayMapping> mapping = std::make_unique<DisplayMapping>();
    AnalysisResult result{};
};

// A mapping of its own for a scale: what the block pass gives a power under it.
inline std::unique_ptr<DisplayMapping> MappingFor(std::int32_t VScale) {
    auto mapping = std::make_unique<DisplayMapping>();
    mapping->Prepare(VScale);
    return mapping;
}

class TraceMemoryForm : public ::testing::Test {
protected:
    explicit TraceMemoryForm(Samples samples = [](std::uint64_t n) { return Tone(1000, 8000, n); })
        : signal(Recorded(samples)), recording(signal) {
        // Shown and active, for the window's keys to reach it.
        form.show();
        QApplication::setActiveWindow(&form);
        QCoreApplication::processEvents();
    }
    void Blocks(int n) {
        for (int b = 0; b < n; ++b) {
            recording.RecordBlock();
            recording.HandleBlocks();
        }
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(&form, key, modifiers);
    }

    Signal signal;
    RecordingForm recording;
    TForm1& form = *recording.form;
};

} // namespace trace_memory_form
