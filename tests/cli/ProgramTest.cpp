// SPDX-License-Identifier: GPL-3.0-or-later
// The built program on a machine with no display and no sound server: --help, --version and a
// measure of a file work, and an unknown option is refused without a window.
#include "tests/cli/Program.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/PipedFile.h"
#include "tests/cli/SoundFiles.h"
#include "tests/support/CommaLocale.h"

#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>

namespace {

// No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, and a sound server that is not there.
const std::vector<std::string> Bare = {"PATH=/usr/bin:/bin", "PULSE_SERVER=unix:/nonexistent",
                                       "HOME=/tmp", "LC_ALL=C.UTF-8"};

// Runs the built program as a child process with a bare environment and checks its exit status,
// what it printed on standard output and error, and the most memory it held. Each test makes its
// input with the Scratch folder helpers, runs the program through RunProgram or, for Ctrl+C,
// through PipedFile and InterruptWhileReading, and then inspects the returned Ran. Several tests
// hand the child a descriptor of their own as standard output (/dev/full, a pipe with no reader, a
// file opened for appending) to see how the program writes where it cannot or should not truncate.
TEST(Program, HelpAndVersionNeedNoDisplayAndNoServer) {
    const clitest::Ran help = clitest::RunProgram({"--help"}, Bare);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: quorvane")) << help.out;
    EXPECT_EQ(help.err, "");

    const clitest::Ran version = clitest::RunProgram({"--version"}, Bare);
    EXPECT_EQ(version.status, 0) << version.err;
    // Only the first line of the version output is compared; the macro's text is joined to the
    // literal at compile time.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "Quorvane v" QUORVANE_VERSION);
}

TEST(Program, UnknownOptionIsRefusedWithoutAWindow) {
    // Were a window tried here, without a display the toolkit would abort (status 134).
    const clitest::Ran bad = clitest::RunProgram({"--frobnicate"}, Bare);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "quorvane: unknown option --frobnicate\n"
                       "Try 'quorvane --help' for more information.\n");
}

TEST(Program, ListsThePlainAlsaInputsWithoutASoundServer) {
    // As the window falls back to: ALSA's default device, then the cards' capture devices.
    const clitest::Ran list = clitest::RunProgram({"--list-sources"}, Bare);
    EXPECT_EQ(list.status, 0) << list.err;
    // The leading line feed means this row must follow an earlier line rather than open the
    // output; fields are tab-separated, and the empty fields between them count.
    EXPECT_NE(list.out.find("\n0\tDefault ALSA input\tdefault\t\t\tyes\tno\n"), std::string::npos)
        << list.out;
}

TEST(Program, MeasuresAFileAndDrawsItsTraceWithoutADisplay) {
    clitest::Scratch scratch;
    const std::string file = scratch.Path("tone.ogg");
    // 48000 stereo frames at 48 kHz make one second of a 2 kHz tone at -12 dBFS, encoded as Ogg
    // Vorbis rather than PCM.
    ASSERT_TRUE(clitest::WriteSound(file, 48000, 2, 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                                    clitest::Sine(2000, -12, 48000)));
    const std::string png = scratch.Path("trace.png");
    const clitest::Ran ran =
        clitest::RunProgram({"measure", "--input", file, "--png", png, "--hscale", "-1"}, Bare);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "") << "the toolkit says nothing of its offscreen platform";
    EXPECT_NE(ran.out.find("peak frequency: 2000.0"), std::string::npos) << ran.out;
    const QImage picture(QString::fromStdString(png));
    EXPECT_EQ(picture.size(), QSize(688, 391));
}

std::string Tone(const clitest::Scratch& scratch) {
    const std::string file = scratch.Path("tone.wav");
    // 88200 frames at 44.1 kHz make two seconds, the "seconds": 2.000 that the locale test looks
    // for.
    clitest::WriteSound(file, 44100, 1, 88200, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        clitest::Sine(1000, -6, 44100));
    return file;
}

