// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/CapabilitiesReport.h"

#include "SimulatedDevices.h"
#include "TestFiles.h"

namespace {

using Lines = std::vector<std::string>;
using mmsystem::MixerDestination;
using mmsystem::MixerDevice;
using mmsystem::WaveOutDevice;

// These tests pin CapabilitiesReport's lines for simulated devices. The report has two
// introduction paragraphs, then waveOut, waveIn and mixer sections, each headed by a "***" line,
// with blank lines between them. Each test installs its devices with InstalledDevices for its own
// scope before calling CapabilitiesReport. Parameterised suites cover the volume and accuracy
// lines of an output and the tag after a destination's name. Other tests check how mixer sources
// nest, what a failed query shows, and a whole report against a fixture file.
const std::string IntroA = "The following information reveals how Windows' audio API views the "
                           "audio capabilities of your computer. Such information may be useful "
                           "for debugging purposes.";
const std::string IntroB =
    "For a detailed explanation of what this stuff means, see the Windows Multimedia API "
    "documentation for functions waveInGetDevCaps(), mixerGetDevCaps(), mixerGetLineInfo() etc., "
    "or Google-search for them on MSDN.";
// In every OutputCase one of these two lines ends the device's lines.
const std::string NotAccurate = " - /!\\ Does NOT claim sample-accurate position information";
const std::string Accurate = " - Claims sample-accurate position information";

TEST(CapabilitiesReport, WithNoDevicesHasTheHeadersAlone) {
    infotest::InstalledDevices devices;
    // With nothing installed, only the headers and the blank lines between them remain, and
    // nothing follows the mixer header.
    EXPECT_EQ(CapabilitiesReport(),
              (Lines{IntroA, IntroB, "", "*** waveOut devices ***", "", "*** waveIn devices ***",
                     "", "*** 'Mixer' devices ***"}));
}

struct OutputCase {
    const char* Name;
    DWORD Support;
    // A packed pair, going by the cases below: the low 16 bits are the single or left value and
    // the high 16 bits the right one.
    DWORD Volume;
    Lines Expected; // after the device's name, up to the waveIn header
    friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.Name; }
};

class OutputDevice : public ::testing::TestWithParam<OutputCase> {};

// The device's own empty line and the one before the waveIn header close every case.
TEST_P(OutputDevice, Lines) {
    const OutputCase& c = GetParam();
    infotest::InstalledDevices devices({}, {{"Out", c.Support, c.Volume}});
    const Lines report = CapabilitiesReport();
    Lines expected{IntroA, IntroB, "", "*** waveOut devices ***", "Out"};
    expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
    expected.insert(expected.end(),
                    {"", "", "*** waveIn devices ***", "", "*** 'Mixer' devices ***"});
    EXPECT_EQ(report, expected);
}

// Short flag names keep the case table narrow; LR also carries the plain volume flag, which the LR
// line needs.
constexpr DWORD Vol = WAVECAPS_VOLUME;
constexpr DWORD LR = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
constexpr DWORD SA = WAVECAPS_SAMPLEACCURATE;

