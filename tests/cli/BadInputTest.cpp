// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input to measure gets a message that names it and why, and a non-zero status; never a
// crash, a hang past the window's bounds, or a partial output file. One table: each case sets up
// what it needs in a folder of its own and on the simulated driver.
#include "cli/Commands.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/SoundFiles.h"
#include "tests/support/MuteServer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using clitest::Scratch;
namespace sim = mmsystem::simulated;

// Writes one second of a 1 kHz tone at -6 dBFS as mono 16-bit tone.wav in the case's folder and
// returns its path.
std::string Tone(const Scratch& scratch) {
    const std::string file = scratch.Path("tone.wav");
    clitest::WriteSound(file, 44100, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        clitest::Sine(1000, -6, 44100));
    return file;
}

// One input, "Mic", recorded in real time (or faster).
sim::SimulatedDriver& InstallMic(sim::SimulatedInput mic, double speed) {
    // A case can name this input either as "Mic" or as "mic.source".
    mic.Name = "Mic";
    mic.ServerName = "mic.source";
    // A stuck input is given no source.
    if (!mic.Stuck)
        mic.Source = sim::Sine(1000, 8000);
    // speed scales the real-time pacing, so 20 delivers blocks twenty times faster than real time.
    return sim::SimulatedDriver::Install(
        {.Inputs = {std::move(mic)}, .Pacing = sim::Pace::RealTime, .Speed = speed});
}

// What a case does before measure runs: the arguments after "quorvane", and, where it needs one,
// something to do while measure runs.
struct Arranged {
    // args exclude the program name, which the test loop adds. during, when set, runs on its own
    // thread for as long as measure runs.
    std::vector<std::string> args;
    std::function<void()> during = {};
};

// status is the exit code expected. says must appear in standard error. reportsWhatWasAnalysed
// tells whether standard output must hold "blocks: ".
struct BadInput {
    const char* name;
    std::function<Arranged(const Scratch&)> setup;
    int status;
    const char* says;
    bool reportsWhatWasAnalysed = false;
};

// Sets an environment variable for the object's lifetime. When the object goes away, the earlier
// value is put back, or the variable is removed if there was none.
class Environment {
public:
    Environment(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name))
            saved = old;
        setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name;
    std::optional<std::string> saved;
};

