// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/process.h"

#include "info/StandInPath.h"
#include "info/TestFiles.h"
#include "platform/mmsystem/pulse/PulseModel.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

// Generous: only a hung child would take this long.
constexpr auto ChildBound = 20s;

// PrintTo makes gtest show the command line, rather than the raw bytes, when naming a case or
// reporting a failure.
struct ArgumentsCase {
    const char* CommandLine;
    Words Expected;
    friend void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.CommandLine; }
};

// The default table, with mixers 0 and 1 on ALSA cards 0 and 3 and mixer 2 on none (a sound
// server's own volume control).
class ProgramArguments : public ::testing::TestWithParam<ArgumentsCase> {
protected:
    void SetUp() override {
        mmsystem::simulated::SimulatedDriver::Install(
            {.Mixers = {{.Name = "Card 0", .AlsaCard = 0},
                        {.Name = "Card 3", .AlsaCard = 3},
                        {.Name = "Sound server volume control"}}});
        // The table is set again for every case, because ProgramArguments reads whatever table was
        // installed last.
        process::SetProgramTable(process::DefaultProgramTable());
    }
    // Uninstalling the simulated driver keeps its mixers from leaking into later tests.
    void TearDown() override { mmsystem::InstallDriver(nullptr); }
};

TEST_P(ProgramArguments, FollowTheTable) {
    EXPECT_EQ(process::ProgramArguments(GetParam().CommandLine), GetParam().Expected);
}

