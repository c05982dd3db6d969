// SPDX-License-Identifier: GPL-3.0-or-later
// One block's work, timed in one run: the fixed-point transform against a single-precision FFTW
// transform of the same size as the yardstick, the analysis for each scale family, the painting
// of the trace and the level bar on design-size panels, a trace block drawn and repainted on a
// shown panel, and the whole block message (the window's own MMWimData on the simulated driver)
// on the offscreen platform; the last two also with the trace's memory on.
#include "app/ScaleMenus.h"
#include "display/LevelMeter.h"
#include "display/Trace.h"
#include "display/TraceMemoryLines.h"
#include "dsp/Analysis.h"
#include "dsp/fft.h"
#include "tests/app/RecordingForm.h"

#include <QAction>
#include <QApplication>
#include <QPaintEvent>
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

// A tone over noise, so every scale maps real values rather than the magnitude floor.
void FillBlocks(std::vector<std::int16_t>& previous, std::vector<std::int16_t>& current) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-300, 300);
    for (int n = 0; n < FrameSamples; ++n) {
        const double tone = 20000.0 * std::sin(2.0 * std::numbers::pi * 93.5 * n / FrameSamples);
        const auto v = static_cast<std::int16_t>(tone + noise(rng));
        (n < BlockSamples ? previous[n] : current[n - BlockSamples]) = v;
    }
}

// Cache-line aligned like AnalysisWork and like FFTW's own arrays.
struct alignas(64) Frame {
    FixedComplex points[FrameSamples];
};

std::unique_ptr<Frame> RandomFrame() {
    auto frame = std::make_unique<Frame>();
    std::mt19937 rng(1);
    std::uniform_int_distribution<std::int32_t> value(-65534, 65534);
    for (auto& p : frame->points)
        p = {value(rng), 0};
    return frame;
}

void BM_Transform(benchmark::State& state) {
    const fft Fft(12);
    const auto input = RandomFrame();
    const auto output = std::make_unique<Frame>();
    for (auto _ : state) {
        Fft.Transform(input->points, output->points);
        benchmark::DoNotOptimize(output->points);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Transform);

// Each kernel on its own, to see what the vector paths buy.
void BM_TransformKernel(benchmark::State& state) {
    const auto kernel = static_cast<FftKernel>(state.range(0));
    if (!FftKernelSupported(kernel)) {
        state.SkipWithError("kernel not supported by this processor");
        return;
    }
    const fft Fft(12);
    const auto input = RandomFrame();
    const auto output = std::make_unique<Frame>();
    for (auto _ : state) {
        TransformWith(kernel, Fft, input->points, output->points);
        benchmark::DoNotOptimize(output->points);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformKernel)
    ->ArgName("kernel")
    ->Arg(static_cast<int>(FftKernel::Portable))
    ->Arg(static_cast<int>(FftKernel::Avx2))
    ->Arg(static_cast<int>(FftKernel::Avx512));

// Planned once for the run (FFTW_MEASURE tries several plans, which is not what is timed).
struct FftwReference {
    static constexpr int n = 4096;
    FftwReference()
        : in(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n))),
          out(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n))),
          plan(fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE)) {
        // Planning with FFTW_MEASURE overwrites the arrays, so fill them afterwards.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> value(-65534.0f, 65534.0f);
        for (int i = 0; i < n; ++i) {
            in[i][0] = value(rng);
            in[i][1] = 0.0f;
        }
    }
    ~FftwReference() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    fftwf_complex* in;
    fftwf_complex* out;
    fftwf_plan plan;
};

