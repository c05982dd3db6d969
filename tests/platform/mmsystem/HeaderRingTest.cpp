// SPDX-License-Identifier: GPL-3.0-or-later
// The header ring on its own: completion order over deliveries that do not line up with the
// headers, refusals, room, completion on failure and on close, and the hand-over between a
// delivering thread and the caller's thread (run under ThreadSanitizer too).
#include "platform/mmsystem/HeaderRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using mmsystem::HeaderRing;

// Keeps the headers completed, in order, without allocating on the delivering thread.
class Ring final : public HeaderRing {
public:
    std::array<WAVEHDR*, 4096> done{};
    std::atomic<std::size_t> doneCount{0};

private:
    void Completed(WAVEHDR* header) override {
        const std::size_t n = doneCount.load(std::memory_order_relaxed);
        done[n % done.size()] = header;
        doneCount.store(n + 1, std::memory_order_release);
    }
};

template <std::size_t N> struct Block {
    std::int16_t samples[N];
    WAVEHDR header;

    // bytes: the buffer length the header announces (at most sizeof samples).
    WAVEHDR* Reset(std::int16_t value, DWORD bytes = sizeof samples) {
        std::fill(std::begin(samples), std::end(samples), value);
        header = {};
        header.lpData = reinterpret_cast<LPSTR>(samples);
        header.dwBufferLength = bytes;
        header.dwFlags = WHDR_PREPARED;
        return &header;
    }
};

std::vector<std::int16_t> Counter(int from, int count) {
    std::vector<std::int16_t> v(std::size_t(count), 0);
    for (int i = 0; i < count; ++i)
        v[std::size_t(i)] = std::int16_t(from + i);
    return v;
}

