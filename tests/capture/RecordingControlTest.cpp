// SPDX-License-Identifier: GPL-3.0-or-later
// Start, Stop, close and the ring of four blocks over the simulated driver. One file though long:
// the cases share one fixture and read as one story of a recording.
#include "tests/capture/CaptureFixture.h"

#include "display/LevelMeter.h"
#include "platform/vcl/Graphics.h"
#include "tests/display/Pixels.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

using mmsystem::simulated::Constant;
using mmsystem::simulated::Pace;
using mmsystem::simulated::Silence;
using mmsystem::simulated::SimulatedInput;

namespace {

std::string ErrorText(MMRESULT code) {
    char text[MAXERRORLENGTH];
    waveInGetErrorTextA(code, text, sizeof text);
    return text;
}

bool AllDone(const TForm1& form) {
    for (const WAVEHDR& h : form.WaveHeaders)
        if ((h.dwFlags & (WHDR_DONE | WHDR_INQUEUE)) != WHDR_DONE)
            return false;
    return true;
}

bool NoneQueued(const TForm1& form) {
    for (const WAVEHDR& h : form.WaveHeaders)
        if (h.dwFlags & WHDR_INQUEUE)
            return false;
    return true;
}

// Runs the event loop until done() holds; the bound only keeps a broken build from hanging.
template <class Done> void RunUntil(Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

TEST_F(CaptureTest, StartWhileRecordingDoesNothing) {
    Make({{.Name = "A"}});
    Start();
    ASSERT_TRUE(form->Recording);
    sim->SetInputs({{.Name = "A"}, {.Name = "B"}});
    Start();
    EXPECT_EQ(sim->OpenRequests().size(), 1u);
    EXPECT_EQ(form->DeviceSelectCombo->count(), 1); // no refresh
    EXPECT_FALSE(form->DeviceSelectCombo->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CaptureTest, StopAndCloseWhileIdleDoNothing) {
    Make({{.Name = "A"}});
    form->DeviceSelectCombo->setEnabled(false);
    Stop();
    EXPECT_FALSE(form->DeviceSelectCombo->isEnabled()); // Stop leaves the list untouched
    form->FormClose(form.get());
    EXPECT_TRUE(sim->OpenRequests().empty());
    EXPECT_EQ(sim->Closes(), 0u);
    EXPECT_TRUE(boxes.empty());
}

struct FailureCase {
    const char* what;
    SimulatedInput device;
    std::size_t blocksAfterStart;
    TMessageBoxKind kind;
    std::string text;
    std::optional<std::string> caption;
    BOOL recording;
    std::size_t adds;      // adds the driver was asked for
    std::size_t openAfter; // streams still open
    int currentBlock;      // reset to 0 only once every block is queued
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class FailureTest : public CaptureTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ReportsAndLeavesAConsistentState) {
    const FailureCase& c = GetParam();
    Make(std::vector<SimulatedInput>{c.device});
    form->CurrentBlock = 2;
    Start();
    sim->StepBlocks(c.blocksAfterStart);
    Flush();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, c.kind);
    EXPECT_EQ(boxes[0].Text, c.text);
    EXPECT_EQ(boxes[0].Caption, c.caption);
    EXPECT_EQ(boxes[0].Flags, MB_ICONWARNING);
    EXPECT_EQ(form->Recording, c.recording);
    EXPECT_EQ(form->DeviceSelectCombo->isEnabled(), !c.recording);
    EXPECT_EQ(sim->Adds(), c.adds);
    EXPECT_EQ(sim->OpenStreams(), c.openAfter);
    EXPECT_EQ(form->CurrentBlock, c.currentBlock);
}

const FailureCase failureCases[] = {
    {"A: the device does not open",
     {.Name = "Busy", .OpenResult = MMSYSERR_ALLOCATED},
     0,
     TMessageBoxKind::Application,
     ErrorText(MMSYSERR_ALLOCATED),
     "Failed to open waveform input device.",
     FALSE,
     0,
     0,
     2},
    {"B: the second block cannot be queued",
     {.Name = "Full", .FailAdds = {2}},
     0,
     TMessageBoxKind::System,
     "Failed to read block from device",
     std::nullopt,
     FALSE,
     2,
     0,
     2},
    {"C: recording does not start",
     {.Name = "Dead", .StartResult = MMSYSERR_NOTENABLED},
     0,
     TMessageBoxKind::System,
     "Failed to start recording",
     std::nullopt,
     FALSE,
     4,
     0,
     0},
    {"D: the first block cannot be handed back",
     {.Name = "Flaky", .FailAddsFrom = 5},
     1,
     TMessageBoxKind::System,
     "Failed to read block from device",
     std::nullopt,
     TRUE,
     5,
     1,
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailureTest, ::testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(1, info.param.what[0]); });

TEST_F(CaptureTest, AFailedHandBackWorksOnTheSameBlockAgain) {
    Make({{.Name = "Flaky", .FailAddsFrom = 5}});
    Start();
    sim->StepBlocks(2);
    Flush();
    // The second message finds block 0 not queued, so its wait ends at once.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(form->CurrentBlock, 0);
    EXPECT_EQ(sim->Adds(), 6u);
}

TEST_F(CaptureTest, ARefusingDeviceCanBeTriedAgainAtOnce) {
    Make({{.Name = "Busy", .OpenResult = MMSYSERR_ALLOCATED}});
    Start();
    Start();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(sim->OpenRequests().size(), 2u);
}

TEST_F(CaptureTest, AnEmptyListOpensTheMapper) {
    Make(Config{.Inputs = {}, .DefaultInput = -1});
    Start();
    ASSERT_EQ(sim->OpenRequests(), std::vector<int>{-1});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, ErrorText(MMSYSERR_BADDEVICEID));
}

// Inputs A, B, C, D; the user picks C and B leaves: Start records C, now identifier 1. The user
// picks D and D leaves: Start says the device is no longer connected and records nothing, not
// the default nor the device now last.
TEST_F(CaptureTest, StartRecordsTheChosenDeviceOrNone) {
    auto inputs = [](std::vector<std::string> names) {
        std::vector<SimulatedInput> devices;
        for (std::string& name : names)
            devices.push_back({.Name = "Input " + name, .ServerName = "source_" + name});
        return devices;
    };
    Make(Config{.Inputs = inputs({"A", "B", "C", "D"}), .DefaultInput = 0});
    form->DeviceSelectCombo->SetItemIndex(2);
    sim->SetInputs(inputs({"A", "C", "D"}));
    Start();
    ASSERT_TRUE(form->Recording);
    EXPECT_EQ(sim->OpenRequests(), std::vector<int>{1});
    EXPECT_EQ(form->DeviceSelectCombo->currentText(), "Input C");
    Stop();

    form->DeviceSelectCombo->SetItemIndex(2);
    sim->SetInputs(inputs({"A", "C"}));
    Start();
    EXPECT_FALSE(form->Recording);
    EXPECT_EQ(sim->OpenRequests(), std::vector<int>{1}) << "nothing more was opened";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, TMessageBoxKind::Application);
    EXPECT_EQ(boxes[0].Caption,
              std::optional<std::string>("Failed to open waveform input device."));
    EXPECT_EQ(boxes[0].Text,
              "There is no driver for this device, or the device is no longer connected.");
    EXPECT_EQ(boxes[0].Flags, UINT(MB_ICONWARNING));
    EXPECT_TRUE(form->DeviceSelectCombo->isEnabled());
    // Gone from every rebuild after, and followed again once it is back.
    form->RefreshDeviceList();
    EXPECT_EQ(form->DeviceSelectCombo->ItemIndex(), -1);
    sim->SetInputs(inputs({"D", "A", "C"}));
    Start();
    ASSERT_TRUE(form->Recording);
    EXPECT_EQ(sim->OpenRequests(), (std::vector<int>{1, 0}));
    Stop();
}