void BM_FftwReference(benchmark::State& state) {
    static const FftwReference reference;
    for (auto _ : state) {
        fftwf_execute(reference.plan);
        benchmark::DoNotOptimize(reference.out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FftwReference);

void BM_AnalyseBlock(benchmark::State& state) {
    const auto VScale = static_cast<std::int32_t>(state.range(0));
    const fft Fft(12);
    std::int32_t Window[FrameSamples];
    FillWindow(Window);
    std::vector<std::int16_t> previous(BlockSamples);
    std::vector<std::int16_t> current(BlockSamples);
    FillBlocks(previous, current);
    auto work = std::make_unique<AnalysisWork>();
    auto result = std::make_unique<AnalysisResult>();
    auto mapping = std::make_unique<DisplayMapping>();
    mapping->Prepare(VScale);
    for (auto _ : state) {
        AnalyseBlock(previous.data(), current.data(), Window, Fft, *mapping, *work, *result);
        benchmark::DoNotOptimize(result->DisplayValues);
        benchmark::ClobberMemory();
    }
}
// One code of each family: linear, square root, dB, dB HL.
BENCHMARK(BM_AnalyseBlock)->ArgName("VScale")->Arg(2)->Arg(-2)->Arg(100)->Arg(70);

// What a change of vertical scale costs the mapping: made for the dB and the dB HL scale in turn.
void BM_PrepareDisplayMapping(benchmark::State& state) {
    auto mapping = std::make_unique<DisplayMapping>();
    std::int32_t code = 100;
    for (auto _ : state) {
        code = code == 100 ? 70 : 100;
        mapping->Prepare(code);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrepareDisplayMapping);

// The window's menu item that sets code.
template <std::size_t N>
QAction* ScaleItem(TForm1& form, const std::array<ScaleMenuItem, N>& items, std::int32_t code) {
    for (const ScaleMenuItem& item : items)
        if (item.Code == code)
            return form.*item.Item;
    return nullptr;
}

// Panel1 at design size: white, no bevel.
struct TracePanel {
    TracePanel() {
        panel.SetBevelOuter(TBevelCut::bvNone);
        panel.SetColor(clWhite);
        panel.resize(688, 391);
        panel.Repaint();
    }
    TPanel panel{nullptr};
};

// A spectrum-like block: a noise floor with a few peaks that reach well up the panel.
std::array<std::int32_t, TraceBins> SpectrumValues() {
    std::array<std::int32_t, TraceBins> values{};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> floor(0, 1500);
    for (int k = 0; k < TraceBins; ++k)
        values[k] = floor(rng) + (k % 97 == 5 ? 9000 : 0);
    return values;
}

void BM_DrawTrace(benchmark::State& state) {
    TracePanel target;
    const auto values = SpectrumValues();
    const auto HScale = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        DrawTrace(target.panel, values.data(), false, HScale, 32);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTrace)->ArgName("HScale")->Arg(1)->Arg(-1);

// A block reaching the screen: the trace drawn on a shown design-size panel, then the paint
// event that copies what changed into the window's backing store. Blocks alternate between two
// spectra of a low noise floor and one tone peak cut at the top edge, or with "noise" follow
// one another as spectra of pink noise on the 100 dB scale, which move every column by tens of
// rows. With "whole" the panel is reset first, as though every block erased and repainted all
// of it. Counters: the share of the panel's pixels repainted per block, and the rectangles
// they are copied in (each one a copy to the X server too).
class CountingPanel : public TPanel {
public:
    using TPanel::TPanel;
    std::int64_t painted = 0;
    std::int64_t rects = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        for (const QRect& r : event->region()) {
            painted += std::int64_t(r.width()) * r.height();
            ++rects;
        }
        TPanel::paintEvent(event);
    }
};

// Pink noise on the 100 dB scale: magnitudes falling as 1/sqrt(f), each bin's scattered as a
// noise spectrum's are (Rayleigh), mapped as the analysis maps them.
std::array<std::int32_t, TraceBins> PinkNoiseValues(std::mt19937& rng) {
    std::array<std::int32_t, TraceBins> values{};
    std::uniform_real_distribution<double> uniform(1e-9, 1.0);
    for (int k = 0; k < TraceBins; ++k) {
        const double rayleigh = std::sqrt(-2 * std::log(uniform(rng)));
        const double magnitude = 400.0 / std::sqrt(k + 1.0) * rayleigh;
        values[k] = std::max(0, int(20 * std::log10(magnitude / 16384) * 16384 / 100 + 16384));
    }
    return values;
}

std::array<std::int32_t, TraceBins> ToneValues(unsigned seed) {
    std::array<std::int32_t, TraceBins> values{};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> floor(0, 200);
    for (int k = 0; k < TraceBins; ++k) {
        const int distance = std::abs(k - 93);
        values[k] = floor(rng) + (distance < 4 ? (32 << 12) >> distance : 0);
    }
    return values;
}

// With "memory", the memory's lines under the trace: a held line of every block's greatest
// values and a reference of the first block, which stay, and an average of the last 16 blocks,
// which moves with each.
struct MemoryLines {
    explicit MemoryLines(const std::vector<std::array<std::int32_t, TraceBins>>& blocks)
        : averages(blocks.size()) {
        hold.fill(0);
        for (const auto& b : blocks)
            for (int k = 0; k < TraceBins; ++k)
                hold[k] = std::max(hold[k], b[k]);
        for (std::size_t i = 0; i < blocks.size(); ++i)
            for (int k = 0; k < TraceBins; ++k) {
                std::int64_t sum = 0;
                for (std::size_t j = 0; j < 16; ++j)
                    sum += blocks[(i + blocks.size() * 16 - j) % blocks.size()][k];
                averages[i][k] = std::int32_t(sum / 16);
            }
    }
    TraceMemoryLines Lines(std::size_t i, const std::array<std::int32_t, TraceBins>& first) const {
        return {hold.data(), averages[i].data(), first.data()};
    }
    std::array<std::int32_t, TraceBins> hold;
    std::vector<std::array<std::int32_t, TraceBins>> averages;
};

void BM_TraceBlockShown(benchmark::State& state) {
    const bool whole = state.range(0) != 0;
    const bool noise = state.range(1) != 0;
    const bool memory = state.range(2) != 0;
    CountingPanel panel(nullptr);
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    panel.resize(688, 391);
    panel.show();
    QApplication::processEvents();
    std::mt19937 rng(5);
    std::vector<std::array<std::int32_t, TraceBins>> blocks;
    for (int i = 0; i < (noise ? 64 : 2); ++i)
        blocks.push_back(noise ? PinkNoiseValues(rng) : ToneValues(unsigned(i + 1)));
    const MemoryLines lines(blocks);
    std::int64_t n = 0;
    panel.painted = panel.rects = 0;
    for (auto _ : state) {
        if (whole)
            panel.Repaint();
        const std::size_t b = std::size_t(n++) % blocks.size();
        if (memory)
            DrawTraceWithMemory(panel, blocks[b].data(), false, 1, 32, lines.Lines(b, blocks[0]));
        else
            DrawTrace(panel, blocks[b].data(), false, 1, 32);
        QApplication::processEvents();
    }
    const double blocksDrawn = double(std::max<std::int64_t>(n, 1));
    state.counters["repainted"] = double(panel.painted) / blocksDrawn / (688.0 * 391.0);
    state.counters["rects"] = double(panel.rects) / blocksDrawn;
}
BENCHMARK(BM_TraceBlockShown)
    ->ArgNames({"whole", "noise", "memory"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0}})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1});

