// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line's pictures cost once the analysis is done: the spectrogram's painting
// at the default size (the matrix written into the image's lines, then the axes and the text),
// and with its encoding as PNG; the report picture of a spectrum likewise. The matrix is made
// once from a chirp over noise through the window's own analysis, one block per column.
#include "cli/MeasurePicture.h"
#include "display/SpectrogramPicture.h"
#include "display/SpectrumPicture.h"
#include "dsp/Analysis.h"
#include "dsp/SpectrumLevels.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Used both to lay out the spectrogram, and so to fix how many columns the analysis makes, and as
// the size of each picture drawn.
constexpr int Width = 1200, Height = 600;

// levels holds BinCount values per column, column after column; meanPower and maxPower are per bin
// over all columns.
struct Analysed {
    std::vector<float> levels; // one row of dBFS levels per block
    std::vector<double> times;
    std::vector<double> meanPower = std::vector<double>(BinCount, 0.0);
    std::vector<double> maxPower = std::vector<double>(BinCount, 0.0);
    double end = 0;
};

// Built on the first call only, as a function-local static. The column count is the plot width of
// the layout for HScale -1 on the 100 scale, so there is one block per plot column. The signal has
// one block more than there are columns, because each analysis takes a previous and a current
// block. The frequency rises linearly from 100 Hz to about 15100 Hz. Summing the phase keeps the
// wave continuous as it rises. The noise is the top 10 bits of the generator less 512, so from
// -512 to 511.
const Analysed& Chirp() {
    static const Analysed a = [] {
        Analysed r;
        const int columns = LayOutSpectrogram(Width, Height, -1, 100).Plot.width();
        std::vector<std::int16_t> s(std::size_t(columns + 1) * BlockSamples);
        double phase = 0;
        unsigned noise = 12345;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double f = 100.0 + 15000.0 * double(i) / double(s.size());
            phase += 2 * std::numbers::pi * f / SampleRate;
            noise = noise * 1103515245u + 12345u;
            s[i] = std::int16_t(8000 * std::sin(phase) + double(noise >> 22) - 512);
        }
        fft Fft(12);
        std::int32_t window[FrameSamples];
        FillWindow(window);
        auto work = std::make_unique<AnalysisWork>();
        AnalysisResult result;
        auto mapping = std::make_unique<DisplayMapping>();
        mapping->Prepare(100);
        // Column c analyses block c as the previous block and block c + 1 as the current one.
        for (int c = 0; c < columns; ++c) {
            AnalyseBlock(&s[std::size_t(c) * BlockSamples], &s[std::size_t(c + 1) * BlockSamples],
                         window, Fft, *mapping, *work, result);
            for (int j = 0; j < BinCount; ++j) {
                // The levels come from the working spectrum that AnalyseBlock leaves behind, not
                // from the display values in result.
                const double power = BinPower(work->Spectrum[j]);
                r.levels.push_back(float(PowerDbfs(power)));
                // Each power is divided by columns as it is added, so after the last column this
                // is the mean.
                r.meanPower[std::size_t(j)] += power / columns;
                r.maxPower[std::size_t(j)] = std::max(r.maxPower[std::size_t(j)], power);
            }
            // A column's time is the start of its previous block: column 2 is at 2 × BlockSamples
            // / SampleRate.
            r.times.push_back(double(c) * BlockSamples / SampleRate);
        }
        r.end = double(columns) * BlockSamples / SampleRate;
        return r;
    }();
    return a;
}

// The pointers refer to the static data from Chirp, so the input stays valid for the whole run.
SpectrogramInput Spectrogram(std::int32_t HScale) {
    const Analysed& a = Chirp();
    SpectrogramInput in;
    in.Levels = a.levels.data();
    in.Columns = int(a.times.size());
    in.ColumnTimes = a.times.data();
    in.EndTime = a.end;
    in.Name = "chirp.wav";
    in.Length = a.end;
    in.HScale = HScale;
    in.Width = Width;
    in.Height = Height;
    return in;
}

void BM_SpectrogramPicture(benchmark::State& state) {
    const SpectrogramInput in = Spectrogram(std::int32_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SpectrogramPicture(in).constBits());
}
BENCHMARK(BM_SpectrogramPicture)->ArgName("HScale")->Arg(-1)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SpectrogramPng(benchmark::State& state) {
    const SpectrogramInput in = Spectrogram(-1);
    std::string png, error;
    for (auto _ : state) {
        if (!cli::EncodePng(SpectrogramPicture(in), png, error))
            state.SkipWithError(error.c_str());
    }
    // png is reused on every iteration, so this is the size of the last encoding.
    state.counters["bytes"] = double(png.size());
}
BENCHMARK(BM_SpectrogramPng)->Unit(benchmark::kMillisecond);

// The mean and greatest power per bin come from the same static analysis as the spectrogram.
SpectrumPictureInput Spectrum() {
    const Analysed& a = Chirp();
    SpectrumPictureInput in;
    in.Title = "chirp.wav (25 s)";
    in.MeanPower = a.meanPower.data();
    in.MaxPower = a.maxPower.data();
    return in;
}

void BM_SpectrumPicture(benchmark::State& state) {
    const SpectrumPictureInput in = Spectrum();
    for (auto _ : state)
        benchmark::DoNotOptimize(SpectrumPicture(in).constBits());
}
BENCHMARK(BM_SpectrumPicture)->Unit(benchmark::kMillisecond);

void BM_SpectrumPng(benchmark::State& state) {
    const SpectrumPictureInput in = Spectrum();
    std::string png, error;
    for (auto _ : state) {
        if (!cli::EncodePng(SpectrumPicture(in), png, error))
            state.SkipWithError(error.c_str());
    }
    state.counters["bytes"] = double(png.size());
}
BENCHMARK(BM_SpectrumPng)->Unit(benchmark::kMillisecond);

} // namespace
