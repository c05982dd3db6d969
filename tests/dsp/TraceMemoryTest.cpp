// SPDX-License-Identifier: GPL-3.0-or-later
// The trace's memory on made-up transforms: the held line is the element-wise maximum of the
// blocks, the average the power mean of the last N exactly however long it runs, the reference
// what was stored; and each line's display values are its powers mapped under the scale asked
// for, before and after a change of scale.
#include "dsp/TraceMemory.h"

#include "dsp/DisplayMapping.h"
#include "dsp/ScaleCodes.h"
#include "dsp/SpectrumLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// One block's transform and its display values under a scale, as the block pass gives them.
struct Block {
    FixedComplex Points[FrameSamples] = {};
    std::int32_t Values[BinCount] = {};

    void Map(const DisplayMapping& mapping) { mapping.MapSpectrum(Points, Values); }
    std::uint64_t Power(int j) const { return BinSquares(Points[j]); }
};

class TraceMemoryTest : public ::testing::Test {
protected:
    // Components up to `largest` in size, each bin's own scale between silence and that.
    Block& Random(std::int32_t largest = 1 << 24) {
        std::uniform_int_distribution<std::int32_t> component(-largest, largest);
        std::uniform_int_distribution<int> shift(0, 24);
        for (int j = 0; j < BinCount; ++j) {
            const int down = shift(random);
            block->Points[j] = {component(random) >> down, component(random) >> down};
        }
        return *block;
    }
    Block& Constant(std::int32_t re) {
        for (int j = 0; j < BinCount; ++j)
            block->Points[j] = {re + j, -re};
        return *block;
    }
    // The window's one mapping, prepared for the scale asked for.
    const DisplayMapping& Under(std::int32_t VScale) {
        mapping->Prepare(VScale);
        return *mapping;
    }
    void Feed(Block& b, std::int32_t VScale = 2) {
        b.Map(Under(VScale));
        memory->AddBlock(b.Points, b.Values, VScale);
    }

    std::unique_ptr<TraceMemory> memory = std::make_unique<TraceMemory>();
    std::unique_ptr<Block> block = std::make_unique<Block>();
    std::unique_ptr<DisplayMapping> mapping = std::make_unique<DisplayMapping>();
    std::mt19937 random{20240611};
};

void ExpectLineIs(const std::int32_t* line, const std::vector<double>& power, std::int32_t VScale,
                  const char* what) {
    ASSERT_NE(line, nullptr) << what;
    // A mapping of its own, made afresh: what the block pass gives each power.
    auto mapping = std::make_unique<DisplayMapping>();
    mapping->Prepare(VScale);
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(line[j], mapping->Value(j, power[std::size_t(j)]))
            << what << ", bin " << j << ", code " << VScale;
}

TEST_F(TraceMemoryTest, HeldLineIsTheElementWiseMaximumOfTheBlocks) {
    memory->SetHold(true);
    std::vector<std::uint64_t> greatest(BinCount, 0);
    for (int b = 0; b < 40; ++b) {
        // A scale change on the way: the held powers stay, their display values follow. The
        // painter asks for the line after each block.
        const std::int32_t code = b < 25 ? 2 : 100;
        Feed(Random(), code);
        memory->Lines(Under(code));
        for (int j = 0; j < BinCount; ++j)
            greatest[std::size_t(j)] = std::max(greatest[std::size_t(j)], block->Power(j));
    }
    EXPECT_EQ(memory->HoldCount(), 40u);
    double held[BinCount];
    ASSERT_TRUE(memory->HoldPowers(held));
    std::vector<double> expected(greatest.begin(), greatest.end());
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(held[j], expected[std::size_t(j)]) << j;
    // First under the scale the last blocks came under, as followed block by block; then under
    // every other.
    ExpectLineIs(memory->Lines(Under(100)).Hold, expected, 100, "hold");
    for (std::int32_t code : VerticalScaleCodes)
        ExpectLineIs(memory->Lines(Under(code)).Hold, expected, code, "hold");
}

TEST_F(TraceMemoryTest, HoldSwitchedOffForgetsWhatItHeld) {
    memory->SetHold(true);
    Feed(Constant(1 << 20));
    memory->SetHold(false);
    double held[BinCount];
    EXPECT_FALSE(memory->HoldPowers(held));
    EXPECT_EQ(memory->Lines(Under(2)).Hold, nullptr);
    Feed(Constant(1 << 20));
    EXPECT_EQ(memory->Lines(Under(2)).Hold, nullptr) << "nothing is held while it is off";

    // On again: the next block alone, lower than what was held before.
    memory->SetHold(true);
    EXPECT_EQ(memory->Lines(Under(2)).Hold, nullptr) << "nothing held before a block";
    Feed(Constant(1000));
    ASSERT_TRUE(memory->HoldPowers(held));
    EXPECT_EQ(held[5], double(block->Power(5)));
    std::vector<double> expected(BinCount);
    for (int j = 0; j < BinCount; ++j)
        expected[std::size_t(j)] = double(block->Power(j));
    ExpectLineIs(memory->Lines(Under(2)).Hold, expected, 2, "hold after switching on again");
}