// Program names match regardless of case. -D picks a mixer, and its ALSA card becomes -c, so -D1
// gives card 3. Without -D, or when -D names no mixer, names a mixer without a card, or is not a
// plain number, no -c is added. An unmapped program is split on spaces and tabs, with quotes
// grouping text even inside a word. A blank line gives no words at all.
INSTANTIATE_TEST_SUITE_P(
    Default, ProgramArguments,
    ::testing::Values(
        ArgumentsCase{"SndVol32.exe -R -D2", {"pavucontrol", "--tab=4"}},
        ArgumentsCase{"sndvol32.EXE -R -D2", {"pavucontrol", "--tab=4"}},
        ArgumentsCase{"SndVol.exe -R -D1",
                      {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture", "-c", "3"}},
        ArgumentsCase{"SndVol.exe -R -D0",
                      {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture", "-c", "0"}},
        ArgumentsCase{"SndVol.exe -R", {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture"}},
        // The sound server's mixer names no card, and there is no mixer 3: alsamixer opens
        // its default card.
        ArgumentsCase{"SndVol.exe -R -D2",
                      {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture"}},
        ArgumentsCase{"SndVol.exe -R -D3",
                      {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture"}},
        ArgumentsCase{"SndVol.exe -R -D4294967296",
                      {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture"}},
        ArgumentsCase{"SndVol.exe -R -D-1",
                      {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture"}},
        ArgumentsCase{"SndVol.exe -R -D2x",
                      {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture"}},
        ArgumentsCase{"other  -a\t\"b c\" d\"e f\"", {"other", "-a", "b c", "de f"}},
        ArgumentsCase{"SndVol32", {"SndVol32"}}, ArgumentsCase{"   ", {}}));

// On a sound server the mixers are its cards, then its own volume control; the fallback gets
// the ALSA card a server card was taken from, not the mixer's position.
TEST(ProgramArgumentsMixer, TheFallbackGetsTheAlsaCardOfAServerCard) {
    using namespace mmsystem::pulse;
    // The expectations below put USB Audio (index 7) at mixer 0 and the headset (index 40) at
    // mixer 1. So the mixer order is not the order of this vector.
    std::vector<PulseCard> cards = {{.Index = 40, .Description = "Bluetooth headset"},
                                    {.Index = 7, .Description = "USB Audio"}};
    // The headset has no ALSA card, and the USB card came from ALSA card 2.
    cards[0].AlsaCard = AlsaCardOf(nullptr);
    cards[1].AlsaCard = AlsaCardOf("2");
    mmsystem::simulated::SimulatedDriver::Install({.Mixers = BuildMixers(cards, {}, {})});
    process::SetProgramTable(process::DefaultProgramTable());
    const std::vector<std::string> alsamixer = {"x-terminal-emulator", "-e", "alsamixer", "-V",
                                                "capture"};
    auto with = [&](std::vector<std::string> extra) {
        auto words = alsamixer;
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    };
    // The -c value is the ALSA card 2, not the mixer position 0 and not the server index 7.
    EXPECT_EQ(process::ProgramArguments("SndVol.exe -R -D0"), with({"-c", "2"})); // USB Audio
    EXPECT_EQ(process::ProgramArguments("SndVol.exe -R -D1"), alsamixer);         // Bluetooth
    EXPECT_EQ(process::ProgramArguments("SndVol.exe -R -D2"), alsamixer);         // the server's
    // An EXPECT failure does not return early, so the driver is always uninstalled here, even
    // though a plain TEST has no TearDown.
    mmsystem::InstallDriver(nullptr);
}

// The volume control started for SndVol32.exe is the first of the three that is installed;
// with none, the first, whose start then fails. It opens on the page asked for: the input
// devices' (--tab=4) or, for a monitor, the output devices' (--tab=3); pwvucontrol has no such
// option.
TEST(ProgramArgumentsMixer, FirstInstalledVolumeControl) {
    using process::MixerPage;
    const struct {
        std::vector<const char*> installed;
        MixerPage page;
        Words expected;
    } cases[] = {
        {{}, MixerPage::Inputs, {"pavucontrol", "--tab=4"}},
        {{}, MixerPage::Outputs, {"pavucontrol", "--tab=3"}},
        {{"pwvucontrol"}, MixerPage::Inputs, {"pwvucontrol"}},
        {{"pwvucontrol"}, MixerPage::Outputs, {"pwvucontrol"}},
        {{"pavucontrol-qt", "pwvucontrol"}, MixerPage::Inputs, {"pavucontrol-qt", "--tab=4"}},
        {{"pavucontrol-qt", "pwvucontrol"}, MixerPage::Outputs, {"pavucontrol-qt", "--tab=3"}},
        {{"pavucontrol", "pavucontrol-qt", "pwvucontrol"},
         MixerPage::Inputs,
         {"pavucontrol", "--tab=4"}},
        {{"pavucontrol", "pavucontrol-qt", "pwvucontrol"},
         MixerPage::Outputs,
         {"pavucontrol", "--tab=3"}},
    };
    // PATH is changed for the whole process, so it is saved here and restored after the loop.
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    process::SetProgramTable(process::DefaultProgramTable());
    for (const auto& c : cases) {
        // A fresh directory per case means only that case's programs are on PATH.
        infotest::ScratchDir dir;
        for (const char* program : c.installed)
            dir.WriteScript(program, "exit 0\n");
        // A file of the first one's name that is not executable does not count.
        const bool first = std::any_of(c.installed.begin(), c.installed.end(), [](const char* p) {
            return std::strcmp(p, "pavucontrol") == 0;
        });
        if (!first)
            std::ofstream(dir.Path() / "pavucontrol") << "not a program\n";
        // PATH is set to the scratch directory alone, so volume controls installed on the machine
        // do not affect the result.
        setenv("PATH", dir.Path().c_str(), 1);
        process::SetMixerPage(c.page);
        EXPECT_EQ(process::ProgramArguments("SndVol32.exe -R -D2"), c.expected)
            << c.installed.size() << " installed";
    }
    // Puts the page back to Inputs, which the table tests above rely on for --tab=4.
    process::SetMixerPage(MixerPage::Inputs);
    setenv("PATH", saved.c_str(), 1);
}

// Runs with PATH pointing first at a scratch folder of stand-in programs.
class CreateProcess : public ::testing::Test {
protected:
    // Every test must leave no child behind, and each must finish within the bound.
    void TearDown() override { EXPECT_TRUE(process::WaitForChildren(ChildBound)); }

    // info is reset first, so a failed start cannot leave an earlier child's process id to be
    // read.
    BOOL Start(std::string commandLine, void* environment = nullptr) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        info = {};
        return CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                              CREATE_UNICODE_ENVIRONMENT, environment, nullptr, &startup, &info);
    }

    infotest::ScratchDir dir;
    // Members are built in declaration order, so dir exists before path puts it first on PATH and
    // before log is named inside it.
    infotest::StandInPath path{dir.Path()};
    std::filesystem::path log = dir.Path() / "log";
    PROCESS_INFORMATION info = {};
};

struct StartCase {
    const char* Name;
    std::vector<process::ProgramMapping> Table;
    const char* CommandLine;
    const char* Logged;
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.Name; }
};

class CreateProcessStarts : public CreateProcess,
                            public ::testing::WithParamInterface<StartCase> {};

// The recorder writes its arguments to log, so the file shows the exact words the child was given.
TEST_P(CreateProcessStarts, RunsTheProgramAndReapsIt) {
    dir.WriteRecorder("recorder", log);
    process::SetProgramTable(GetParam().Table);
    ASSERT_EQ(Start(GetParam().CommandLine), TRUE);
    EXPECT_NE(info.dwProcessId, 0u);
    // The children are reaped before the log is read, so the recorder has finished writing it.
    ASSERT_TRUE(process::WaitForChildren(ChildBound));
    EXPECT_EQ(infotest::ReadFile(log), GetParam().Logged);
    // Reaped, not left as a zombie.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(info.dwProcessId)));
}

// With an empty table the command runs as named. A mapping replaces the arguments entirely, so -R
// -D2 is lost. A mapping with "-c" appends that option and the -D number, here 7.
INSTANTIATE_TEST_SUITE_P(
    Programs, CreateProcessStarts,
    ::testing::Values(StartCase{"AsNamed", {}, "recorder -R -D2", "recorder -R -D2\n"},
                      StartCase{"Mapped",
                                {{"SndVol32.exe", {"recorder", "--tab=4"}, ""}},
                                "SndVol32.exe -R -D2",
                                "recorder --tab=4\n"},
                      StartCase{"MappedWithCard",
                                {{"SndVol.exe", {"recorder", "-V", "capture"}, "-c"}},
                                "SndVol.exe -R -D7",
                                "recorder -V capture -c 7\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CreateProcess, ReturnsWithoutWaitingForTheProgram) {
    const auto gate = dir.Path() / "gate";
    // The child blocks reading the FIFO. This is how the test can show that CreateProcessA
    // returned while the child was still running.
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    dir.WriteScript("waiter", "read line < '" + gate.string() + "'\n");
    ASSERT_EQ(Start("waiter"), TRUE);
    // A zero wait finds the child still alive, so it reports false.
    EXPECT_FALSE(process::WaitForChildren(0ms));
    // Opening the write end blocks until the child opens its end: it is running.
    const int fd = open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Writing the line lets the child's read finish, so it exits and can be reaped.
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    EXPECT_TRUE(process::WaitForChildren(ChildBound));
}

struct FailCase {
    const char* Name;
    const char* CommandLine;
    bool WithEnvironment;
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.Name; }
};

class CreateProcessFails : public CreateProcess, public ::testing::WithParamInterface<FailCase> {};

TEST_P(CreateProcessFails, ReportsFalseAndStartsNothing) {
    dir.WriteRecorder("recorder", log);
    std::ofstream(dir.Path() / "plainfile") << "not a program\n";
    std::filesystem::create_directory(dir.Path() / "folder");
    // The literal's "\0" plus its implicit terminator give the double NUL that ends an environment
    // block. The OwnEnvironment case expects any environment passed in to make the start fail,
    // even for a working recorder.
    char environment[] = "A=1\0";
    EXPECT_EQ(Start(GetParam().CommandLine, GetParam().WithEnvironment ? environment : nullptr),
              FALSE);
    // Nothing was started, so a zero wait already finds no children left.
    EXPECT_TRUE(process::WaitForChildren(0ms));
    // No log file means the recorder never ran, not even for the OwnEnvironment case that names
    // it.
    EXPECT_FALSE(std::filesystem::exists(log));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CreateProcessFails,
    ::testing::Values(FailCase{"Missing", "quorvane-no-such-program -R", false},
                      FailCase{"NotExecutable", "plainfile", false},
                      FailCase{"Folder", "folder", false}, FailCase{"Empty", "", false},
                      FailCase{"OwnEnvironment", "recorder", true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CreateProcess, MissingMappedProgramFails) {
    process::SetProgramTable({{"SndVol32.exe", {"quorvane-no-such-mixer"}, ""}});
    // The mapping names a program that is not on PATH, so the start fails rather than falling back
    // to the name in the command line.
    EXPECT_EQ(Start("SndVol32.exe -R -D0"), FALSE);
}

} // namespace
