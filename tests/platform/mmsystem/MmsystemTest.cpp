// SPDX-License-Identifier: GPL-3.0-or-later
// The wave services front over the simulated driver: header lifecycle, argument checks,
// dropped samples, failing, closing and real-time streams.
#include "FrontFixture.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace fronttest;

// Block 0 is queued first, so the device fills the blocks in queue order. Samples come from a
// counter, so sample i of block k holds k * BlockSamples + i. A full block records 4096 bytes of
// 16-bit samples, which is 2048 samples.
TEST_F(FrontTest, HeadersCompleteInOrderAndAreHeldWhileQueued) {
    SimulatedDriver& sim = Install();
    ASSERT_EQ(Open(), MMSYSERR_NOERROR);
    for (Block& b : blocks)
        ASSERT_EQ(Queue(b), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);

    // Pieces that do not line up with the blocks.
    sim.Step(1000);
    // After 1000 samples, block 0 is only part filled and still queued, so it cannot be unprepared
    // yet.
    EXPECT_EQ(Unprepare(blocks[0]), WAVERR_STILLPLAYING);
    // 1000 + 3096 = 4096 samples, exactly two blocks of 2048. Blocks 0 and 1 complete, and block 2
    // has not received a sample.
    sim.Step(3096);
    for (int k : {0, 1}) {
        EXPECT_EQ(Unprepare(blocks[k]), MMSYSERR_NOERROR);
        EXPECT_EQ(blocks[k].header.dwBytesRecorded, 4096u);
        // Completion clears the in-queue bit and unprepare clears the prepared bit, so of the
        // three flags only DONE remains.
        EXPECT_EQ(blocks[k].header.dwFlags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE);
        // A stride of 511 spot-checks indices 0, 511, 1022, 1533 and 2044 across the block, not
        // every sample.
        for (int i = 0; i < int(BlockSamples); i += 511)
            ASSERT_EQ(blocks[k].samples[i], std::int16_t(k * BlockSamples + i)) << k << " " << i;
    }
    // Block 2 was never written to but is still queued, so unprepare is refused just as for a
    // part-filled block.
    EXPECT_EQ(Unprepare(blocks[2]), WAVERR_STILLPLAYING);
    EXPECT_EQ(blocks[2].header.dwFlags & WHDR_INQUEUE, WHDR_INQUEUE);

    // Flush delivers the posted messages: one MM_WIM_DATA per completed block, in completion
    // order, each naming the handle and that block's header.
    Flush();
    ASSERT_EQ(window.messages.size(), 2u);
    for (int k : {0, 1}) {
        EXPECT_EQ(window.messages[k].Msg, MM_WIM_DATA);
        EXPECT_EQ(window.messages[k].WParam, reinterpret_cast<WPARAM>(handle));
        EXPECT_EQ(window.messages[k].LParam, reinterpret_cast<LPARAM>(&blocks[k].header));
    }
}