void BM_DrawLevelMeter(benchmark::State& state) {
    TPanel bar(nullptr);
    bar.resize(291, 9);
    for (auto _ : state) {
        DrawLevelMeter(bar, 20000, -20000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawLevelMeter);

// What one block message costs the GUI thread: TForm1::MMWimData from the header wait to the
// hand-back, on a window recording from a simulated input that is stepped outside the timing.
void BM_BlockMessage(benchmark::State& state) {
    RecordingForm recording([](std::int16_t* samples, std::size_t count, std::uint64_t first) {
        for (std::size_t i = 0; i < count; ++i) {
            const double n = static_cast<double>(first + i);
            samples[i] =
                std::int16_t(12000.0 * std::sin(2.0 * std::numbers::pi * 93.5 * n / FrameSamples));
        }
    });
    TForm1& form = *recording.form;
    ScaleItem(form, VerticalScaleItems, std::int32_t(state.range(0)))->trigger();
    ScaleItem(form, HorizontalScaleItems, std::int32_t(state.range(1)))->trigger();
    // The first block sizes the panels' surfaces.
    recording.RecordBlock();
    recording.HandleBlocks();
    // With "memory", peak hold, the 16-block average and a reference on.
    if (state.range(3) != 0) {
        form.Peakhold1Click(nullptr);
        form.Average1Click(nullptr);
        form.Average1Click(nullptr);
        form.Storereference1Click(nullptr);
    }
    // With "cold", the caches are filled with other data before each block, as the 46 ms
    // between blocks do on a busy desktop or a shared virtual machine.
    const bool cold = state.range(2) != 0;
    std::vector<std::uint64_t> other(cold ? 16 << 20 >> 3 : 0);
    std::uint64_t sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recording.RecordBlock();
        for (std::size_t i = 0; i < other.size(); i += 8)
            sum += ++other[i];
        state.ResumeTiming();
        recording.HandleBlocks();
    }
    benchmark::DoNotOptimize(sum);
    if (!form.Recording)
        state.SkipWithError("recording stopped");
}
// The default linear scale and the dearest analysis (dB HL), on the linear and the log axis;
// the default scales again with cold caches, and with the trace's memory on.
BENCHMARK(BM_BlockMessage)
    ->ArgNames({"VScale", "HScale", "cold", "memory"})
    ->ArgsProduct({{2, 70}, {1, -1}, {0}, {0}})
    ->Args({2, 1, 1, 0})
    ->Args({2, 1, 0, 1})
    ->Args({70, -1, 0, 1});

} // namespace
