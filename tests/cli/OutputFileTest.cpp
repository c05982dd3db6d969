// SPDX-License-Identifier: GPL-3.0-or-later
// measure's outputs never destroy what they should not: links are written through, devices and
// FIFOs straight into, a regular file is replaced whole (with its permissions) or not at all, a
// read-only file is refused even for root, and one file named twice (or an output that is the
// input) is refused before anything is read. Cases that share a shape are tables, so a test
// runs long.
#include "cli/OutputFile.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "tests/cli/InProcess.h"
#include "tests/cli/OutputChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace clitest;
namespace fs = std::filesystem;

// One row of the table below: the name shown in the trace, how to build the case in a fresh
// scratch folder, the exit status it must end with, a piece of standard error to find, and an
// optional check of what is left afterwards.
struct Target {
    const char* name;
    // Makes what the case needs; returns the arguments after --input FILE.
    std::function<std::vector<std::string>(const Scratch&)> arrange;
    int status;
    const char* says; // in standard error
    // Runs after the run, with the scratch folder and what was printed; cases that need no more
    // than status and message leave it null, and the loop skips it then.
    std::function<void(const Scratch&, const clitest::Printed&)> check;
};

TEST(OutputFile, WritesEachKindOfTargetAsItIs) {
    // 251 letters and ".csv" make 255 bytes, the longest single name most Linux file systems
    // accept, so the output's own name is at that limit.
    const std::string longName = std::string(251, 'n') + ".csv";
    const Target cases[] = {
        {"a link to an old file of the owner's only",
         [](const Scratch& s) {
             // The target is made 0600 so that the check can tell a write through the link, which
             // keeps the mode, from a new file made with the default mode.
             Put(s.Path("old.png"), "old", 0600);
             fs::create_symlink("old.png", s.Path("link.png"));
             return std::vector<std::string>{"--png", s.Path("link.png")};
         },
         0, "",
         [](const Scratch& s, const clitest::Printed&) {
             EXPECT_TRUE(fs::is_symlink(s.Path("link.png")));
             EXPECT_TRUE(Contents(s.Path("old.png")).starts_with(PngSignature));
             EXPECT_EQ(Mode(s.Path("old.png")), 0600u);
         }},
        {"a chain of links into another folder, to a file not there yet",
         [](const Scratch& s) {
             fs::create_directory(s.Path("sub"));
             // Each link is resolved against its own folder: first.csv leads to sub/middle.csv,
             // whose "../sub/final.csv" leads back to sub/final.csv, which does not exist yet, so
             // the file must be made at the end of the chain while both links stay links.
             fs::create_symlink("sub/middle.csv", s.Path("first.csv"));
             fs::create_symlink("../sub/final.csv", s.Path("sub/middle.csv"));
             return std::vector<std::string>{"--csv", s.Path("first.csv")};
         },
         0, "",
         [](const Scratch& s, const clitest::Printed&) {
             EXPECT_TRUE(fs::is_symlink(s.Path("first.csv")));
             EXPECT_TRUE(fs::is_symlink(s.Path("sub/middle.csv")));
             EXPECT_TRUE(IsTable(Contents(s.Path("sub/final.csv"))));
         }},
        {"an old file shared with the group",
         [](const Scratch& s) {
             // Mode 0660 differs from what a fresh file usually gets, so the check shows that the
             // replacement took the old file's permissions.
             Put(s.Path("levels.csv"), "old", 0660);
             return std::vector<std::string>{"--csv", s.Path("levels.csv")};
         },
         0, "",
         [](const Scratch& s, const clitest::Printed&) {
             EXPECT_TRUE(IsTable(Contents(s.Path("levels.csv"))));
             EXPECT_EQ(Mode(s.Path("levels.csv")), 0660u);
         }},
        {"a read-only file",
         [](const Scratch& s) {
             // Root could open a 0444 file for writing, so this refusal, with nothing on standard
             // output, can only come from the mode itself, checked before the measure.
             Put(s.Path("kept.png"), "old", 0444);
             return std::vector<std::string>{"--png", s.Path("kept.png")};
         },
         1, "cannot write ",
         [](const Scratch& s, const clitest::Printed& p) {
             EXPECT_NE(p.err.find("kept.png: it is read-only"), std::string::npos);
             EXPECT_EQ(Contents(s.Path("kept.png")), "old");
             EXPECT_EQ(p.out, "") << "refused before the measure";
         }},
        {"a link to a read-only file",
         [](const Scratch& s) {
             // The same refusal must happen when the read-only file is reached through a link, and
             // the link must stay a link.
             Put(s.Path("kept.csv"), "old", 0400);
             fs::create_symlink("kept.csv", s.Path("link.csv"));
             return std::vector<std::string>{"--csv", s.Path("link.csv")};
         },
         1, "it is read-only",
         [](const Scratch& s, const clitest::Printed&) {
             EXPECT_EQ(Contents(s.Path("kept.csv")), "old");
             EXPECT_TRUE(fs::is_symlink(s.Path("link.csv")));
         }},
        {"links that go round",
         [](const Scratch& s) {
             // a.csv and b.csv point at each other, so resolving either fails with the loop error,
             // whose text the row expects; nothing else is checked.
             fs::create_symlink("b.csv", s.Path("a.csv"));
             fs::create_symlink("a.csv", s.Path("b.csv"));
             return std::vector<std::string>{"--csv", s.Path("a.csv")};
         },
         1, "Too many levels of symbolic links", nullptr},
        {"a link to a device that takes everything",
         [](const Scratch& s) {
             // Device gives a character device in the scratch folder (made there as root, else a
             // link to the machine's own), so the output name ends, through one or two links, at a
             // device, and the check shows it is still one.
             fs::create_symlink(Device(s, "null", 3), s.Path("null.png"));
             return std::vector<std::string>{"--png", s.Path("null.png")};
         },
         0, "",
         [](const Scratch& s, const clitest::Printed&) {
             EXPECT_TRUE(fs::is_symlink(s.Path("null.png")));
             EXPECT_TRUE(fs::is_character_file(s.Path("null.png")));
         }},
        {"a link to a device that is always full",
         [](const Scratch& s) {
             // Every write to this device fails for lack of space, so the run must fail and name
             // the output as it was given, not the device behind it.
             fs::create_symlink(Device(s, "full", 7), s.Path("full.csv"));
             return std::vector<std::string>{"--csv", s.Path("full.csv")};
         },
         1, "full.csv: No space left on device",
         [](const Scratch& s, const clitest::Printed&) {
             EXPECT_TRUE(fs::is_symlink(s.Path("full.csv")));
             EXPECT_TRUE(fs::is_character_file(s.Path("full.csv")));
         }},
        {"a name as long as a file system takes",
         [&longName](const Scratch& s) {
             // Both lambdas hold longName by reference; the table is only used inside this test,
             // while longName is in scope.
             return std::vector<std::string>{"--csv", s.Path(longName)};
         },
         0, "",
         [&longName](const Scratch& s, const clitest::Printed&) {
             EXPECT_TRUE(IsTable(Contents(s.Path(longName))));
         }},
        {"standard output by its descriptor's name",
         [](const Scratch& s) {
             // With the table sent to the descriptor of standard output, the check expects the
             // summary's "peak frequency" line on standard error instead.
             return std::vector<std::string>{"--csv", "/dev/fd/1", "--png", s.Path("t.png")};
         },
         0, "",
         [](const Scratch& s, const clitest::Printed& p) {
             EXPECT_TRUE(IsTable(p.out));
             EXPECT_NE(p.err.find("peak frequency: "), std::string::npos) << "summary aside";
             EXPECT_TRUE(Contents(s.Path("t.png")).starts_with(PngSignature));
         }},
        {"standard output as the process's own",
         [](const Scratch&) {
             // The same descriptor reached through the process's own entry under /proc.
             return std::vector<std::string>{"--csv", "/proc/self/fd/1"};
         },
         0, "", [](const Scratch&, const clitest::Printed& p) { EXPECT_TRUE(IsTable(p.out)); }},
        {"the picture on standard output",
         [](const Scratch& s) {
             // "-" sends the picture to standard output, and the summary again moves to standard
             // error.
             return std::vector<std::string>{"--png", "-", "--csv", s.Path("t.csv")};
         },
         0, "",
         [](const Scratch& s, const clitest::Printed& p) {
             EXPECT_TRUE(p.out.starts_with(PngSignature));
             // The eight bytes are the final IEND chunk type and its CRC, so the whole picture
             // reached standard output and nothing was printed after it.
             EXPECT_TRUE(p.out.ends_with(std::string("IEND\xAE\x42\x60\x82", 8)));
             EXPECT_NE(p.err.find("peak frequency: "), std::string::npos) << "summary aside";
             EXPECT_TRUE(IsTable(Contents(s.Path("t.csv"))));
         }},
    };
    for (const Target& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        // The input is written before arrange runs, so any case may refer to it, and every case
        // measures the same tone.
        std::vector<std::string> args = {"measure", "--input", Tone(scratch)};
        const std::vector<std::string> more = c.arrange(scratch);
        args.insert(args.end(), more.begin(), more.end());
        const clitest::Printed printed = clitest::RunCli(args);
        EXPECT_EQ(printed.status, c.status) << printed.err;
        EXPECT_NE(printed.err.find(c.says), std::string::npos) << printed.err;
        if (c.check)
            c.check(scratch, printed);
        // Checked for every row, failures included: no hidden temporary name may remain anywhere
        // under the folder.
        EXPECT_EQ(Hidden(scratch.dir), std::vector<std::string>{}) << "a temporary file is left";
    }
}