TEST_F(TraceMemoryTest, AverageIsThePowerMeanOfTheLastBlocksWhileItFillsAndAfter) {
    for (int length : {4, 16, 64}) {
        ASSERT_TRUE(memory->SetAverage(length));
        std::vector<std::vector<std::uint64_t>> fed;
        for (int b = 1; b <= length + 9; ++b) {
            Feed(Random(), b % 3 ? 2 : 130);
            fed.emplace_back(BinCount);
            for (int j = 0; j < BinCount; ++j)
                fed.back()[std::size_t(j)] = block->Power(j);
            const int count = std::min(b, length);
            ASSERT_EQ(memory->AverageCount(), count) << length;
            if (b % 5 && b != length + 9)
                continue;
            std::vector<double> mean(BinCount);
            for (int j = 0; j < BinCount; ++j) {
                unsigned __int128 sum = 0;
                for (std::size_t k = fed.size() - std::size_t(count); k < fed.size(); ++k)
                    sum += fed[k][std::size_t(j)];
                mean[std::size_t(j)] = double(std::uint64_t(sum)) / count;
            }
            double average[BinCount];
            ASSERT_TRUE(memory->AveragePowers(average));
            for (int j = 0; j < BinCount; ++j)
                ASSERT_EQ(average[j], mean[std::size_t(j)])
                    << length << ", block " << b << ", bin " << j;
            ExpectLineIs(memory->Lines(Under(16)).Average, mean, 16, "average");
            ExpectLineIs(memory->Lines(Under(70)).Average, mean, 70, "average");
        }
    }
}

TEST_F(TraceMemoryTest, AverageFollowsAStepToTheNewLevel) {
    ASSERT_TRUE(memory->SetAverage(16));
    const double before = double(Constant(1 << 16).Power(300));
    for (int b = 0; b < 16; ++b)
        Feed(Constant(1 << 16));
    const double after = double(Constant(1 << 17).Power(300));
    double average[BinCount];
    for (int k = 1; k <= 20; ++k) {
        Feed(Constant(1 << 17));
        ASSERT_TRUE(memory->AveragePowers(average));
        const int newer = std::min(k, 16);
        const double mean = ((16 - newer) * before + newer * after) / 16;
        EXPECT_NEAR(PowerDbfs(average[300]), PowerDbfs(mean), 0.01) << k;
    }
    EXPECT_EQ(average[300], after) << "once the step fills it, the average is the new level";
}

// Sums of exact integers: taking the oldest block out leaves nothing behind, after thousands of
// blocks near the largest power there is.
TEST_F(TraceMemoryTest, LongRunsLeaveNoDriftInTheAverage) {
    ASSERT_TRUE(memory->SetAverage(64));
    for (int b = 0; b < 3000; ++b)
        Feed(Random(1 << 28), 2);
    for (int b = 0; b < 64; ++b)
        Feed(Constant(3));
    double average[BinCount];
    ASSERT_TRUE(memory->AveragePowers(average));
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(average[j], double(block->Power(j))) << j;
}

TEST_F(TraceMemoryTest, PowersBeyondAnyTransformsAreKeptAtTheCeiling) {
    memory->SetHold(true);
    ASSERT_TRUE(memory->SetAverage(64));
    for (int b = 0; b < 70; ++b) {
        for (FixedComplex& p : block->Points)
            p = {INT32_MIN, INT32_MIN};
        Feed(*block);
    }
    double average[BinCount], held[BinCount];
    ASSERT_TRUE(memory->AveragePowers(average));
    ASSERT_TRUE(memory->HoldPowers(held));
    EXPECT_EQ(average[7], double(TraceMemory::PowerCeiling));
    EXPECT_EQ(held[7], double(TraceMemory::PowerCeiling));
}