TEST(MeasureBadInput, SaysWhatIsWrongWithANonZeroStatusAndLeavesNothingBehind) {
    MuteServer mute;
    // Only the "hung sound server" case points PULSE_SERVER at this socket, so the server has to
    // be listening before any case runs.
    ASSERT_TRUE(mute.Listening());
    const BadInput cases[] = {
        {"missing file",
         [](const Scratch& s) {
             return Arranged{{"measure", "--input", s.Path("absent.wav")}};
         },
         1, "absent.wav: no such file"},
        {"folder",
         [](const Scratch& s) {
             return Arranged{{"measure", "--input", s.dir}};
         },
         1, "it is a folder"},
        {"not audio",
         [](const Scratch& s) {
             // A text file carrying a .wav name.
             std::ofstream(s.Path("notes.wav")) << "not a sound at all\n";
             return Arranged{{"measure", "--input", s.Path("notes.wav")}};
         },
         1, "notes.wav: not a sound file"},
        {"empty WAV",
         [](const Scratch& s) {
             // A valid header with zero frames.
             clitest::WriteSound(s.Path("empty.wav"), 44100, 1, 0, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                 [](std::int64_t, int) { return 0.0; });
             return Arranged{{"measure", "--input", s.Path("empty.wav")}};
         },
         1, "empty.wav: it holds no audio"},
        {"WAV cut in its data",
         [](const Scratch& s) {
             const std::string file = Tone(s);
             // A one-second tone is about 88 KB, so 50000 bytes cuts into its data while 30 bytes
             // cuts into its header.
             std::filesystem::resize_file(file, 50000);
             return Arranged{{"measure", "--input", file}};
         },
         1, "tone.wav: it is truncated"},
        {"WAV cut in its header",
         [](const Scratch& s) {
             const std::string file = Tone(s);
             std::filesystem::resize_file(file, 30);
             return Arranged{{"measure", "--input", file}};
         },
         1, "tone.wav: not a readable sound file"},
        {"rate of 0",
         [](const Scratch& s) {
             const std::string file = Tone(s);
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             // Byte 24 of a canonical WAV header holds the sample rate, which is overwritten here
             // with zero.
             f.seekp(24);
             f.write("\0\0\0\0", 4);
             return Arranged{{"measure", "--input", file}};
         },
         1, "tone.wav: not a readable sound file"},
        {"rate of 1 Hz in a 60-byte file",
         [](const Scratch& s) {
             clitest::WriteWav(s.Path("slow.wav"), 1, 1, 16, 16);
             return Arranged{{"measure", s.Path("slow.wav")}};
         },
         1, "slow.wav: its header gives a rate of 1 Hz; measure reads rates from 1,000 Hz up"},
        {"too short for a spectrum",
         [](const Scratch& s) {
             // 0.05 s at 44100 Hz is 2205 samples.
             return Arranged{{"measure", "--input", Tone(s), "--seconds", "0.05"}};
         },
         1, "too short: 2205 samples"},
        {"--seconds 0",
         [](const Scratch& s) {
             // Invalid option values exit with status 2; failures of the measure itself exit with
             // 1.
             return Arranged{{"measure", "--input", Tone(s), "--seconds", "0"}};
         },
         2, "more than 0"},
        {"--seconds negative",
         [](const Scratch& s) {
             return Arranged{{"measure", "--input", Tone(s), "--seconds", "-1"}};
         },
         2, "more than 0"},
        {"--seconds not a number",
         [](const Scratch& s) {
             return Arranged{{"measure", "--input", Tone(s), "--seconds", "5s"}};
         },
         2, "not '5s'"},
        {"--seconds beyond a day",
         [](const Scratch& s) {
             // 86400 is the number of seconds in a day.
             return Arranged{{"measure", "--input", Tone(s), "--seconds", "90000"}};
         },
         2, "at most 86400"},
        {"unknown source",
         [](const Scratch&) {
             InstallMic({}, 20);
             return Arranged{{"measure", "--source", "nowhere.monitor"}};
         },
         1, "no input source 'nowhere.monitor'"},
        {"source that vanishes",
         [](const Scratch&) {
             // The input disappears after six blocks, and what those blocks held must still be
             // reported.
             InstallMic({.VanishAfterBlocks = 6}, 20);
             return Arranged{
                 {"measure", "--source", "mic.source", "--seconds", "2", "--timeout", "1"}};
         },
         1, "Mic (mic.source) went away during the measure", true},
        {"source that delivers nothing",
         [](const Scratch&) {
             // A stuck input never delivers a block, so the 0.5 s timeout is what ends the run.
             InstallMic({.Stuck = true}, 1);
             return Arranged{{"measure", "--source", "Mic", "--seconds", "1", "--timeout", "0.5"}};
         },
         1, "Mic (mic.source) delivered nothing for 0.5 seconds"},
        {"source that pauses for longer than the timeout",
         [](const Scratch&) {
             // The 4 s pause is longer than the 0.5 s timeout, so the run stops there and reports
             // the six blocks.
             InstallMic({.PauseAfterBlocks = 6, .PauseSeconds = 4}, 20);
             return Arranged{{"measure", "--source", "Mic", "--seconds", "2", "--timeout", "0.5"}};
         },
         1, "Mic (mic.source) delivered nothing for 0.5 seconds; reported what was analysed", true},
        {"hung sound server",
         [](const Scratch&) {
             // Removing the simulated driver leaves the sound server set through PULSE_SERVER,
             // which here is the mute socket.
             mmsystem::InstallDriver(nullptr);
             return Arranged{{"measure", "--seconds", "1", "--timeout", "1"}};
         },
         1, "cannot record from"},
        {"output in a missing folder",
         [](const Scratch& s) {
             return Arranged{
                 {"measure", "--input", Tone(s), "--csv", s.Path("no/such/levels.csv")}};
         },
         1, "levels.csv: No such file or directory"},
        {"output that is a folder",
         [](const Scratch& s) {
             return Arranged{{"measure", "--input", Tone(s), "--png", s.dir}};
         },
         1, "it is a folder"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        std::optional<Environment> server;
        // The variable is set before setup runs and stays set until the end of this iteration.
        if (std::string(c.name) == "hung sound server")
            server.emplace("PULSE_SERVER", "unix:" + mute.path);
        const Arranged setup = c.setup(scratch);
        // The folder's names are taken after setup, so anything measure writes or leaves behind
        // shows up as a difference.
        const std::vector<std::string> before = scratch.Names();
        // The pointers refer to strings in setup.args, which lives until after Run returns.
        std::vector<const char*> argv = {"quorvane"};
        for (const std::string& a : setup.args)
            argv.push_back(a.c_str());
        std::ostringstream out, err;
        std::thread during;
        if (setup.during)
            during = std::thread(setup.during);
        const auto begin = std::chrono::steady_clock::now();
        const int status = cli::Run(int(argv.size()), argv.data(), out, err);
        const auto took = std::chrono::steady_clock::now() - begin;
        if (during.joinable())
            during.join();
        // Each case ends with no driver installed, so the next case starts from none.
        mmsystem::InstallDriver(nullptr);

        EXPECT_EQ(status, c.status) << err.str();
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        // What a source that went away had delivered is still reported.
        EXPECT_EQ(out.str().find("blocks: ") != std::string::npos, c.reportsWhatWasAnalysed)
            << out.str();
        EXPECT_EQ(scratch.Names(), before) << "a file was left behind";
        // The waits are bounded: by --timeout for a block, as in the window for a server.
        EXPECT_LT(took, 6s);
    }
}

// Ctrl+C during a measure: what was recorded is reported, not complete, and the table and the
// picture are written whole, with 130.
TEST(MeasureInterrupted, ReportsAndWritesWhatWasAnalysed) {
    Scratch scratch;
    sim::SimulatedDriver& mic = InstallMic({}, 1);
    const std::string csv = scratch.Path("levels.csv"), png = scratch.Path("trace.png");
    // The thread waits until the input has started, lets 300 ms of blocks arrive, and then sends
    // SIGINT to this process.
    std::thread ctrlC([&mic] {
        while (mic.Starts() == 0)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);
        kill(getpid(), SIGINT);
    });
    // 30 s is far longer than the wait before SIGINT, so only the interrupt can end the run early.
    const char* argv[] = {"quorvane", "measure", "--source",  "0",     "--seconds", "30",
                          "--json",   "--csv",   csv.c_str(), "--png", png.c_str()};
    std::ostringstream out, err;
    const auto begin = std::chrono::steady_clock::now();
    const int status = cli::Run(int(std::size(argv)), argv, out, err);
    const auto took = std::chrono::steady_clock::now() - begin;
    ctrlC.join();
    mmsystem::InstallDriver(nullptr);

    // 130 is the exit code after an interrupt.
    EXPECT_EQ(status, 130) << err.str();
    EXPECT_LT(took, 6s);
    EXPECT_EQ(err.str(), "quorvane: interrupted; reported what was analysed\n");
    const std::string json = out.str();
    EXPECT_NE(json.find("\"complete\": false, \"message\": \"interrupted\"}\n"), std::string::npos)
        << json;
    EXPECT_GE(clitest::JsonField(json, "blocks"), 1) << json;
    EXPECT_NEAR(clitest::JsonField(json, "peak_frequency_hz"), 1000.0, 0.5) << json;
    std::ifstream table(csv);
    std::size_t rows = 0;
    for (std::string row; std::getline(table, row);)
        ++rows;
    // The table holds a header row plus BinCount rows.
    EXPECT_EQ(rows, 1u + BinCount);
    // The picture is 688 by 391 pixels.
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(688, 391));
    std::vector<std::string> names = scratch.Names();
    // The names are sorted before comparing, because Names may not return them in order.
    std::sort(names.begin(), names.end());
    // Only the two requested outputs exist in the folder, with nothing left over.
    EXPECT_EQ(names, (std::vector<std::string>{"levels.csv", "trace.png"}));
}

} // namespace
