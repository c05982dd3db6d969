// SPDX-License-Identifier: GPL-3.0-or-later
// The latency tool's arithmetic against recordings made up here, whose answer the test knows: a
// server handing over pieces on its own clock, a reader that wakes late by varying amounts, and
// an analyser whose blocks end at a known place and whose window hides an onset from the frame
// of its own block when too little of the burst is in it.
#include "OnsetTiming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double Rate = 44100;
constexpr std::int64_t Block = 2048;
// The server's clock: a piece ending at sample n is handed over at Clock + n / Rate.
constexpr double Clock = 100;
// The reader's delays in waking, in turn; every fourth piece is read at once.
const std::vector<double> Wakes = {0, 0.0004, 0.0011, 0.0002};

// The analyser as modelled here: an onset shows in the frame of its own block when at least
// this many samples of the burst are in that block, else in the next; the frame is on screen
// this long after the server handed over the piece completing the block.
constexpr std::int64_t Needed = 440;
constexpr double ToScreen = 0.0015;

struct Recording {
    std::vector<onset::Delivery> deliveries;

    Recording(const std::vector<int>& sizes, std::int64_t samples) {
        std::int64_t end = 0;
        for (std::size_t i = 0; end < samples; ++i) {
            end += sizes[i % sizes.size()];
            deliveries.push_back({Clock + double(end) / Rate + Wakes[i % Wakes.size()], end});
        }
    }
    const onset::Delivery& Holding(std::int64_t sample) const {
        for (const onset::Delivery& d : deliveries)
            if (d.end > sample)
                return d;
        ADD_FAILURE() << "sample " << sample << " past the recording";
        return deliveries.back();
    }
};

struct Expected {
    onset::Try t;
    double position, rest, window, delivery, total;
};

Expected Model(const Recording& r, std::int64_t phase, std::int64_t onset) {
    std::int64_t own = phase;
    while (own <= onset)
        own += Block;
    const bool late = own - onset < Needed;
    const std::int64_t shownEnd = late ? own + Block : own;
    const std::int64_t completing = r.Holding(shownEnd - 1).end;
    Expected e{};
    e.t = {onset, Clock + double(completing) / Rate + ToScreen, r.Holding(onset).time};
    e.position = double(onset - (own - Block)) / double(Block);
    e.rest = double(own - 1 - onset) / Rate;
    e.window = late ? double(Block) / Rate : 0;
    e.delivery = double(completing - shownEnd) / Rate;
    e.total = e.t.shown - (Clock + double(onset + 1) / Rate);
    return e;
}

// Onsets at these places of blocks spread over the recording: the very first and last samples
// of a block, either side of the window's threshold, and between.
const std::vector<std::int64_t> Offsets = {
    0, 1, 300, 1024, 1500, Block - Needed, Block - Needed + 1, 1900, Block - 1};

std::vector<Expected> Tries(const Recording& r, std::int64_t phase) {
    std::vector<Expected> out;
    for (std::int64_t block = 20; block < 200; block += 7)
        for (const std::int64_t offset : Offsets)
            out.push_back(Model(r, phase, phase + block * Block + offset));
    return out;
}

std::vector<onset::Try> JustTries(const std::vector<Expected>& expected) {
    std::vector<onset::Try> tries;
    for (const Expected& e : expected)
        tries.push_back(e.t);
    return tries;
}

// What the tool works out of a recording and its tries.
struct Worked {
    std::vector<onset::Try> tries;
    onset::Timeline timeline;
    std::optional<onset::BlockPlace> place;
    std::vector<onset::Parts> parts;

    Worked(const Recording& r, const std::vector<Expected>& expected)
        : tries(JustTries(expected)), timeline(r.deliveries),
          place(onset::PlaceBlocks(timeline, tries)),
          parts(onset::Analyse(timeline, tries, place)) {}
};

TEST(OnsetTiming, HandOverIsOnTheServersClockWithoutTheReadersDelay) {
    const Recording r({511, 516, 520, 509, 514}, 100 * Block);
    const onset::Timeline timeline(r.deliveries);
    ASSERT_EQ(timeline.Size(), r.deliveries.size());
    for (std::size_t i = 0; i < timeline.Size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(timeline.HandedOver(i), Clock + double(timeline.End(i)) / Rate, 1e-9);
    }
    // A sample's own time: its piece's hand-over less the samples after it.
    const std::int64_t sample = 40 * Block + 77;
    const auto holding = timeline.Holding(sample);
    ASSERT_TRUE(holding);
    EXPECT_LT(timeline.Begin(*holding), sample + 1);
    EXPECT_GT(timeline.End(*holding), sample);
    EXPECT_NEAR(timeline.SampleTime(sample, *holding), Clock + double(sample + 1) / Rate, 1e-9);
    EXPECT_FALSE(timeline.Holding(r.deliveries.back().end));
}

// Where the blocks end, for a recording whose pieces drift against the blocks: where the piece
// that the first tried block (ending at block 21) needs ends, so that a try's block ends with its
// piece and the tries tell the place to the sample.
std::int64_t EndingWithAPiece(const Recording& r) {
    for (const onset::Delivery& d : r.deliveries)
        if (d.end >= 21 * Block)
            return d.end - 21 * Block;
    ADD_FAILURE() << "recording too short";
    return 0;
}

