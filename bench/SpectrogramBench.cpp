// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrogram's own work, apart from the analysis: a file's frame gathered into its column,
// the live window's column (its powers and its pixels), and the CSV of a ten-minute file's
// matrix at the default width.
#include "display/SpectrogramRows.h"
#include "dsp/SpectrogramColumns.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

// Ten minutes at 44.1 kHz: its whole blocks less one.
constexpr std::uint64_t TenMinutesOfFrames = 600 * 44100 / 2048 - 1;
constexpr int PictureColumns = 1200;

// A spectrum with something in every bin, falling with frequency.
std::vector<FixedComplex> Spectrum() {
    std::vector<FixedComplex> points(FrameSamples);
    for (int j = 0; j < FrameSamples; ++j)
        points[std::size_t(j)] = {std::int32_t(4e6 / (1 + j) + 37 * (j % 11)),
                                  std::int32_t(1e5 * std::sin(j * 0.37))};
    return points;
}

void BM_FileFrame(benchmark::State& state) {
    const std::vector<FixedComplex> spectrum = Spectrum();
    auto columns = SpectrogramColumns::ForFrames(TenMinutesOfFrames, PictureColumns);
    std::uint64_t added = 0;
    for (auto _ : state) {
        if (added++ == TenMinutesOfFrames) {
            state.PauseTiming();
            columns.Clear();
            added = 1;
            state.ResumeTiming();
        }
        columns.AddFrame(spectrum.data());
    }
    benchmark::DoNotOptimize(columns.ColumnPower(0)[7]);
}
BENCHMARK(BM_FileFrame);

// One block in the live window at its default size: some 560 columns of 350 rows.
void BM_LiveColumn(benchmark::State& state) {
    const std::vector<FixedComplex> spectrum = Spectrum();
    auto columns = SpectrogramColumns::Live(560);
    const SpectrogramRows rows(1, 350);
    const PowerSteps steps(100);
    std::vector<std::uint32_t> ring(std::size_t(560) * 350);
    int x = 0;
    for (auto _ : state) {
        columns.AddFrame(spectrum.data());
        rows.Colour(columns.ColumnPower(columns.Columns() - 1), steps, ring.data() + x, 560);
        x = (x + 1) % 560;
    }
    benchmark::DoNotOptimize(ring[7]);
}
BENCHMARK(BM_LiveColumn);

void BM_TenMinutesCsv(benchmark::State& state) {
    const std::vector<FixedComplex> spectrum = Spectrum();
    auto columns = SpectrogramColumns::ForFrames(TenMinutesOfFrames, PictureColumns);
    for (std::uint64_t f = 0; f < TenMinutesOfFrames; ++f)
        columns.AddFrame(spectrum.data());
    for (auto _ : state) {
        std::ostringstream out;
        WriteSpectrogramCsv(columns, out);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_TenMinutesCsv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