TEST_F(TraceMemoryTest, AverageLengthsStepRoundAndEachChangeStartsAfresh) {
    const int steps[][2] = {{0, 4}, {4, 16}, {16, 64}, {64, 0}, {5, 0}};
    for (const auto& s : steps)
        EXPECT_EQ(TraceMemory::NextAverage(s[0]), s[1]) << s[0];

    ASSERT_TRUE(memory->SetAverage(4));
    Feed(Random());
    Feed(Random());
    EXPECT_EQ(memory->AverageCount(), 2);
    EXPECT_FALSE(memory->SetAverage(5));
    EXPECT_EQ(memory->AverageLength(), 4) << "a length not offered changes nothing";
    EXPECT_EQ(memory->AverageCount(), 2);
    ASSERT_TRUE(memory->SetAverage(16));
    EXPECT_EQ(memory->AverageCount(), 0);
    EXPECT_EQ(memory->Lines(Under(2)).Average, nullptr);
    Feed(Constant(77));
    double average[BinCount];
    ASSERT_TRUE(memory->AveragePowers(average));
    EXPECT_EQ(average[9], double(block->Power(9))) << "nothing of the blocks before the change";
    ASSERT_TRUE(memory->SetAverage(0));
    Feed(Random());
    EXPECT_FALSE(memory->AveragePowers(average));
    EXPECT_EQ(memory->Lines(Under(2)).Average, nullptr);
}

TEST_F(TraceMemoryTest, RestartEmptiesHoldAndAverageButKeepsThemOnAndTheReference) {
    memory->SetHold(true);
    ASSERT_TRUE(memory->SetAverage(4));
    double stored[BinCount];
    for (int j = 0; j < BinCount; ++j)
        stored[j] = 1e10 + j;
    memory->SetReference(stored);
    Feed(Constant(1 << 20));
    memory->Restart();
    EXPECT_TRUE(memory->HoldOn());
    EXPECT_EQ(memory->AverageLength(), 4);
    EXPECT_EQ(memory->AverageCount(), 0);
    const TraceMemory::DisplayLines lines = memory->Lines(Under(2));
    EXPECT_EQ(lines.Hold, nullptr);
    EXPECT_EQ(lines.Average, nullptr);
    EXPECT_NE(lines.Reference, nullptr);

    Feed(Constant(10));
    double held[BinCount], average[BinCount];
    ASSERT_TRUE(memory->HoldPowers(held));
    ASSERT_TRUE(memory->AveragePowers(average));
    EXPECT_EQ(held[3], double(block->Power(3)));
    EXPECT_EQ(average[3], double(block->Power(3)));
}

TEST_F(TraceMemoryTest, ReferenceIsWhatWasStoredUnderEveryScale) {
    EXPECT_EQ(memory->Lines(Under(2)).Reference, nullptr);
    std::vector<double> stored(BinCount);
    double given[BinCount];
    for (int j = 0; j < BinCount; ++j)
        given[j] = stored[std::size_t(j)] = j % 7 ? std::ldexp(1.0 + j, 30) : 0.0;
    memory->SetReference(given);
    // Blocks come and go; the reference stays as stored.
    memory->SetHold(true);
    Feed(Random());
    for (std::int32_t code : VerticalScaleCodes)
        ExpectLineIs(memory->Lines(Under(code)).Reference, stored, code, "reference");
    double read[BinCount];
    ASSERT_TRUE(memory->ReferencePowers(read));
    EXPECT_TRUE(std::equal(read, read + BinCount, stored.begin()));

    // Mapped only as far as asked, and the rest when asked for.
    memory->SetReference(given);
    const std::int32_t* some = memory->Lines(Under(32), 64).Reference;
    for (int j = 0; j < 64; ++j)
        ASSERT_EQ(some[j], Under(32).Value(j, stored[std::size_t(j)])) << j;
    ExpectLineIs(memory->Lines(Under(32)).Reference, stored, 32, "reference, all bins after some");

    // Another reference replaces it at once.
    given[100] = 5e12;
    memory->SetReference(given);
    EXPECT_EQ(memory->Lines(Under(2)).Reference[100], Under(2).Value(100, 5e12));
    memory->ClearReference();
    EXPECT_EQ(memory->Lines(Under(2)).Reference, nullptr);
    EXPECT_FALSE(memory->ReferencePowers(read));
}

TEST_F(TraceMemoryTest, WithEverythingOffBlocksLeaveNothing) {
    for (int b = 0; b < 5; ++b)
        Feed(Random());
    const TraceMemory::DisplayLines lines = memory->Lines(Under(2));
    EXPECT_EQ(lines.Hold, nullptr);
    EXPECT_EQ(lines.Average, nullptr);
    EXPECT_EQ(lines.Reference, nullptr);
    EXPECT_EQ(memory->HoldCount(), 0u);
    EXPECT_EQ(memory->AverageCount(), 0);
}

} // namespace