TEST(OutputFile, FifoIsWrittenStraightInto) {
    Scratch scratch;
    const std::string fifo = scratch.Path("levels.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Read as cat would, until the program is done with it, however it ends.
    std::string read;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        // O_NONBLOCK lets open return at once, before any writer exists, instead of blocking the
        // thread; reads then return 0 while no writer is open and fail while one is open but has
        // written nothing.
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                read.append(buffer, std::size_t(n));
            else if (n == 0 && done) // no writer, and none to come
                break;
            else
                std::this_thread::sleep_for(2ms);
        }
        close(fd);
    });
    const clitest::Printed printed =
        clitest::RunCli({"measure", "--input", Tone(scratch), "--csv", fifo});
    done = true;
    reader.join();
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(IsTable(read)) << read.substr(0, 100);
    // The FIFO must still be a FIFO, not replaced by a regular file put in its place.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Hidden(scratch.dir), std::vector<std::string>{});
}

// Whoever writes it, an old file keeps its owner where the writer may give it: root may.
TEST(OutputFile, OldFileKeepsItsOwnerWhenRootReplacesIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file away";
    Scratch scratch;
    const std::string old = scratch.Path("theirs.csv");
    Put(old, "old", 0604);
    // Owner and group are set to ids other than root's, so a new file made by root would show
    // root's ids unless the writer hands the old owner on.
    ASSERT_EQ(chown(old.c_str(), 4242, 4343), 0);
    const clitest::Printed printed =
        clitest::RunCli({"measure", "--input", Tone(scratch), "--csv", old});
    ASSERT_EQ(printed.status, 0) << printed.err;
    struct stat st = {};
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_TRUE(IsTable(Contents(old)));
}