// In a comma-decimal locale the picture's application object sets the C library's locale from
// the environment, after the measure and before the summary and the table are written.
TEST(Program, NumbersAreTheSameInACommaDecimalLocale) {
    {
        // The braces end the CommaLocale before any run, so this only checks that de_DE.UTF-8 can
        // be made; the program gets the locale through commaEnv alone.
        testsupport::CommaLocale german;
        ASSERT_TRUE(german.Active()) << "the comma_locale fixture made no de_DE.UTF-8";
    }
    clitest::Scratch scratch;
    const std::string file = Tone(scratch);
    std::vector<std::string> commaEnv = {"PATH=/usr/bin:/bin", "PULSE_SERVER=unix:/nonexistent",
                                         "HOME=/tmp"};
    for (const std::string& e : testsupport::CommaLocale::Environment())
        commaEnv.push_back(e);
    std::string tables[2], summaries[2];
    // k == 0 runs under Bare (LC_ALL=C.UTF-8) and k == 1 under the comma locale; both write the
    // same t.png, so only the summaries and tables are compared.
    for (int k = 0; k < 2; ++k) {
        const std::string csv = scratch.Path("levels" + std::to_string(k) + ".csv");
        const clitest::Ran ran = clitest::RunProgram(
            {"measure", "--input", file, "--json", "--png", scratch.Path("t.png"), "--csv", csv},
            k == 0 ? Bare : commaEnv);
        ASSERT_EQ(ran.status, 0) << ran.err;
        summaries[k] = ran.out;
        tables[k] = clitest::ReadAll(csv);
    }
    EXPECT_NE(summaries[1].find("\"seconds\": 2.000,"), std::string::npos) << summaries[1];
    EXPECT_EQ(summaries[1], summaries[0]);
    // A point, not a comma, before the decimals of a table row's first field shows that the table
    // kept C-locale numbers.
    EXPECT_NE(tables[1].find("\n1001.294,"), std::string::npos);
    EXPECT_EQ(tables[1], tables[0]);
}

// The README's regression check on the built program, in a comma-decimal locale: a file's
// table, then the file against it (nothing apart) and a file 6.02 dB louder (status 4).
TEST(Program, RegressionCheckAgainstAnEarlierTableInACommaDecimalLocale) {
    clitest::Scratch scratch;
    const std::string file = scratch.Path("tone.wav");
    const std::string louder = scratch.Path("louder.wav");
    // -12.04 dBFS here and -12.04 + 6.02 = -6.02 dBFS in louder: twice the amplitude, so the
    // expected mean deviation is about 6.02 dB, above the 3 dB allowed at 335.
    ASSERT_TRUE(clitest::WriteSound(file, 44100, 1, 88200, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    clitest::Sine(1000, -12.04, 44100)));
    ASSERT_TRUE(clitest::WriteSound(louder, 44100, 1, 88200, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    clitest::Sine(1000, -12.04 + 20 * std::log10(2.0), 44100)));
    std::vector<std::string> commaEnv = {"PATH=/usr/bin:/bin", "PULSE_SERVER=unix:/nonexistent",
                                         "HOME=/tmp"};
    for (const std::string& e : testsupport::CommaLocale::Environment())
        commaEnv.push_back(e);
    const std::string reference = scratch.Path("reference.csv");
    // The reference table is made in the same comma locale it is later read in.
    ASSERT_EQ(clitest::RunProgram({"measure", "--csv", reference, file}, commaEnv).status, 0);
    const clitest::Ran same = clitest::RunProgram(
        {"measure", "--reference", reference, "--max-deviation", "0.5", file}, commaEnv);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("reference mean deviation: 0.00 dB\nreference max deviation: 0.00 dB"),
              std::string::npos)
        << same.out;
    const clitest::Ran more = clitest::RunProgram(
        {"measure", "--json", "--reference", reference, "--max-deviation", "3", louder}, commaEnv);
    EXPECT_EQ(more.status, 4) << more.err;
    EXPECT_NEAR(clitest::JsonField(more.out, "reference_mean_deviation_db"), 6.02, 0.05)
        << more.out;
}