// Worked cases: with only the volume flag, 0x1234ffff shows just its low half, 0xffff. With L/R,
// 0x00abc0de shows L:0xc0de R:0xab, in lower case and without leading zeros. Zero shows as a bare
// 0. The L/R flag alone, or no flag, shows no volume lines, whatever the value.
INSTANTIATE_TEST_SUITE_P(
    Support, OutputDevice,
    ::testing::Values(
        OutputCase{"NoVolume", 0, 0x12345678, {NotAccurate}},
        OutputCase{"NoVolumeAccurate", SA, 0, {Accurate}},
        OutputCase{"LRWithoutVolumeIsNoVolume", WAVECAPS_LRVOLUME, 0xffff, {NotAccurate}},
        OutputCase{"OneValueIsTheLowHalf",
                   Vol,
                   0x1234ffff,
                   {" - Supports volume control", " - Present volume: 0xffff", NotAccurate}},
        OutputCase{"OneZeroValue",
                   Vol | SA,
                   0xffff0000,
                   {" - Supports volume control", " - Present volume: 0", Accurate}},
        OutputCase{"LeftFirst",
                   LR,
                   0x0000ffff,
                   {" - Supports volume control (L/R independent)",
                    " - Present volume: L:0xffff R:0", NotAccurate}},
        OutputCase{"RightHigh",
                   LR | SA,
                   0xffff0000,
                   {" - Supports volume control (L/R independent)",
                    " - Present volume: L:0 R:0xffff", Accurate}},
        OutputCase{"LowerCaseHex",
                   LR,
                   0x00abc0de,
                   {" - Supports volume control (L/R independent)",
                    " - Present volume: L:0xc0de R:0xab", NotAccurate}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TagCase {
    DWORD ComponentType;
    const char* Line;
    friend void PrintTo(const TagCase& c, std::ostream* os) { *os << c.ComponentType; }
};

class DestinationTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(DestinationTag, FollowsTheName) {
    // One mixer with one destination that has three controls and no sources, so its lines are the
    // last in the report.
    infotest::InstalledDevices devices({}, {},
                                       {{"Mix", {{"Master", GetParam().ComponentType, 3, {}}}}});
    const Lines report = CapabilitiesReport();
    ASSERT_GE(report.size(), 2u);
    // A mixer's block ends with a blank line, so the mixer's name is third from the end and the
    // destination second.
    EXPECT_EQ(report[report.size() - 3], "Mix  (1 'destinations')");
    EXPECT_EQ(report[report.size() - 2], GetParam().Line);
    EXPECT_EQ(report.back(), "");
}

// Only types 4 and 7 get a tag; any other value leaves the tag empty, so the name is followed by
// two spaces and a colon.
INSTANTIATE_TEST_SUITE_P(
    Types, DestinationTag,
    ::testing::Values(TagCase{4, " Master  *DST_SPEAKERS*:  (0 'connections')  3 Controls"},
                      TagCase{7, " Master  *DST_WAVEIN*:  (0 'connections')  3 Controls"},
                      TagCase{0, " Master  :  (0 'connections')  3 Controls"},
                      TagCase{5, " Master  :  (0 'connections')  3 Controls"},
                      TagCase{0x1003, " Master  :  (0 'connections')  3 Controls"}));

// Sources sit under their own destination only; an empty destination leads straight on.
TEST(CapabilitiesReport, DestinationsWithoutConnectionsLeadStraightOn) {
    // In Mix only B has sources. Second is there to show where a mixer's block ends.
    infotest::InstalledDevices devices(
        {}, {},
        {{"Mix", {{"A", 4, 1, {}}, {"B", 7, 2, {{"Mic", 1}, {"Line", 2}}}, {"C", 0, 0, {}}}},
         {"Second", {{"D", 4, 0, {}}}}});
    const Lines report = CapabilitiesReport();
    const Lines mixers(report.begin() + 7, report.end());
    // Destinations are indented by one space, and their sources by two with "i/p"; a blank line
    // follows only a mixer's last destination, never a single destination.
    EXPECT_EQ(mixers,
              (Lines{"*** 'Mixer' devices ***", "Mix  (3 'destinations')",
                     " A  *DST_SPEAKERS*:  (0 'connections')  1 Controls",
                     " B  *DST_WAVEIN*:  (2 'connections')  2 Controls", "  i/p Mic  [1 channels]",
                     "  i/p Line  [2 channels]", " C  :  (0 'connections')  0 Controls", "",
                     "Second  (1 'destinations')",
                     " D  *DST_SPEAKERS*:  (0 'connections')  0 Controls", ""}));
}

// A refused query leaves its record cleared: an empty name, not the previous device's.
TEST(CapabilitiesReport, FailedQueryShowsAnEmptyName) {
    // Only the second input's capabilities query fails, so the devices on either side show whether
    // its record was cleared.
    infotest::InstalledDevices devices(mmsystem::simulated::Config{
        .Inputs = {{.Name = "First"},
                   {.Name = "Second", .CapsResult = MMSYSERR_NOTENABLED},
                   {.Name = "Third"}}});
    const Lines report = CapabilitiesReport();
    // Without outputs the waveIn header is at index 5; no blank line separates inputs, so Second's
    // empty name shows as the empty entry.
    const Lines inputs(report.begin() + 5, report.begin() + 9);
    EXPECT_EQ(inputs, (Lines{"*** waveIn devices ***", "First", "", "Third"}));
}

TEST(CapabilitiesReport, MatchesGoldenText) {
    // One mixer has no destinations at all, so the fixture also covers a mixer with an empty
    // block.
    infotest::InstalledDevices devices(
        {"Microphone (HD Audio)", "Monitor of Speakers"},
        {{"Speakers (HD Audio)", LR | SA, 0x8000ffff}, {"HDMI Output", 0, 0}},
        {{"HD Audio Mixer",
          {{"Speakers", 4, 2, {{"Wave", 2}, {"Line In", 2}}},
           {"Recording Control", 7, 1, {{"Microphone", 1}}},
           {"Headphones", 5, 0, {}}}},
         {"USB Mixer", {}}});
    const Lines expected = infotest::FixtureLines("capabilities-report.txt");
    const Lines report = CapabilitiesReport();
    // The sizes are checked first so the loop cannot read past either vector; line numbers in the
    // messages count from 1, like the fixture's.
    ASSERT_EQ(report.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(report[i], expected[i]) << "line " << i + 1;
}

} // namespace