struct PlacedCase {
    const char* name;
    std::vector<int> sizes;
    std::int64_t phase; // negative: EndingWithAPiece
};

TEST(OnsetTiming, PlacesTheBlocksAndSplitsEachTryIntoPartsThatAddUp) {
    const PlacedCase cases[] = {
        // PulseAudio: pieces of about a quarter block whose places drift against the blocks.
        {"drifting pieces", {511, 516, 520, 509, 514}, -1},
        {"drifting halves", {1025, 1031, 1028}, -1},
        // PipeWire at the recording's rate: every piece a quarter (or an eighth) of a block,
        // the blocks ending with pieces.
        {"even quarters", {512}, 1024},
        {"even eighths", {256}, 768},
    };
    for (const PlacedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Recording r(c.sizes, 210 * Block);
        const std::int64_t phase = c.phase < 0 ? EndingWithAPiece(r) : c.phase;
        const std::vector<Expected> expected = Tries(r, phase);
        const Worked w(r, expected);
        const auto& [tries, timeline, place, parts] = w;
        ASSERT_TRUE(place);
        EXPECT_EQ(place->phase, phase);
        EXPECT_LE(place->earliest, phase);
        EXPECT_EQ(place->agreeing, int(tries.size()));
        ASSERT_EQ(parts.size(), expected.size());
        int late = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE("onset " + std::to_string(tries[i].onset));
            const onset::Parts& p = parts[i];
            const Expected& e = expected[i];
            ASSERT_TRUE(p.placed);
            EXPECT_NEAR(p.total, e.total, 1e-9);
            EXPECT_NEAR(p.position, e.position, 1e-9);
            EXPECT_NEAR(p.rest, e.rest, 1e-9);
            EXPECT_NEAR(p.window, e.window, 1e-9);
            EXPECT_NEAR(p.delivery, e.delivery, 1e-9);
            EXPECT_NEAR(p.toScreen, ToScreen, 1e-9);
            EXPECT_NEAR(p.rest + p.window + p.delivery + p.toScreen, p.total, 1e-9);
            late += p.window > 0;
        }
        // The window's threshold falls between two of the offsets in every block.
        EXPECT_EQ(late, int(tries.size() / Offsets.size()) * 3);
        const auto threshold = onset::WindowThreshold(parts);
        ASSERT_TRUE(threshold);
        EXPECT_EQ(threshold->misplaced, 0);
        EXPECT_GT(threshold->position, double(Block - Needed) / Block);
        EXPECT_LT(threshold->position, double(Block - Needed + 1) / Block);
    }
}

// Pieces that always split the recording at the same places, with the blocks ending inside
// them: nothing tells where in the piece, so the end of the piece is taken and the places from
// the piece's start on are given as fitting alike.
TEST(OnsetTiming, BlocksEndingInsideEvenPiecesAreGivenTheRangeThatFits) {
    const Recording r({512}, 210 * Block);
    const Worked w(r, Tries(r, 700));
    const auto& place = w.place;
    ASSERT_TRUE(place);
    EXPECT_EQ(place->phase, 1024);
    EXPECT_LE(place->earliest, 700);
    EXPECT_GT(place->earliest, 512);
}

// A frame before the hand-over of the piece holding the onset, as the server's clock puts it
// (as on a server whose pieces come at its graph's cycles rather than on the recording's clock):
// the whole is still measured, the parts not.
TEST(OnsetTiming, AFrameBeforeTheHandOverOfTheOnsetIsMeasuredButNotPlaced) {
    const Recording r({512}, 210 * Block);
    std::vector<Expected> expected = Tries(r, 1024);
    Expected early = Model(r, 1024, 1024 + 100 * Block + 10);
    early.t.shown = Clock + double(r.Holding(early.t.onset).end) / Rate - 0.0005;
    early.total = early.t.shown - (Clock + double(early.t.onset + 1) / Rate);
    expected.push_back(early);
    const Worked w(r, expected);
    ASSERT_TRUE(w.place);
    const auto& parts = w.parts;
    ASSERT_EQ(parts.size(), expected.size());
    EXPECT_TRUE(parts.front().placed);
    EXPECT_FALSE(parts.back().placed);
    EXPECT_NEAR(parts.back().total, early.total, 1e-9);
}

TEST(OnsetTiming, PiecesAsLongAsABlockLeaveTheBlocksUnplacedButTheWholeMeasured) {
    const Recording r({2052, 2049, 2055, 2050}, 210 * Block);
    const std::vector<Expected> expected = Tries(r, 1200);
    const Worked w(r, expected);
    const auto& [tries, timeline, place, parts] = w;
    EXPECT_FALSE(place);
    ASSERT_EQ(parts.size(), expected.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("onset " + std::to_string(tries[i].onset));
        EXPECT_FALSE(parts[i].placed);
        EXPECT_NEAR(parts[i].total, expected[i].total, 1e-9);
        const auto holding = timeline.Holding(tries[i].onset);
        ASSERT_TRUE(holding);
        EXPECT_NEAR(parts[i].fromPiece, tries[i].shown - timeline.HandedOver(*holding), 1e-9);
        EXPECT_NEAR(parts[i].reader, tries[i].read - timeline.HandedOver(*holding), 1e-9);
    }
}

} // namespace