// What cannot be written to standard output fails the program, with a message.
TEST(Program, StandardOutputThatCannotBeWrittenFails) {
    clitest::Scratch scratch;
    const std::string file = Tone(scratch);
    const std::vector<std::vector<std::string>> calls = {
        {"measure", "--input", file, "--json"},
        {"measure", "--input", file},
        {"measure", "--input", file, "--csv", "-"},
        {"measure", "--input", file, "--png", "-"},
        {"spectrogram", "--json", "--csv", scratch.Path("m.csv"), file},
        {"spectrogram", "-o", "-", file},
        {"--list-sources"},
        {"--list-sources", "--json"},
        {"--help"},
    };
    // Every write to /dev/full fails with ENOSPC; O_CLOEXEC stays on the test's descriptor only,
    // since dup2 onto fd 1 in the child gives a copy without it.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const auto& args : calls) {
        // Failures are labelled by the call's last argument; several calls share it, so the label
        // alone may not single one out.
        SCOPED_TRACE(args.back());
        const clitest::Ran ran = clitest::RunProgram(args, Bare, std::chrono::seconds(30), full);
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.err.find("No space left on device"), std::string::npos) << ran.err;
    }
    close(full);
}

// A reader that goes away (as head does) ends the program by SIGPIPE, as for any filter; the
// picture being made meanwhile leaves no temporary file.
TEST(Program, ClosedPipeLeavesNoTemporaryFile) {
    clitest::Scratch scratch;
    const std::string file = Tone(scratch);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // With the read end closed before the program starts, its first write to standard output
    // raises SIGPIPE, which Finish reports as 128 + 13.
    close(ends[0]);
    const clitest::Ran ran = clitest::RunProgram(
        {"measure", "--input", file, "--png", scratch.Path("t.png"), "--csv", "-"}, Bare,
        std::chrono::seconds(30), ends[1]);
    close(ends[1]);
    EXPECT_EQ(ran.status, 128 + SIGPIPE) << ran.err;
    // Names starting with a dot would be temporary files the interrupted picture left behind.
    for (const std::string& name : scratch.Names())
        EXPECT_FALSE(name.starts_with(".")) << name;
    // Whether the picture was finished before SIGPIPE depends on timing; if it exists, it must
    // load as a whole image.
    if (std::filesystem::exists(scratch.Path("t.png"))) {
        EXPECT_FALSE(QImage(QString::fromStdString(scratch.Path("t.png"))).isNull());
    }
}