// Stop and close wait for the four queued blocks of a running device; only Stop enables the
// list again. The block messages that follow only advance CurrentBlock.
class EndTest : public CaptureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndTest, WaitsForTheFourBlocks) {
    const bool stop = GetParam();
    Make(Config{.Inputs = {{.Name = "Mic"}}, .Pacing = Pace::RealTime});
    Start();
    ASSERT_TRUE(form->Recording);
    if (stop)
        Stop();
    else
        form->FormClose(form.get());
    EXPECT_GE(sim->BlocksDelivered(), 4u);
    EXPECT_TRUE(AllDone(*form));
    EXPECT_FALSE(form->Recording);
    EXPECT_EQ(sim->OpenStreams(), 0u);
    EXPECT_EQ(form->DeviceSelectCombo->isEnabled(), stop);

    const QImage trace = form->Panel1->Surface(), bar = form->Panel2->Surface(),
                 lamp = form->Panel3->Surface();
    // CurrentBlock as each block message arrives.
    BlockWatcher<int> watcher(*form, CurrentBlockOf);
    Flush();
    EXPECT_EQ(watcher.seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(form->CurrentBlock, 0);
    EXPECT_EQ(sim->Adds(), 4u); // nothing handed back
    EXPECT_TRUE(boxes.empty());
    // Nor is anything painted.
    EXPECT_EQ(form->Panel1->Surface(), trace);
    EXPECT_EQ(form->Panel2->Surface(), bar);
    EXPECT_EQ(form->Panel3->Surface(), lamp);
}

INSTANTIATE_TEST_SUITE_P(StopAndClose, EndTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Stop" : "Close"; });

// Start clicked before the block messages of the Stop before it are handled (input is handed
// out before posted messages): those messages belong to a closed device and must not be taken
// as blocks of the new recording, where each would wait out the header bound on a block still
// queued and then fail to hand it back.
TEST_F(CaptureTest, QuickStopStartPairsLeaveNoStaleBlockMessage) {
    Make({{.Name = "Mic"}});
    BlockWatcher<int> watcher(*form, CurrentBlockOf);
    constexpr int Pairs = 10;
    for (int pair = 0; pair < Pairs; ++pair) {
        Start();
        ASSERT_TRUE(form->Recording);
        sim->StepBlocks(4); // the four queued blocks come back, each posting its message
        Stop();
        ASSERT_FALSE(form->Recording);
    }
    Start();
    ASSERT_TRUE(form->Recording);
    const auto begin = std::chrono::steady_clock::now();
    Flush();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_TRUE(watcher.seen.empty());
    EXPECT_EQ(watcher.withdrawn, 4 * Pairs);
    EXPECT_EQ(form->CurrentBlock, 0);
    EXPECT_EQ(sim->Adds(), 4u * (Pairs + 1)); // nothing handed back by a stale message

    // The new recording's own blocks go round from block 0.
    sim->StepBlocks(2);
    Flush();
    EXPECT_EQ(watcher.seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(form->CurrentBlock, 2);
    EXPECT_EQ(sim->Adds(), 4u * (Pairs + 1) + 2);
    EXPECT_TRUE(boxes.empty());
    sim->StepBlocks(4);
    Stop();
    Flush();
    EXPECT_EQ(watcher.seen, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_TRUE(boxes.empty());
}

// A source that delivers nothing (a stopped server, a suspended source) holds neither Stop nor
// close for the whole header bound: the blocks come back with what they hold.
TEST_P(EndTest, ReturnsSoonWhenTheSourceDeliversNothing) {
    const bool stop = GetParam();
    Make({{.Name = "Silent"}}); // stepped, and never stepped
    Start();
    ASSERT_TRUE(form->Recording);
    const auto begin = std::chrono::steady_clock::now();
    if (stop)
        Stop();
    else
        form->FormClose(form.get());
    // About a quarter of a second; the bound only tells it from the two-second header wait.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_FALSE(form->Recording);
    EXPECT_EQ(sim->OpenStreams(), 0u);
    EXPECT_TRUE(AllDone(*form));
    BlockWatcher<int> watcher(*form, CurrentBlockOf);
    Flush();
    EXPECT_TRUE(watcher.seen.empty()); // nothing was recorded, so nothing is announced
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CaptureTest, TheFirstFrameAfterStartTakesBlock3) {
    Make({{.Name = "Loud", .Source = Constant(32767)}, {.Name = "Quiet", .Source = Silence()}});
    const TColor lit = TColor(RGB(255, 96, 96));
    Start();
    for (int k = 0; k < 4; ++k) {
        sim->StepBlocks(1);
        Flush();
    }
    EXPECT_EQ(form->Panel3->Color(), lit);
    // Fill the four queued blocks, then stop: block 3 keeps the loud samples.
    sim->StepBlocks(4);
    Stop();
    Flush();
    ASSERT_EQ(form->CurrentBlock, 0);

    form->DeviceSelectCombo->SetItemIndex(1);
    Start();
    ASSERT_EQ(sim->OpenRequests().back(), 1);
    sim->StepBlocks(1);
    Flush();
    EXPECT_EQ(form->Panel3->Color(), lit); // old block 3 with new silent block 0
    sim->StepBlocks(1);
    Flush();
    EXPECT_EQ(form->Panel3->Color(), clBtnFace);
    EXPECT_EQ(form->CurrentBlock, 2);
    EXPECT_TRUE(boxes.empty());
}

// What the peak meter and the clip lamp show: where the bar's black part begins on its middle
// row, and whether the lamp is lit.
struct MeterView {
    int blackFrom;
    bool lamp;
    bool operator==(const MeterView&) const = default;
};

void PrintTo(const MeterView& v, std::ostream* os) {
    *os << "black from " << v.blackFrom << (v.lamp ? ", lamp lit" : ", lamp off");
}

MeterView Shown(const TForm1& form) {
    const QImage& bar = form.Panel2->Surface();
    int x = 1;
    while (x < bar.width() - 2 && bar.pixel(x, bar.height() / 2) != ToPixel(MeterBlack))
        ++x;
    return {x, form.Panel3->Color() == TColor(ClipLampLit)};
}

MeterView Expected(const TForm1& form, std::int16_t older, std::int16_t newer) {
    const std::int32_t max = std::max(older, newer), min = std::min(older, newer);
    const MeterFills fills = MeterGeometry(max, min, form.Panel2->width(), form.Panel2->height());
    return {int(fills.Black.left), max == 32767 || min == -32768};
}

// The device runs four blocks ahead of the window, so the block under each frame's older half
// is refilled before that frame is built: at the first frame (block 3) and at the wrap (block 7
// lands where block 3 was). Each frame still takes the block before it as recorded.
TEST_F(CaptureTest, EachFrameTakesTheBlockBeforeItAsRecorded) {
    // One constant per block; block 7 clips, so a frame taking it lights the lamp.
    static constexpr std::array<std::int16_t, 8> level = {2048, 0,    0,     -2048,
                                                          2048, 1000, -1000, 32767};
    Make({{.Name = "Steps",
           .Source = [](std::int16_t* samples, std::size_t count, std::uint64_t first) {
               for (std::size_t i = 0; i < count; ++i) {
                   const std::uint64_t block = (first + i) / mmsystem::simulated::BlockSamples;
                   samples[i] = block < level.size() ? level[block] : 0;
               }
           }}});
    // What the meter shows as each block message arrives: the frame of the block before.
    BlockWatcher<MeterView> watcher(*form, Shown);
    Start();
    sim->StepBlocks(4); // fills the ring, block 3 included, before the first message
    Flush();
    sim->StepBlocks(4); // blocks 4-7, handed back one by one above, all refilled
    Flush();
    ASSERT_EQ(watcher.seen.size(), 8u);
    watcher.seen.push_back(Shown(*form));
    ASSERT_EQ(form->CurrentBlock, 0);
    for (std::size_t k = 0; k < level.size(); ++k) {
        const std::int16_t older = k == 0 ? 0 : level[k - 1]; // block 3 before Start: silent
        EXPECT_EQ(watcher.seen[k + 1], Expected(*form, older, level[k])) << "frame of block " << k;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CaptureTest, AVanishingDeviceEndsInAWorkingStop) {
    Make({{.Name = "USB"}, {.Name = "Built-in"}});
    Start();
    sim->StepBlocks(2);
    Flush();
    ASSERT_EQ(form->CurrentBlock, 2);
    sim->Vanish(0);
    Flush();
    // Every queued block came back at once; none can be handed back.
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_EQ(form->CurrentBlock, 2);
    EXPECT_TRUE(form->Recording);

    Stop();
    EXPECT_FALSE(form->Recording);
    EXPECT_TRUE(form->DeviceSelectCombo->isEnabled());
    EXPECT_EQ(sim->OpenStreams(), 0u);

    // The device chosen is gone: Start says so and records nothing, not even the one left.
    boxes.clear();
    Start();
    EXPECT_FALSE(form->Recording);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, ErrorText(MMSYSERR_NODRIVER));
    EXPECT_EQ(sim->OpenStreams(), 0u);

    // The remaining device, chosen, is entry 0, and recording works on it.
    boxes.clear();
    form->DeviceSelectCombo->SetItemIndex(0);
    Start();
    ASSERT_TRUE(form->Recording);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Built-in"});
    sim->StepBlocks(1);
    Flush();
    EXPECT_EQ(form->CurrentBlock, 1);
    EXPECT_TRUE(boxes.empty());
    sim->StepBlocks(4);
    Stop();
    EXPECT_FALSE(form->Recording);
}

// A device that fails part-way through a block hands it back short, the rest of it silent. The
// window takes every block it gets back as full: the frame it analyses and draws is what was
// recorded followed by silence, never the samples that the block held from the ring's round
// before.
TEST_F(CaptureTest, AFailedDevicesShortBlockIsSilentPastWhatItRecorded) {
    // Blocks 0-2 loud; from block 3 on a quiet sawtooth.
    static constexpr std::int16_t Loud = 20000;
    const auto signal = [](std::uint64_t i) {
        return i < 3 * BlockSamples ? Loud : std::int16_t(std::int64_t(i % 64) * 10 - 320);
    };
    Make({{.Name = "USB",
           .Source = [signal](std::int16_t* samples, std::size_t count, std::uint64_t first) {
               for (std::size_t i = 0; i < count; ++i)
                   samples[i] = signal(first + i);
           }}});
    Start();
    sim->StepBlocks(4);
    Flush();
    ASSERT_EQ(form->CurrentBlock, 0);
    // Half of block 4, into block 0 of the ring, which still holds block 0's loud samples.
    sim->Step(BlockSamples / 2);
    sim->Vanish(0);
    Flush();
    ASSERT_FALSE(boxes.empty()) << "the block was taken and could not be handed back";

    std::int16_t older[BlockSamples], newer[BlockSamples] = {};
    for (int i = 0; i < BlockSamples; ++i)
        older[i] = signal(3 * BlockSamples + i);
    for (int i = 0; i < BlockSamples / 2; ++i)
        newer[i] = signal(4 * BlockSamples + i);
    const auto work = std::make_unique<AnalysisWork>();
    AnalysisResult expected{};
    AnalyseBlock(older, newer, form->Window, *form->Fft, form->Mapping, *work, expected);
    const AnalysisResult& shown = form->BlockResult;
    EXPECT_EQ(shown.SampleMax, expected.SampleMax);
    EXPECT_EQ(shown.SampleMin, expected.SampleMin);
    EXPECT_LT(shown.SampleMax, Loud);
    EXPECT_EQ(std::vector(std::begin(shown.DisplayValues), std::end(shown.DisplayValues)),
              std::vector(std::begin(expected.DisplayValues), std::end(expected.DisplayValues)));
}

TEST_F(CaptureTest, ADeviceVanishingOnItsOwnThreadEndsInAWorkingStop) {
    Make(Config{.Inputs = {{.Name = "USB", .VanishAfterBlocks = 2}, {.Name = "Built-in"}},
                .Pacing = Pace::RealTime});
    Start();
    RunUntil([&] { return boxes.size() >= 4; });
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_TRUE(form->Recording);
    Stop();
    EXPECT_FALSE(form->Recording);
    EXPECT_EQ(sim->OpenStreams(), 0u);
    EXPECT_TRUE(NoneQueued(*form));
}

TEST_F(CaptureTest, AStuckDeviceDoesNotHoldStop) {
    Make(Config{.Inputs = {{.Name = "Stuck", .Stuck = true}, {.Name = "Fine"}},
                .Pacing = Pace::RealTime});
    Start();
    ASSERT_TRUE(form->Recording);
    Stop();
    EXPECT_FALSE(form->Recording);
    EXPECT_TRUE(form->DeviceSelectCombo->isEnabled());
    EXPECT_EQ(sim->OpenStreams(), 0u);
    EXPECT_TRUE(AllDone(*form));

    // Another device records normally afterwards.
    form->DeviceSelectCombo->SetItemIndex(1);
    Start();
    ASSERT_TRUE(form->Recording);
    RunUntil([&] { return form->CurrentBlock == 2; });
    EXPECT_EQ(form->CurrentBlock, 2);
    Stop();
    EXPECT_TRUE(boxes.empty());
}

} // namespace
