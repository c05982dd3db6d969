// SPDX-License-Identifier: GPL-3.0-or-later
// A live measure on the simulated driver: it waits out a source that pauses for less than its
// timeout and says how long it waited for nothing, and it analyses only the whole blocks of a
// source that fails part-way through one.
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/RunCli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sim = mmsystem::simulated;
using namespace std::chrono_literals;

struct PauseCase {
    const char* name;
    double pauseSeconds; // after six blocks; 0: none
    std::vector<std::string> timeout;
    int status;
    double blocks; // spectra reported
    double stalledAtLeast;
    double stalledBelow;
};

// One second at twenty times real time is 22 blocks, 21 spectra; a pause after six blocks
// leaves five spectra to report when the measure gives up.
TEST(LiveMeasure, WaitsOutAPauseWithinItsTimeoutAndSaysHowLongItWaited) {
    const PauseCase cases[] = {
        {"steady", 0, {}, 0, 21, 0, 0},
        // As PulseAudio pauses after a stream drains: longer than the window's bound.
        {"a pause within the default timeout", 2.5, {}, 0, 21, 2.5, 4.5},
        {"a pause within a timeout given", 0.6, {"--timeout", "1"}, 0, 21, 0.6, 1.0},
        {"a pause past the timeout", 3.0, {"--timeout", "0.5"}, 1, 5, 0.5, 1.5},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimulatedDriver::Install({.Inputs = {{.Name = "Mic",
                                                   .ServerName = "mic.source",
                                                   .Source = sim::Sine(1000, 8000),
                                                   .PauseAfterBlocks = c.pauseSeconds > 0 ? 6u : 0u,
                                                   .PauseSeconds = c.pauseSeconds}},
                                       .Pacing = sim::Pace::RealTime,
                                       .Speed = 20});
        std::vector<std::string> args = {"measure", "--json", "--source", "Mic", "--seconds", "1"};
        args.insert(args.end(), c.timeout.begin(), c.timeout.end());
        const clitest::CliRan ran = clitest::RunCli(args);
        mmsystem::InstallDriver(nullptr);

        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_EQ(clitest::JsonField(ran.out, "blocks"), c.blocks) << ran.out;
        const double stalled = clitest::JsonField(ran.out, "stalled_seconds");
        if (c.stalledBelow == 0) {
            EXPECT_EQ(stalled, 0.0) << ran.out;
        } else {
            EXPECT_GE(stalled, c.stalledAtLeast) << ran.out;
            EXPECT_LT(stalled, c.stalledBelow) << ran.out;
        }
        const bool complete = c.status == 0;
        EXPECT_NE(ran.out.find(complete ? "\"complete\": true, \"message\": null}"
                                        : "\"complete\": false"),
                  std::string::npos)
            << ran.out;
        EXPECT_NEAR(clitest::JsonField(ran.out, "peak_frequency_hz"), 1000.0, 0.5) << ran.out;
    }
}

// The stepped device fills three blocks, then half of the fourth, and fails: it hands the
// fourth back short, the rest of it silent. The measure reports the three whole blocks (two
// spectra), and the levels of their samples alone.
TEST(LiveMeasure, TheShortLastBlockOfAFailedSourceIsNotAnalysed) {
    sim::SimulatedDriver& device = sim::SimulatedDriver::Install(
        {.Inputs = {{.Name = "Mic", .ServerName = "mic.source", .Source = sim::Sine(1000, 8000)}}});
    // Waits until the measure has handed back n blocks besides the four it queued first.
    auto handedBack = [&device](std::size_t n) {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (device.Adds() < QueuedBlocks + n && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
    };
    std::thread driver([&] {
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (device.Starts() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        device.StepBlocks(3);
        handedBack(3);
        device.Step(BlockSamples / 2);
        device.Vanish(0);
    });
    const clitest::CliRan ran =
        clitest::RunCli({"measure", "--json", "--source", "Mic", "--seconds", "5"});
    driver.join();
    mmsystem::InstallDriver(nullptr);

    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "quorvane: Mic (mic.source) went away during the measure; reported what "
                       "was analysed\n");
    EXPECT_EQ(clitest::JsonField(ran.out, "blocks"), 2) << ran.out;
    EXPECT_EQ(clitest::JsonField(ran.out, "seconds"), 0.139) << ran.out; // 3 x 2048 samples
    std::vector<std::int16_t> recorded(3 * BlockSamples);
    sim::Sine(1000, 8000)(recorded.data(), recorded.size(), 0);
    double power = 0;
    for (const std::int16_t s : recorded)
        power += double(s) * s;
    const double rms = 10 * std::log10(power / double(recorded.size()) / (32768.0 * 32768.0));
    EXPECT_NEAR(clitest::JsonField(ran.out, "rms_dbfs"), rms, 0.006) << ran.out;
}

} // namespace
