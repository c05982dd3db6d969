// SPDX-License-Identifier: GPL-3.0-or-later
// The built program on a machine with no display and no sound server: --help, --version and a
// measure of a file work, and an unknown option is refused without a window.
#include "tests/cli/Program.h"
#include "tests/cli/SoundFiles.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, and a sound server that is not there.
const std::vector<std::string> Bare = {"PATH=/usr/bin:/bin", "PULSE_SERVER=unix:/nonexistent",
                                       "HOME=/tmp", "LC_ALL=C.UTF-8"};

TEST(Program, HelpAndVersionNeedNoDisplayAndNoServer) {
    const clitest::Ran help = clitest::RunProgram({"--help"}, Bare);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: quorvane")) << help.out;
    EXPECT_EQ(help.err, "");

    const clitest::Ran version = clitest::RunProgram({"--version"}, Bare);
    EXPECT_EQ(version.status, 0) << version.err;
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
    EXPECT_NE(list.out.find("\n0\tDefault ALSA input\tdefault\t\t\tyes\tno\n"), std::string::npos)
        << list.out;
}

TEST(Program, MeasuresAFileAndDrawsItsTraceWithoutADisplay) {
    clitest::Scratch scratch;
    const std::string file = scratch.Path("tone.ogg");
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

} // namespace