TEST_F(FrontTest, HeaderCallsCheckHandleHeaderAndState) {
    Install();
    ASSERT_EQ(Open(), MMSYSERR_NOERROR);
    Block& queued = blocks[0];
    Block& loose = blocks[1];
    ASSERT_EQ(Queue(queued), MMSYSERR_NOERROR);
    // The loose block is filled but never prepared, which is why unpreparing it succeeds and
    // adding it reports WAVERR_UNPREPARED.
    Fill(loose, 0);
    // This handle value never came from an open, so every call given it must fail the handle
    // check.
    const auto bogus = reinterpret_cast<HWAVEIN>(std::uintptr_t(0xdead0));
    WAVEHDR* none = nullptr;
    struct Case {
        const char* what;
        MMRESULT (*call)(HWAVEIN, WAVEHDR*, UINT);
        HWAVEIN h;
        WAVEHDR* header;
        UINT size;
        MMRESULT expected;
    };
    const Case cases[] = {
        {"unprepare of an unprepared header", waveInUnprepareHeader, handle, &loose.header, 32,
         MMSYSERR_NOERROR},
        {"add of an unprepared header", waveInAddBuffer, handle, &loose.header, 32,
         WAVERR_UNPREPARED},
        {"add of a queued header", waveInAddBuffer, handle, &queued.header, 32,
         WAVERR_STILLPLAYING},
        {"prepare of a queued header", waveInPrepareHeader, handle, &queued.header, 32,
         WAVERR_STILLPLAYING},
        {"unprepare of a queued header", waveInUnprepareHeader, handle, &queued.header, 32,
         WAVERR_STILLPLAYING},
        {"prepare, bad handle", waveInPrepareHeader, bogus, &loose.header, 32,
         MMSYSERR_INVALHANDLE},
        {"add, bad handle", waveInAddBuffer, bogus, &loose.header, 32, MMSYSERR_INVALHANDLE},
        {"unprepare, null handle", waveInUnprepareHeader, nullptr, &loose.header, 32,
         MMSYSERR_INVALHANDLE},
        {"prepare, no header", waveInPrepareHeader, handle, none, 32, MMSYSERR_INVALPARAM},
        {"add, short size", waveInAddBuffer, handle, &loose.header, 16, MMSYSERR_INVALPARAM},
    };
    // The cases share the same two headers and run in table order. No case prepares the loose
    // header successfully, so it stays unprepared for every later case.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(c.h, c.header, c.size), c.expected) << c.what;

    // A prepared header without a buffer is refused, not queued.
    Block& empty = blocks[2];
    Fill(empty, 0);
    // The prepared flag is set directly rather than through waveInPrepareHeader, so the zero
    // buffer length is the only thing that can make the add fail.
    empty.header.dwBufferLength = 0;
    empty.header.dwFlags = WHDR_PREPARED;
    EXPECT_EQ(waveInAddBuffer(handle, &empty.header, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
    // Start and close check the handle in the same way as the header calls.
    EXPECT_EQ(waveInStart(bogus), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(bogus), MMSYSERR_INVALHANDLE);
}

TEST_F(FrontTest, OpenChecksFormatDeviceAndFlags) {
    // Device "B" refuses to open with MMSYSERR_ALLOCATED, which gives the "device refuses" case.
    // Only devices 0 and 1 exist.
    SimulatedDriver& sim =
        Install({.Inputs = {{.Name = "A"}, {.Name = "B", .OpenResult = MMSYSERR_ALLOCATED}},
                 .DefaultInput = 0});
    // The device count is fetched before the opens, and its value is not checked.
    waveInGetNumDevs();
    // Copies the fixture's Format and changes one field, so each format case is wrong in exactly
    // one way.
    auto with = [](auto change) {
        WAVEFORMATEX f = Format;
        change(f);
        return f;
    };
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        UINT id;
        DWORD flags;
        MMRESULT expected;
    };
    // This local shadows the fixture's window member, which is why the callback argument is
    // written this->window.
    const DWORD window = CALLBACK_WINDOW;
    const Case cases[] = {
        {"stereo", with([](auto& f) { f.nChannels = 2; }), 0, window, WAVERR_BADFORMAT},
        {"48 kHz", with([](auto& f) { f.nSamplesPerSec = 48000; }), 0, window, WAVERR_BADFORMAT},
        {"8 bits", with([](auto& f) { f.wBitsPerSample = 8; }), 0, window, WAVERR_BADFORMAT},
        {"float", with([](auto& f) { f.wFormatTag = 3; }), 0, window, WAVERR_BADFORMAT},
        {"align", with([](auto& f) { f.nBlockAlign = 4; }), 0, window, WAVERR_BADFORMAT},
        {"rate", with([](auto& f) { f.nAvgBytesPerSec = 44100; }), 0, window, WAVERR_BADFORMAT},
        {"past the last device", Format, 2, window, MMSYSERR_BADDEVICEID},
        {"device refuses", Format, 1, window, MMSYSERR_ALLOCATED},
        {"unknown flag", Format, 0, window | 0x100, MMSYSERR_INVALFLAG},
        {"function callback", Format, 0, 0x00030000, MMSYSERR_NOTSUPPORTED},
        {"query only", Format, 0, WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
    };
    // Every case, including the successful format query, must leave h null: a query opens nothing.
    for (const Case& c : cases) {
        HWAVEIN h = nullptr;
        EXPECT_EQ(
            waveInOpen(&h, c.id, &c.format, reinterpret_cast<DWORD_PTR>(&this->window), 0, c.flags),
            c.expected)
            << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
    }
    HWAVEIN h = nullptr;
    // A window callback with a zero callback value is refused, as is a null handle pointer when
    // the call is not a query.
    EXPECT_EQ(waveInOpen(&h, 0, &Format, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInOpen(nullptr, 0, &Format, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    // None of the refused opens, nor the query, left a stream open in the driver.
    EXPECT_EQ(sim.OpenStreams(), 0u);

    // The mapper reaches the driver as -1.
    ASSERT_EQ(Open(WAVE_MAPPER), MMSYSERR_NOERROR);
    EXPECT_NE(handle, nullptr);
    // The driver records the device number it was asked for, and WAVE_MAPPER arrives there as -1.
    EXPECT_EQ(sim.OpenRequests().back(), -1);
    EXPECT_EQ(sim.OpenStreams(), 1u);
}

TEST_F(FrontTest, SamplesWithoutAHeaderAreDroppedAndCounted) {
    SimulatedDriver& sim = Install();
    ASSERT_EQ(Open(), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
    // The drop counter is process-wide and keeps counting across tests, so only the difference
    // from this starting value is checked.
    const std::uint64_t before = mmsystem::DroppedSampleCount();
    sim.Step(500);
    EXPECT_EQ(mmsystem::DroppedSampleCount() - before, 500u);

    Block& b = blocks[0];
    ASSERT_EQ(Queue(b), MMSYSERR_NOERROR);
    sim.Step(3000);
    // Of the 3000 samples, the first BlockSamples fill the queued block and the rest are dropped.
    // With 2048-sample blocks that is 500 + 952 = 1452.
    EXPECT_EQ(mmsystem::DroppedSampleCount() - before, 500u + 3000u - BlockSamples);
    ASSERT_EQ(Unprepare(b), MMSYSERR_NOERROR);
    // The block holds the samples that followed the dropped ones.
    EXPECT_EQ(b.samples[0], 500);
    EXPECT_EQ(b.samples[BlockSamples - 1], std::int16_t(500 + BlockSamples - 1));
}

TEST_F(FrontTest, AFailedStreamCompletesEveryHeaderAndRefusesMore) {
    SimulatedDriver& sim = Install();
    ASSERT_EQ(Open(), MMSYSERR_NOERROR);
    // Each block is pre-filled with 0x5555, so a zero later on shows that the buffer was
    // overwritten with silence.
    for (Block& b : blocks)
        ASSERT_EQ(Queue(b, 0x5555), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
    sim.Step(100);
    // Device 0 disappears after 100 samples, while all four headers are still queued.
    sim.Vanish(0);

    // 100 samples of 2 bytes make 200 bytes, all in block 0. The other blocks got nothing.
    const DWORD recorded[] = {200, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Unprepare(blocks[k]), MMSYSERR_NOERROR) << k;
        EXPECT_EQ(blocks[k].header.dwBytesRecorded, recorded[k]) << k;
        // What was recorded stays; the rest of the buffer is silence.
        const int from = int(recorded[k] / 2);
        if (from > 0) {
            EXPECT_EQ(blocks[k].samples[from - 1], from - 1);
        }
        // Everything past the recorded part is zero rather than the 0x5555 fill, so a failure
        // writes silence over the unused rest of each buffer.
        EXPECT_EQ(std::count(blocks[k].samples + from, blocks[k].samples + BlockSamples, 0),
                  BlockSamples - from)
            << k;
    }
    Flush();
    // All four headers are reported to the window, including the three that received no data.
    EXPECT_EQ(window.messages.size(), 4u);
    // Once the stream has failed, the handle stays usable only to return errors, and the failed
    // device is no longer counted.
    EXPECT_EQ(Queue(blocks[0]), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveInGetNumDevs(), 0u);
}

TEST_F(FrontTest, CloseReturnsQueuedHeadersAndEndsTheHandle) {
    SimulatedDriver& sim = Install();
    ASSERT_EQ(Open(), MMSYSERR_NOERROR);
    for (Block& b : blocks)
        ASSERT_EQ(Queue(b, 0x5555), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
    sim.Step(10);
    // Closing with headers still queued succeeds and hands every header back as done, not in
    // queue.
    ASSERT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(sim.OpenStreams(), 0u);
    for (Block& b : blocks)
        EXPECT_EQ(b.header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    // 10 samples were captured before the close, 20 bytes, all in block 0.
    EXPECT_EQ(blocks[0].header.dwBytesRecorded, 20u);
    EXPECT_EQ(blocks[1].header.dwBytesRecorded, 0u);

    // The device writes no more, the window hears nothing, the handle is gone.
    sim.Step(4096);
    EXPECT_EQ(blocks[0].samples[10], 0x5555);
    Flush();
    // The window receives nothing after the close, not even for the headers the close completed.
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(Unprepare(blocks[0]), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(handle), MMSYSERR_INVALHANDLE);
    // The handle was closed above, so it is cleared and no dead value is left in the fixture.
    handle = nullptr;
}

TEST_F(FrontTest, ARealTimeStreamKeepsItsBlocksInOrder) {
    // Run under ThreadSanitizer too: the driver thread fills, the test thread re-queues.
    SimulatedDriver& sim = Install(
        {.Inputs = {{.Name = "Mic", .Source = Counter()}}, .Pacing = Pace::RealTime, .Speed = 4});
    ASSERT_EQ(Open(), MMSYSERR_NOERROR);
    for (Block& b : blocks)
        ASSERT_EQ(Queue(b), MMSYSERR_NOERROR);
    const std::uint64_t droppedBefore = mmsystem::DroppedSampleCount();
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);

    std::vector<std::int16_t> firsts;
    std::size_t next = 0;
    // The deadline keeps the loop from hanging if the driver stops delivering blocks.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (firsts.size() < 16 && std::chrono::steady_clock::now() < giveUp) {
        // Waits up to 50 ms for events. This is how posted MM_WIM_DATA messages reach
        // window.messages.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        for (; !window.messages.empty() && firsts.size() < 16;
             window.messages.erase(window.messages.begin())) {
            Block& b = blocks[next];
            // Blocks must come back in the same round-robin order they were queued in, 0, 1, 2, 3,
            // 0 and so on.
            ASSERT_EQ(window.messages.front().LParam, reinterpret_cast<LPARAM>(&b.header));
            ASSERT_EQ(Unprepare(b), MMSYSERR_NOERROR);
            // Each block is one unbroken run of the counter.
            for (std::size_t i = 1; i < BlockSamples; ++i)
                ASSERT_EQ(std::int16_t(b.samples[i] - b.samples[i - 1]), 1);
            firsts.push_back(b.samples[0]);
            // The block goes back at the end of the queue at once, while the driver thread may be
            // filling another block.
            ASSERT_EQ(Queue(b), MMSYSERR_NOERROR);
            next = (next + 1) % 4;
        }
    }
    ASSERT_EQ(firsts.size(), 16u);
    ASSERT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
    handle = nullptr;
    // Blocks follow each other, apart from samples dropped while nothing was queued.
    const std::uint64_t dropped = mmsystem::DroppedSampleCount() - droppedBefore;
    std::uint64_t gaps = 0;
    for (std::size_t k = 1; k < firsts.size(); ++k)
        gaps += std::uint16_t(firsts[k] - firsts[k - 1]) - BlockSamples;
    // Every sample missing between consecutive blocks must have been counted as dropped. Other
    // drops may also occur, for example after the 16th block.
    EXPECT_LE(gaps, dropped);
    // The driver may deliver more than 16 blocks, because it keeps running until the close.
    EXPECT_GE(sim.BlocksDelivered(), 16u);
}

} // namespace
