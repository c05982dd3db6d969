// SPDX-License-Identifier: GPL-3.0-or-later
// No ending of measure leaves a temporary file behind: a signal that ends the program while its
// outputs are being made removes them first and still ends it as it would have, an ignored one
// (nohup) changes nothing, and one that comes after the outputs are in place removes none.
#include "cli/Commands.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "tests/cli/OutputChecks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace clitest;
namespace sim = mmsystem::simulated;

// A measure in a process of its own, ended by a signal while its outputs are being made.
struct Ending {
    int signal;
    bool ignored; // as nohup leaves SIGHUP
};

TEST(OutputEndings, NoEndingLeavesATemporaryFileBehind) {
    const Ending cases[] = {{SIGHUP, false},  {SIGPIPE, false}, {SIGTERM, false}, {SIGINT, false},
                            {SIGALRM, false}, {SIGUSR1, false}, {SIGHUP, true}};
    for (const Ending& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? ", ignored" : ""));
        Scratch scratch;
        const pid_t child = fork();
        if (child == 0) {
            if (c.ignored)
                signal(c.signal, SIG_IGN);
            sim::SimulatedDriver::Install(
                {.Inputs = {{.Name = "Mic", .Source = sim::Sine(440, 8000)}},
                 .Pacing = sim::Pace::RealTime,
                 .Speed = 1});
            std::ostringstream out, err;
            const char* argv[] = {"quorvane", "measure", "--seconds", c.ignored ? "1" : "30",
                                  "--png",    nullptr,   "--csv",     nullptr};
            const std::string png = scratch.Path("trace.png"), csv = scratch.Path("levels.csv");
            argv[5] = png.c_str();
            argv[7] = csv.c_str();
            _exit(cli::Run(8, argv, out, err));
        }
        ASSERT_GT(child, 0);
        // Once both temporary files are there, the signal.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (Hidden(scratch.dir).size() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(Hidden(scratch.dir).size(), 2u);
        kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const int ended = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        EXPECT_EQ(Hidden(scratch.dir), std::vector<std::string>{});
        if (c.ignored) {
            EXPECT_EQ(ended, 0);
            EXPECT_TRUE(IsTable(Contents(scratch.Path("levels.csv"))));
        } else {
            EXPECT_EQ(ended, 128 + c.signal);
            EXPECT_EQ(scratch.Names(), std::vector<std::string>{});
        }
    }
}

// Once renamed, the outputs are the user's: a signal that ends the program later, in the same
// process, removes none of them.
TEST(OutputEndings, SignalAfterTheOutputsAreWrittenRemovesNone) {
    for (const int signal : {SIGHUP, SIGTERM, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        Scratch scratch;
        const std::string input = Tone(scratch);
        const pid_t child = fork();
        if (child == 0) {
            std::ostringstream out, err;
            const std::string png = scratch.Path("trace.png"), csv = scratch.Path("levels.csv");
            const char* argv[] = {"quorvane", "measure",   "--input", input.c_str(),
                                  "--png",    png.c_str(), "--csv",   csv.c_str()};
            if (cli::Run(8, argv, out, err) != 0)
                _exit(99);
            raise(signal);
            _exit(98);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(IsTable(Contents(scratch.Path("levels.csv"))));
        EXPECT_TRUE(Contents(scratch.Path("trace.png")).starts_with(PngSignature));
        EXPECT_EQ(Hidden(scratch.dir), std::vector<std::string>{});
    }
}

} // namespace
