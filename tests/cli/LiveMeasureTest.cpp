// SPDX-License-Identifier: GPL-3.0-or-later
// A live measure on the simulated driver: it analyses only the whole blocks of a source that
// fails part-way through one.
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