TEST(HeaderRingTest, HeadersCompleteInTheOrderAdded) {
    Ring ring;
    Block<4> a, b, c;
    ASSERT_EQ(ring.Add(a.Reset(-1)), MMSYSERR_NOERROR);
    // An odd length: the last byte cannot hold a sample and is never written.
    ASSERT_EQ(ring.Add(b.Reset(-1, 7)), MMSYSERR_NOERROR);
    ASSERT_EQ(ring.Add(c.Reset(-1)), MMSYSERR_NOERROR);
    EXPECT_EQ(ring.Room(), 4u + 3u + 4u);
    EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);

    const auto samples = Counter(0, 9);
    ring.Deliver(samples.data(), 3);
    EXPECT_EQ(ring.doneCount.load(), 0u);
    EXPECT_EQ(ring.Room(), 1u + 3u + 4u);
    ring.Deliver(samples.data() + 3, 6); // completes a and b, leaves two in c
    ASSERT_EQ(ring.doneCount.load(), 2u);
    EXPECT_EQ(ring.done[0], &a.header);
    EXPECT_EQ(ring.done[1], &b.header);
    EXPECT_EQ(ring.Room(), 2u);

    // The headers change only when the caller's thread reaps.
    EXPECT_EQ(a.header.dwFlags & WHDR_DONE, 0u);
    EXPECT_TRUE(ring.IsQueued(&a.header));
    ring.Reap();
    EXPECT_FALSE(ring.IsQueued(&a.header));
    EXPECT_FALSE(ring.IsQueued(&b.header));
    EXPECT_TRUE(ring.IsQueued(&c.header));
    EXPECT_EQ(a.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(a.header.dwBytesRecorded, 8u);
    EXPECT_EQ(b.header.dwBytesRecorded, 6u);
    EXPECT_EQ(c.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(std::vector<std::int16_t>(a.samples, a.samples + 4), Counter(0, 4));
    EXPECT_EQ(std::vector<std::int16_t>(b.samples, b.samples + 3), Counter(4, 3));
    EXPECT_EQ(b.samples[3], -1);
    EXPECT_EQ(c.samples[0], 7);
    EXPECT_EQ(c.samples[1], 8);
    EXPECT_EQ(c.samples[2], -1);
}

TEST(HeaderRingTest, SamplesWithNothingQueuedAreDroppedAndCounted) {
    Ring ring;
    const auto samples = Counter(0, 10);
    const std::uint64_t before = mmsystem::DroppedSampleCount();
    EXPECT_EQ(ring.Room(), 0u);
    ring.Deliver(samples.data(), 3);
    Block<4> a;
    ASSERT_EQ(ring.Add(a.Reset(-1)), MMSYSERR_NOERROR);
    ring.Deliver(samples.data() + 3, 7); // four fit, three more are dropped
    EXPECT_EQ(mmsystem::DroppedSampleCount() - before, 6u);
    ring.Reap();
    EXPECT_EQ(std::vector<std::int16_t>(a.samples, a.samples + 4), Counter(3, 4));
}

TEST(HeaderRingTest, AFullRingRefusesUntilAHeaderIsReaped) {
    Ring ring;
    std::vector<Block<2>> blocks(HeaderRing::Capacity + 1);
    for (std::size_t k = 0; k < HeaderRing::Capacity; ++k)
        ASSERT_EQ(ring.Add(blocks[k].Reset(0)), MMSYSERR_NOERROR) << k;
    WAVEHDR* extra = blocks.back().Reset(0);
    EXPECT_EQ(ring.CanAdd(), MMSYSERR_NOMEM);
    EXPECT_EQ(ring.Add(extra), MMSYSERR_NOMEM);
    EXPECT_FALSE(ring.IsQueued(extra));

    const auto samples = Counter(0, 2);
    ring.Deliver(samples.data(), 2);
    // Completed but not yet reaped still holds its slot.
    EXPECT_EQ(ring.Add(extra), MMSYSERR_NOMEM);
    ring.Reap();
    EXPECT_EQ(ring.Add(extra), MMSYSERR_NOERROR);
    EXPECT_TRUE(ring.IsQueued(extra));
}

TEST(HeaderRingTest, FailureCompletesEveryHeaderWithSilenceAndRefusesMore) {
    Ring ring;
    Block<4> a, b;
    ASSERT_EQ(ring.Add(a.Reset(0x5555)), MMSYSERR_NOERROR);
    ASSERT_EQ(ring.Add(b.Reset(0x5555)), MMSYSERR_NOERROR);
    const auto samples = Counter(1, 3);
    ring.Deliver(samples.data(), 3);
    ring.Fail();

    ASSERT_EQ(ring.doneCount.load(), 2u);
    EXPECT_EQ(ring.done[0], &a.header);
    EXPECT_EQ(ring.done[1], &b.header);
    ring.Reap();
    EXPECT_EQ(a.header.dwBytesRecorded, 6u);
    EXPECT_EQ(b.header.dwBytesRecorded, 0u);
    EXPECT_EQ(std::vector<std::int16_t>(a.samples, a.samples + 4),
              (std::vector<std::int16_t>{1, 2, 3, 0}));
    EXPECT_EQ(std::vector<std::int16_t>(b.samples, b.samples + 4), std::vector<std::int16_t>(4));

    EXPECT_TRUE(ring.HasFailed());
    EXPECT_EQ(ring.Room(), SIZE_MAX);
    EXPECT_EQ(ring.CanAdd(), MMSYSERR_NODRIVER);
    EXPECT_EQ(ring.Add(a.Reset(0x5555)), MMSYSERR_NODRIVER);
    EXPECT_EQ(a.header.dwFlags & WHDR_INQUEUE, 0u);
    const std::uint64_t before = mmsystem::DroppedSampleCount();
    ring.Deliver(samples.data(), 3);
    EXPECT_EQ(mmsystem::DroppedSampleCount() - before, 3u);
    EXPECT_EQ(a.samples[0], 0x5555);
}

TEST(HeaderRingTest, ReturnAllHandsBackWhatEachHeaderHoldsWithoutCompleting) {
    Ring ring;
    Block<4> a, b, c;
    for (auto* block : {&a, &b, &c})
        ASSERT_EQ(ring.Add(block->Reset(0x5555)), MMSYSERR_NOERROR);
    const auto samples = Counter(1, 5);
    ring.Deliver(samples.data(), 5);
    ring.ReturnAll();
    EXPECT_EQ(ring.doneCount.load(), 1u); // a, by the delivery; none by the return
    for (auto* block : {&a, &b, &c}) {
        EXPECT_EQ(block->header.dwFlags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_FALSE(ring.IsQueued(&block->header));
    }
    EXPECT_EQ(a.header.dwBytesRecorded, 8u);
    EXPECT_EQ(b.header.dwBytesRecorded, 2u);
    EXPECT_EQ(c.header.dwBytesRecorded, 0u);
    EXPECT_EQ(b.samples[1], 0x5555); // not silenced: only a failure fills with silence
}

// One thread delivers a counter in pieces that do not line up with the blocks, as a capture
// thread does; the test thread reaps and queues again. Every sample a block holds must be the
// one delivered, which needs the release/acquire pairs on both sides.
TEST(HeaderRingTest, ADeliveringThreadHandsBlocksOverInOrder) {
    constexpr std::size_t Samples = 256;
    constexpr int Rounds = 200;
    Ring ring;
    std::array<Block<Samples>, 4> blocks;
    for (auto& b : blocks)
        ASSERT_EQ(ring.Add(b.Reset(-1)), MMSYSERR_NOERROR);

    std::atomic<bool> stop{false};
    std::thread driver([&] {
        std::array<std::int16_t, 97> piece;
        std::int16_t next = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t n = std::min(piece.size(), ring.Room());
            if (n == 0) {
                std::this_thread::yield();
                continue;
            }
            for (std::size_t i = 0; i < n; ++i)
                piece[i] = next++;
            ring.Deliver(piece.data(), n);
        }
    });

    std::int16_t expected = 0;
    std::size_t next = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int round = 0;
    for (; round < Rounds && std::chrono::steady_clock::now() < giveUp;) {
        ring.Reap();
        auto& b = blocks[next];
        if (!(b.header.dwFlags & WHDR_DONE)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(b.header.dwBytesRecorded, sizeof b.samples);
        for (std::size_t i = 0; i < Samples; ++i, ++expected)
            ASSERT_EQ(b.samples[i], expected) << round << " " << i;
        ASSERT_EQ(ring.Add(b.Reset(-1)), MMSYSERR_NOERROR);
        next = (next + 1) % blocks.size();
        ++round;
    }
    stop.store(true, std::memory_order_relaxed);
    driver.join();
    EXPECT_EQ(round, Rounds);
    EXPECT_GE(ring.doneCount.load(), std::size_t(Rounds));
}

// A failure on the delivering thread while the caller adds: each header ends either refused or
// completed, never left queued with nobody to fill it.
TEST(HeaderRingTest, AFailureRacingAnAddLeavesNoHeaderBehind) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        Ring ring;
        std::array<Block<2>, 16> blocks;
        std::thread driver([&] { ring.Fail(); });
        std::vector<WAVEHDR*> added;
        for (auto& b : blocks)
            if (ring.Add(b.Reset(0x5555)) == MMSYSERR_NOERROR)
                added.push_back(&b.header);
        driver.join();
        ring.Reap();
        for (WAVEHDR* header : added) {
            EXPECT_FALSE(ring.IsQueued(header)) << attempt;
            EXPECT_EQ(header->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE) << attempt;
        }
        EXPECT_EQ(ring.doneCount.load(), added.size()) << attempt;
    }
}

} // namespace
