// SPDX-License-Identifier: GPL-3.0-or-later
// The built program against a real sound server (the private PulseAudio daemon, or PipeWire
// with pipewire-pulse, that the test run starts): it lists the null sink's monitor, a 1 kHz tone
// played into the sink measures 1 kHz at the level it was played at, and a measure started as a
// playback ends waits out the server's pause.
#include "platform/pulse/TestServer.h"
#include "platform/pulse/TonePlayer.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/Program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr const char* Monitor = "quorvane_test_sink.monitor";

std::vector<std::string> ServerEnvironment() {
    const char* server = std::getenv("PULSE_SERVER");
    return {"PATH=/usr/bin:/bin", "HOME=/tmp",
            std::string("PULSE_SERVER=") + (server ? server : "")};
}

TEST(LiveE2E, ListsTheMonitorAndMeasuresAToneThroughIt) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run through ctest (server fixture)";
    // PipeWire shows a sink's monitor a moment after it has loaded the sink.
    clitest::Ran list;
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms)) {
        list = clitest::RunProgram({"--list-sources"}, ServerEnvironment());
        if (list.out.find(Monitor) != std::string::npos)
            break;
    }
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(list.out.starts_with("position\tdescription\tserver_name\t")) << list.out;
    EXPECT_NE(list.out.find(std::string("\tMonitor of Quorvane Test Output\t") + Monitor +
                            "\t1\t44100\t"),
              std::string::npos)
        << list.out;
    const clitest::Ran json =
        clitest::RunProgram({"--list-sources", "--json"}, ServerEnvironment());
    EXPECT_NE(json.out.find(std::string("\"server_name\": \"") + Monitor + "\""), std::string::npos)
        << json.out;

    // Half of full scale: -6.02 dBFS.
    TonePlayer tone;
    ASSERT_TRUE(tone.Start("quorvane_test_sink", TonePlayer::Signal::Tone, 8192));
    const clitest::Ran measured = clitest::RunProgram(
        {"measure", "--source", Monitor, "--seconds", "2", "--json"}, ServerEnvironment());
    ASSERT_EQ(measured.status, 0) << measured.err;
    EXPECT_NEAR(clitest::JsonField(measured.out, "peak_frequency_hz"), 1000.0, 0.5) << measured.out;
    EXPECT_NEAR(clitest::JsonField(measured.out, "peak_level_dbfs"),
                20 * std::log10(16384.0 / 32768), 0.5)
        << measured.out;
    EXPECT_NE(measured.out.find("\"source\": \"Monitor of Quorvane Test Output"), std::string::npos)
        << measured.out;
}

// PulseAudio delivers nothing to a monitor for about two seconds after a stream has drained;
// pacat drains before it ends. A measure started at once waits for the audio, as a recorder
// would, and says how long it waited.
TEST(LiveE2E, AMeasureStartedAsAPlaybackEndsWaitsOutTheServersPause) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run through ctest (server fixture)";
    char name[] = "/tmp/quorvane-tone-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream raw(name, std::ios::binary);
        for (int i = 0; i < 44100 / 2; ++i) {
            const auto sample =
                std::int16_t(8192 * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100));
            raw.write(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
    }
    const std::string play = std::string("pacat --playback --raw --device=quorvane_test_sink "
                                         "--format=s16le --rate=44100 --channels=1 ") +
                             name;
    const int played = std::system(play.c_str());
    const clitest::Ran measured = clitest::RunProgram(
        {"measure", "--source", Monitor, "--seconds", "2", "--json"}, ServerEnvironment());
    unlink(name);
    ASSERT_EQ(played, 0) << play;
    EXPECT_EQ(measured.status, 0) << measured.err;
    EXPECT_NE(measured.out.find("\"complete\": true, \"message\": null}"), std::string::npos)
        << measured.out;
    EXPECT_EQ(clitest::JsonField(measured.out, "blocks"), 43) << measured.out; // 44 blocks
    const double stalled = clitest::JsonField(measured.out, "stalled_seconds");
    EXPECT_GE(stalled, 0.0) << measured.out;
    // Where the server paused, the measure took that much longer than what it analysed; on
    // PulseAudio it does pause, and this test shows the measure waiting it out only then.
    if (!OnPipeWire()) {
        EXPECT_GT(stalled, 1.0) << "PulseAudio did not pause: " << measured.out;
    }
}

} // namespace