// A write that fails half-way (here at the file size limit, as a full disk would) leaves the
// old file as it was, says why and fails.
TEST(OutputFile, FailedWriteLeavesTheOldFile) {
    Scratch scratch;
    const std::string input = Tone(scratch);
    for (const char* option : {"--csv", "--png"}) {
        SCOPED_TRACE(option);
        const std::string old =
            scratch.Path(std::string(option) == "--csv" ? "old.csv" : "old.png");
        Put(old, "the old contents", 0644);
        // The limit is lowered only around the run and restored before any check, so nothing later
        // in the test writes under it.
        rlimit saved = {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit tight = saved;
        tight.rlim_cur = 1000; // bytes: less than either output
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        const clitest::Printed printed =
            clitest::RunCli({"measure", "--input", input, option, old});
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        // A failure of the write itself, not of the command line, so the exit status is ExitFailed
        // rather than ExitUsage.
        EXPECT_EQ(printed.status, cli::ExitFailed);
        EXPECT_NE(printed.err.find(": File too large"), std::string::npos) << printed.err;
        EXPECT_EQ(Contents(old), "the old contents");
        EXPECT_EQ(Hidden(scratch.dir), std::vector<std::string>{});
    }
}

// One row of the test below; arrange gets the scratch folder and the path of the tone, and says is
// the piece of standard error that must name the clash.
struct Twice {
    const char* name;
    // Makes what the case needs and returns the arguments after "measure".
    std::function<std::vector<std::string>(const Scratch&, const std::string& input)> arrange;
    const char* says;
};

TEST(OutputFile, OneFileNamedTwiceIsRefusedBeforeAnythingIsRead) {
    const Twice cases[] = {
        {"one name",
         [](const Scratch& s, const std::string& in) {
             return std::vector<std::string>{"--input",   in,      "--csv",
                                             s.Path("x"), "--png", s.Path("x")};
         },
         "are one file"},
        {"two spellings of one name",
         [](const Scratch& s, const std::string& in) {
             // sub must exist for "sub/../x" to resolve to x on the file system, so the clash is
             // found by resolving, not by comparing text.
             fs::create_directory(s.Path("sub"));
             return std::vector<std::string>{"--input",   in,      "--csv",
                                             s.Path("x"), "--png", s.Path("sub/../x")};
         },
         "are one file"},
        {"a link to a file not there yet",
         [](const Scratch& s, const std::string& in) {
             // Neither x nor the link's target exists yet, so the two names can only be matched by
             // following the link, not by comparing files.
             fs::create_symlink("x", s.Path("link"));
             return std::vector<std::string>{"--input",   in,      "--csv",
                                             s.Path("x"), "--png", s.Path("link")};
         },
         "are one file"},
        {"a hard link",
         [](const Scratch& s, const std::string& in) {
             // A hard link is a second name for one file, so it must exist first; only the file
             // itself, not the two names, shows they are one.
             Put(s.Path("x"), "old");
             fs::create_hard_link(s.Path("x"), s.Path("y"));
             return std::vector<std::string>{"--input",   in,      "--csv",
                                             s.Path("x"), "--png", s.Path("y")};
         },
         "are one file"},
        {"standard output twice",
         [](const Scratch&, const std::string& in) {
             // "-" and /dev/stdout are two ways to name standard output, so both outputs would go
             // to one place.
             return std::vector<std::string>{"--input", in, "--csv", "-", "--png", "/dev/stdout"};
         },
         "are one file"},
        {"the input as the picture",
         [](const Scratch&, const std::string& in) {
             return std::vector<std::string>{"--input", in, "--png", in};
         },
         "is the file to measure"},
        {"the input through a link",
         [](const Scratch& s, const std::string& in) {
             fs::create_symlink(in, s.Path("link.wav"));
             return std::vector<std::string>{"--input", in, "--csv", s.Path("link.wav")};
         },
         "is the file to measure"},
        {"the input through a hard link",
         [](const Scratch& s, const std::string& in) {
             // Here the input is named by its hard link and the real tone.wav is given as the
             // table, so the clash is found in the other direction.
             fs::create_hard_link(in, s.Path("same.wav"));
             return std::vector<std::string>{"--input", s.Path("same.wav"), "--csv", in};
         },
         "is the file to measure"},
    };
    for (const Twice& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string input = Tone(scratch);
        const std::string sound = Contents(input);
        std::vector<std::string> args = {"measure"};
        const std::vector<std::string> more = c.arrange(scratch, input);
        args.insert(args.end(), more.begin(), more.end());
        // Taken after arrange, so only files the run itself would make or remove change the list.
        const std::vector<std::string> before = scratch.Names();
        const clitest::Printed printed = clitest::RunCli(args);
        // Every clash is a usage error: nothing is measured, no file is made and the input's bytes
        // stay as they were.
        EXPECT_EQ(printed.status, cli::ExitUsage);
        EXPECT_NE(printed.err.find(c.says), std::string::npos) << printed.err;
        EXPECT_EQ(printed.out, "") << "nothing measured";
        EXPECT_EQ(scratch.Names(), before);
        EXPECT_EQ(Contents(input), sound);
    }
}

} // namespace

namespace {

// Each of the most files at once may have its picture and its table on the way: every one of
// those temporary files is listed for removal at a signal, and gone once dropped.
TEST(OutputFile, TwoOutputsForEachOfTheMostJobsAtOnce) {
    Scratch scratch;
    std::ostringstream out;
    {
        std::vector<std::unique_ptr<cli::OutputFile>> files;
        // Two outputs for each of the most jobs, a picture and a table, each prepared by its own
        // OutputFile.
        for (unsigned i = 0; i < 2 * cli::MaxJobs; ++i) {
            std::string error;
            auto& file = files.emplace_back(std::make_unique<cli::OutputFile>());
            ASSERT_TRUE(file->Prepare(scratch.Path(std::to_string(i) + ".png"), out, error))
                << i << ": " << error;
        }
        // Exactly one hidden name per prepared file: none is shared or left out.
        EXPECT_EQ(Hidden(scratch.dir).size(), 2 * cli::MaxJobs);
    }
    // The vector and every OutputFile in it were destroyed at the closing brace, and each took its
    // temporary file with it.
    EXPECT_TRUE(Hidden(scratch.dir).empty());
}

} // namespace