// Standard output by a name of its own is written where the shell's redirection points, from
// where it stands: appended to, here, never truncated nor replaced.
TEST(Program, StandardOutputByNameIsWrittenWhereItPoints) {
    clitest::Scratch scratch;
    const std::string file = Tone(scratch);
    const std::string log = scratch.Path("log.txt");
    { std::ofstream(log) << "earlier\n"; }
    struct stat before = {};
    ASSERT_EQ(stat(log.c_str(), &before), 0);
    // The program's standard output is this appending descriptor, and it is asked to write the
    // table to /dev/fd/1, reaching the same file by name.
    const int appended = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    const clitest::Ran ran = clitest::RunProgram({"measure", "--input", file, "--csv", "/dev/fd/1"},
                                                 Bare, std::chrono::seconds(30), appended);
    close(appended);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // With the table on standard output, the summary goes to standard error.
    EXPECT_NE(ran.err.find("peak frequency: 1000.0"), std::string::npos) << "the summary aside";
    const std::string text = clitest::ReadAll(log);
    EXPECT_TRUE(text.starts_with("earlier\nfrequency_hz,mean_dbfs,max_dbfs\n"))
        << text.substr(0, 80);
    // 2050 line feeds: "earlier", the header and 2048 table rows.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2050);
    struct stat after = {};
    ASSERT_EQ(stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one";
}

TEST(Program, PictureOnStandardOutput) {
    clitest::Scratch scratch;
    const clitest::Ran ran =
        clitest::RunProgram({"measure", "--input", Tone(scratch), "--png", "-"}, Bare);
    EXPECT_EQ(ran.status, 0) << ran.err;
    QImage picture;
    // The PNG bytes are the whole of standard output, so any stray text there would stop it from
    // loading.
    EXPECT_TRUE(picture.loadFromData(QByteArray::fromStdString(ran.out), "png"));
    EXPECT_EQ(picture.size(), QSize(688, 391));
    EXPECT_NE(ran.err.find("peak frequency: 1000.0"), std::string::npos) << ran.err;
}

// A WAV header to write with WriteWav, the exit status expected, and text that standard error must
// contain; an empty says matches any error output, since find("") returns 0.
struct HeaderCase {
    const char* name;
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint32_t dataBytes;
    int status;
    const char* says;
};

// Whatever a header says, the program holds less than 100 MB and is done in moments.
TEST(Program, MemoryStaysBoundedWhateverTheHeaderSays) {
    // Worked sizes: 44 header bytes + 16 data bytes make the first file's 60; 120000 bytes of mono
    // 16-bit at 1 kHz are 60000 frames, a minute; 1024 * 2 * 500 bytes are 500 frames of 1024
    // channels. For 0x7FFFFFFF Hz with 1024 channels, WriteWav's byte-rate field is cut to 32
    // bits.
    const HeaderCase cases[] = {
        {"1 Hz in 60 bytes", 1, 1, 16, 1, "a rate of 1 Hz; measure reads rates from 1,000 Hz"},
        {"999 Hz", 999, 2, 4000, 1, "a rate of 999 Hz"},
        {"1 kHz, a minute", 1000, 1, 120000, 0, ""},
        {"1 kHz, 1024 channels", 1000, 1024, 1024 * 2 * 500, 0, ""},
        {"the highest rate a header holds", 0xFFFFFFFFu, 2, 65536, 1, "not a readable sound file"},
        {"2^31 - 1 Hz, 1024 channels", 0x7FFFFFFFu, 1024, 1024 * 2 * 64, 1, "too short"},
    };
    clitest::Scratch scratch;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = scratch.Path("header.wav");
        // Each case overwrites the same header.wav.
        ASSERT_TRUE(clitest::WriteWav(file, c.rate, c.channels, 16, c.dataBytes));
        const clitest::Ran ran =
            clitest::RunProgram({"measure", file}, Bare, std::chrono::seconds(20));
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        // ru_maxrss is in kilobytes on Linux, so the bound is 100 MB.
        EXPECT_LT(ran.maxResidentKb, 100 * 1024);
    }
}

TEST(Program, CtrlCReportsWhatWasReadAndASecondOneEndsItAtOnce) {
    // Once, the writer is then let go, the file ends and the program exits by itself; twice, the
    // second SIGINT ends it. Either way the status is 128 + 2 = 130, and only the second is
    // signalled.
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "twice" : "once");
        clitest::Scratch scratch;
        clitest::PipedFile piped(scratch);
        const clitest::Ran ran =
            clitest::InterruptWhileReading({"measure", "--json", piped.path}, Bare, piped, twice);
        // If the writer never reached its pause, InterruptWhileReading ended the program without
        // sending any signal, so the checks below would mean nothing.
        ASSERT_TRUE(piped.written);
        EXPECT_EQ(ran.status, 130) << ran.err;
        EXPECT_EQ(ran.signalled, twice);
        if (twice) {
            EXPECT_EQ(ran.out, "") << "ended at once, reporting nothing";
            continue;
        }
        EXPECT_EQ(clitest::JsonField(ran.out, "blocks"), 20) << ran.out;
        EXPECT_NE(ran.out.find("\"complete\": false, \"message\": \"interrupted\"}"),
                  std::string::npos)
            << ran.out;
        // The report of what was read goes to standard output as JSON; standard error carries only
        // this one line.
        EXPECT_EQ(ran.err, "quorvane: interrupted; reported what was analysed\n");
    }
}

} // namespace
