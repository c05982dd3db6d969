// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/InfoTexts.h"

#include "TestFiles.h"

namespace {

// Checks each info box's caption against its expected string, and its text line by line against a
// fixture file. Each case pairs the text and caption from InfoTexts.h with the caption it should
// have and the fixture's name.
struct TextCase {
    const char* Name;
    const char* Text;
    const char* Caption;
    const char* ExpectedCaption;
    const char* Fixture;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.Name; }
};

class InfoTexts : public ::testing::TestWithParam<TextCase> {};

// A carriage return or a lost blank shows up as a differing line.
TEST_P(InfoTexts, MatchFixtureLineByLine) {
    const TextCase& c = GetParam();
    EXPECT_STREQ(c.Caption, c.ExpectedCaption);
    const auto expected = infotest::FixtureLines(c.Fixture);
    // SplitLines keeps any '\r' and makes a trailing newline into an extra empty line, while
    // FixtureLines drops only the file's final newline, so either difference fails a check.
    const auto actual = infotest::SplitLines(c.Text);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, InfoTexts,
    ::testing::Values(TextCase{"About", AboutText, AboutCaption, "About Quorvane", "about.txt"},
                      TextCase{"ReleaseNotes", ReleaseNotesText, ReleaseNotesCaption,
                               "Release Notes - Quorvane", "release-notes.txt"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
