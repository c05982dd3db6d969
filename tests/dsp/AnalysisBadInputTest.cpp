// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile block pairs under every scale code, menu codes and others: display values never go
// negative, the extremes are the true extremes, and nothing trips the sanitizers.
#include "dsp/Analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// Input patterns: random and alternating full-scale samples, masked alternating values, uniform
// noise, rare clicks and silence.
enum class Kind { Extremes, AlternatingFullScale, AlternatingRandom, Noise, SparseClicks, Silence };

// Writes every sample of the block from the chosen pattern. It draws from the shared generator, so
// repeated calls differ.
void Fill(Kind kind, std::mt19937& rng, std::vector<std::int16_t>& block) {
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::bernoulli_distribution coin(0.5);
    std::uniform_int_distribution<int> rare(0, 200);
    for (std::size_t i = 0; i < block.size(); ++i) {
        int v = 0;
        switch (kind) {
        case Kind::Extremes:
            // Each sample is independently one of the two int16 extremes.
            v = coin(rng) ? 32767 : -32768;
            break;
        case Kind::AlternatingFullScale:
            v = i % 2 ? -32768 : 32767;
            break;
        case Kind::AlternatingRandom: {
            // The mask keeps 0 to 32767. Odd indices get -magnitude - 1, which stays within -32768
            // to -1.
            const int magnitude = any(rng) & 0x7fff;
            v = i % 2 ? -magnitude - 1 : magnitude;
            break;
        }
        case Kind::Noise:
            v = any(rng);
            break;
        case Kind::SparseClicks:
            // About one sample in 201 is a random click; the rest are zero.
            v = rare(rng) == 0 ? any(rng) : 0;
            break;
        case Kind::Silence:
            break;
        }
        // Every branch keeps v within the int16 range, so the cast keeps the value.
        block[i] = static_cast<std::int16_t>(v);
    }
}

TEST(AnalysisBadInput, RandomBlockPairsNeverGiveNegativeValues) {
    // The menu's codes, plus zero, negatives, codes just beside the dB family, and both int32
    // extremes.
    constexpr std::int32_t codes[] = {1,
                                      2,
                                      4,
                                      8,
                                      16,
                                      32,
                                      -2,
                                      100,
                                      130,
                                      70,
                                      120,
                                      0,
                                      -1,
                                      3,
                                      40,
                                      41,
                                      1000,
                                      std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()};
    constexpr Kind kinds[] = {Kind::Extremes, Kind::AlternatingFullScale, Kind::AlternatingRandom,
                              Kind::Noise,    Kind::SparseClicks,         Kind::Silence};
    const fft Fft(12);
    std::int32_t Window[FrameSamples];
    FillWindow(Window);
    auto work = std::make_unique<AnalysisWork>();
    // One mapping per code, prepared once before the loop, so mappings[c] always belongs to
    // codes[c].
    std::vector<std::unique_ptr<DisplayMapping>> mappings;
    for (std::int32_t code : codes) {
        mappings.push_back(std::make_unique<DisplayMapping>());
        mappings.back()->Prepare(code);
    }
    AnalysisResult result{};
    std::vector<std::int16_t> previous(BlockSamples);
    std::vector<std::int16_t> current(BlockSamples);
    // A fixed seed repeats the same block pairs, so a failing pair can be reproduced.
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kinds) - 1);

    for (int pair = 0; pair < 40; ++pair) {
        Fill(kinds[pick(rng)], rng, previous);
        Fill(kinds[pick(rng)], rng, current);
        // The analysed frame covers both blocks, so the expected extremes are taken over the pair.
        const auto [lo1, hi1] = std::minmax_element(previous.begin(), previous.end());
        const auto [lo2, hi2] = std::minmax_element(current.begin(), current.end());
        const std::int32_t max = std::max(*hi1, *hi2);
        const std::int32_t min = std::min(*lo1, *lo2);
        for (std::size_t c = 0; c < std::size(codes); ++c) {
            const std::int32_t code = codes[c];
            AnalyseBlock(previous.data(), current.data(), Window, Fft, *mappings[c], *work, result);
            ASSERT_EQ(result.SampleMax, max) << "pair " << pair;
            ASSERT_EQ(result.SampleMin, min) << "pair " << pair;
            // Clipping is expected exactly when either full-scale extreme appears in the pair.
            ASSERT_EQ(result.Clipping, max == 32767 || min == -32768) << "pair " << pair;
            for (int j = 0; j < BinCount; ++j)
                ASSERT_GE(result.DisplayValues[j], 0)
                    << "pair " << pair << " code " << code << " bin " << j;
        }
    }
}

} // namespace
