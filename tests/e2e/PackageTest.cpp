// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package holds what a desktop needs, where it looks for it, passes Debian's own
// checks, and the program in it starts.
#include "Desktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// The lines of a tool's report that begin with one of the prefixes.
std::string LinesStartingWith(const std::string& report, const std::vector<std::string>& prefixes) {
    std::istringstream in(report);
    std::string line, found;
    while (std::getline(in, line))
        for (const std::string& prefix : prefixes)
            if (line.starts_with(prefix))
                found += line + "\n";
    return found;
}

// Runs a command through the shell, standard error included, and returns what it printed; a
// failing command fails the test with its output rather than throwing. In a locale that every
// Debian has, so that no complaint about the caller's locale gets into the output.
std::string Shell(const std::string& command) {
    try {
        return Capture({"sh", "-c", "{ " + command + "; } 2>&1"}, {"LC_ALL=C.UTF-8"});
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << command << ": " << e.what();
        return {};
    }
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The package that the Package.Build test made from this build, and the tree it installs,
// unpacked in a directory of the test's own, since the tests run side by side.
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_directory(QUORVANE_PACKAGE_DIR))
            << "no package made; run the tests through ctest, which runs Package.Build first";
        for (const auto& entry : fs::directory_iterator(QUORVANE_PACKAGE_DIR))
            if (entry.path().extension() == ".deb")
                deb = entry.path();
        ASSERT_FALSE(deb.empty()) << "no package in " QUORVANE_PACKAGE_DIR;
        // Run alone, outside CTest, the test would otherwise meet a package of an older build.
        ASSERT_GE(fs::last_write_time(deb), fs::last_write_time(BinaryDir() + "/bin/quorvane"))
            << "the package is older than the program; run the tests through ctest";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() / ("quorvane-package-" + std::string(test->name()) +
                                               "-" + std::to_string(getpid()));
        root = scratch / "root";
        fs::remove_all(scratch);
        fs::create_directories(root);
        Capture({"dpkg-deb", "-x", deb.string(), root.string()});
    }
    void TearDown() override { fs::remove_all(scratch); }

    fs::path scratch;
    fs::path root;
    fs::path deb;
};

TEST_F(Package, InstallsBinaryDesktopEntryAndIconThatStart) {
    const fs::path binary = root / "usr/bin/quorvane";
    const fs::path entry = root / "usr/share/applications/quorvane.desktop";
    EXPECT_TRUE(fs::is_regular_file(binary));
    EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/icons/hicolor/scalable/apps/quorvane.svg"));
    ASSERT_TRUE(fs::is_regular_file(entry));
    const std::string text = Read(entry);
    EXPECT_NE(text.find("\nExec=quorvane\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=quorvane\n"), std::string::npos);
    const std::string fields =
        Capture({"dpkg-deb", "-f", deb.string(), "Package", "Depends", "Recommends"});
    EXPECT_NE(fields.find("Package: quorvane"), std::string::npos);
    EXPECT_NE(fields.find("libqt6widgets6"), std::string::npos);
    EXPECT_NE(fields.find("Recommends: pavucontrol | pavucontrol-qt, qt6-wayland, alsa-utils"),
              std::string::npos)
        << fields;

    Xvfb x;
    Process program({binary.string()},
                    {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb",
                     "PULSE_SERVER=unix:/nonexistent", "XDG_RUNTIME_DIR=" + scratch.string()});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the packaged program showed no window";
    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0));
}

// Errors and warnings only; informational tags are advice.
TEST_F(Package, PassesLintian) {
    const std::string report = Shell("lintian --fail-on error,warning " + Quoted(deb));
    EXPECT_EQ(LinesStartingWith(report, {"E: ", "W: "}), "") << report;
}

TEST_F(Package, InstalledMetadataValidates) {
    // The tree check also looks for the desktop entry that the metadata names as launchable.
    const std::string appstream = Shell("appstreamcli validate-tree --no-net " + Quoted(root));
    EXPECT_EQ(LinesStartingWith(appstream, {"  E: ", "  W: "}), "") << appstream;
    const fs::path metainfo = root / "usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml";
    ASSERT_TRUE(fs::is_regular_file(metainfo));
    EXPECT_NE(Read(metainfo).find("<launchable type=\"desktop-id\">quorvane.desktop</launchable>"),
              std::string::npos);
    Shell("appstreamcli validate --no-net " + Quoted(metainfo));

    const fs::path entry = root / "usr/share/applications/quorvane.desktop";
    EXPECT_EQ(Shell("desktop-file-validate " + Quoted(entry)), "");
}

TEST_F(Package, InstalledManualPageShowsWithoutWarnings) {
    const fs::path page = root / "usr/share/man/man1/quorvane.1.gz";
    ASSERT_TRUE(fs::is_regular_file(page));
    // What `man quorvane` shows once the package is in, and, apart, every warning of the
    // formatter (as lintian asks for them).
    const std::string shown =
        Shell("MANWIDTH=80 man -M " + Quoted(root / "usr/share/man") + " quorvane");
    EXPECT_NE(shown.find("quorvane - real-time audio spectrum analyser"), std::string::npos)
        << shown;
    for (const char* section :
         {"SYNOPSIS", "OPTIONS", "KEYS", "EXIT STATUS", "AUDIO SET-UPS", "DEVICE LIST", "FILES"})
        EXPECT_NE(shown.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    EXPECT_EQ(Shell("man --warnings -E UTF-8 -l -Tutf8 -Z " + Quoted(page) + " >/dev/null"), "");
}

TEST_F(Package, ShipsCopyrightAndChangelogWhereDebianLooks) {
    const fs::path doc = root / "usr/share/doc/quorvane";
    const std::string copyright = Read(doc / "copyright");
    EXPECT_TRUE(copyright.starts_with(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_NE(copyright.find("\nLicense: GPL-3+\n"), std::string::npos);
    EXPECT_EQ(Shell("dpkg-parsechangelog -l " + Quoted(doc / "changelog.gz") + " -S Version"),
              QUORVANE_PACKAGE_VERSION "\n");
}

// The package, its changelog, its metadata and its manual page carry the build's one version,
// and a pre-release sorts before the release it leads to.
TEST_F(Package, EveryPlaceCarriesTheOneVersion) {
    const std::string version = QUORVANE_PACKAGE_VERSION;
    EXPECT_EQ(Shell("dpkg-deb -f " + Quoted(deb) + " Version"), version + "\n");
    EXPECT_NE(deb.filename().string().find("quorvane_" + version + "_"), std::string::npos) << deb;
    EXPECT_NE(Read(root / "usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml")
                  .find("<release version=\"" + version + "\""),
              std::string::npos);
    EXPECT_NE(Shell("zcat " + Quoted(root / "usr/share/man/man1/quorvane.1.gz"))
                  .find(".TH QUORVANE 1 2026-12-12 \"Quorvane " + version + "\""),
              std::string::npos);
    EXPECT_EQ(
        Shell("dpkg --compare-versions " + version + " le " QUORVANE_RELEASE " && echo before"),
        "before\n");
    // The packaged program says the build's version, needing no display and no sound server.
    const std::string shown = Shell(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PULSE_SERVER=unix:/nonexistent " +
        Quoted(root / "usr/bin/quorvane") + " --version");
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "Quorvane v" QUORVANE_VERSION) << shown;
}

} // namespace
} // namespace e2e
