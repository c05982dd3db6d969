// SPDX-License-Identifier: GPL-3.0-or-later
// Names in the command line's output: JSON stays valid whatever bytes a file or device name
// holds, and the tab-separated list and the summary show a name as the window's device list
// does, so that no control or direction character reaches the terminal.
#include "cli/OutputText.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "tests/cli/InProcess.h"
#include "tests/cli/SoundFiles.h"
#include "tests/support/CommaLocale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>

#include <string>

namespace {

namespace sim = mmsystem::simulated;

const std::string Bad = "\xEF\xBF\xBD"; // U+FFFD
const std::string Esc = "\x1B", Rlo = "\xE2\x80\xAE", NotUtf8 = "\xFF", CutShort = "\xE2\x80";

// True when text is valid UTF-8 and holds no C0 control but the line ends given, no ESC, no
// DEL and no bidirectional override or isolate: what a terminal shows as it is.
bool Harmless(const std::string& text, const std::string& allowed = "\n") {
    if (QString::fromUtf8(text).toUtf8().toStdString() != text)
        return false;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && allowed.find(c) == std::string::npos) ||
            c == 0x7F)
            return false;
    for (const char* bidi :
         {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",
          "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xE2\x80\x8F"})
        if (text.find(bidi) != std::string::npos)
            return false;
    return true;
}

QJsonObject ParseObject(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << " at " << error.offset << " in " << text;
    return document.object();
}

TEST(Text, JsonStringsAndTabFieldsOfAnyBytes) {
    const struct {
        std::string name, json, field;
    } cases[] = {
        {"Mikrofon Ä", "\"Mikrofon Ä\"", "Mikrofon Ä"},
        {"say \"hi\" \\o/", R"("say \"hi\" \\o/")", "say \"hi\" \\o/"},
        {"a\tb\nc\rd", R"("a\u0009b\u000ac\u000dd")", "a b c d"},
        {Esc + "[31mred", R"("\u001b[31mred")", Bad + "[31mred"},
        {"\x01start", R"("\u0001start")", Bad + "start"},
        {"DEL\x7F", R"("DEL\u007f")", "DEL" + Bad},
        {"exe." + Rlo + "3pm", R"("exe.\u202e3pm")", "exe." + Bad + "3pm"},
        {"\xE2\x81\xA6iso\xE2\x81\xA9", R"("\u2066iso\u2069")", Bad + "iso" + Bad},
        {"line\xE2\x80\xA8", R"("line\u2028")", "line" + Bad},
        // A tag character beyond the first plane: a surrogate pair in JSON.
        {"tag\xF3\xA0\x80\x81", R"("tag\udb40\udc01")", "tag" + Bad},
        // Bytes that are not UTF-8: replaced, one U+FFFD for each.
        {"caf" + NotUtf8 + "!", "\"caf" + Bad + "!\"", "caf" + Bad + "!"},
        {"cut" + CutShort, "\"cut" + Bad + Bad + "\"", "cut" + Bad + Bad},
        {"\xC0\xAF overlong", "\"" + Bad + Bad + " overlong\"", Bad + Bad + " overlong"},
        {"\xED\xA0\x80 surrogate", "\"" + Bad + Bad + Bad + " surrogate\"",
         Bad + Bad + Bad + " surrogate"},
        // Letters of other scripts and what looks like U+FFFD are shown.
        {"\xD7\xA9\xD7\x9C" + Bad + "\xF0\x9F\x8E\xB5",
         "\"\xD7\xA9\xD7\x9C" + Bad + "\xF0\x9F\x8E\xB5\"",
         "\xD7\xA9\xD7\x9C" + Bad + "\xF0\x9F\x8E\xB5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string json = cli::JsonString(c.name);
        EXPECT_EQ(json, c.json);
        EXPECT_TRUE(Harmless(json));
        const QJsonArray parsed =
            QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]")).array();
        ASSERT_EQ(parsed.size(), 1) << "valid JSON";
        EXPECT_EQ(cli::TabField(c.name), c.field);
        EXPECT_TRUE(Harmless(cli::TabField(c.name), ""));
    }
}

// The list shows a name as the window's list does; its JSON keeps every character it can.
TEST(Text, SourceListShowsNamesAsTheWindowDoes) {
    const std::string names[] = {Esc + "]0;pwned" + "\x07" + "Mic", "\x01Line " + Rlo + "ni",
                                 "Card " + NotUtf8 + CutShort};
    sim::Config config;
    for (const std::string& name : names)
        config.Inputs.push_back({.Name = name, .ServerName = "in." + name});
    sim::SimulatedDriver::Install(config);
    const clitest::Printed list = clitest::RunCli({"--list-sources"});
    const clitest::Printed json = clitest::RunCli({"--list-sources", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Harmless(list.out, "\t\n")) << list.out;
    const QJsonArray parsed = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
    ASSERT_EQ(parsed.size(), 3) << json.out;
    EXPECT_TRUE(Harmless(json.out)) << json.out;
    std::size_t line = list.out.find('\n') + 1;
    for (UINT id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        WAVEINCAPSA caps{};
        ASSERT_EQ(waveInGetDevCapsA(id, &caps, sizeof caps), MMSYSERR_NOERROR);
        const std::string row = list.out.substr(line, list.out.find('\n', line) - line);
        line += row.size() + 1;
        EXPECT_TRUE(row.starts_with(std::to_string(id) + "\t" + caps.szPname + "\tin.")) << row;
        const QString description = parsed[int(id)].toObject()["description"].toString();
        EXPECT_EQ(description, QString::fromUtf8(names[id]));
    }
    mmsystem::InstallDriver(nullptr);
}

TEST(Text, SummaryOfAFileWithAnyNameIsValidAndHarmless) {
    clitest::Scratch scratch;
    const std::string name = "tone " + Esc + "[2J" + Rlo + "vaw." + NotUtf8 + ".wav";
    const std::string file = scratch.Path(name);
    ASSERT_TRUE(clitest::WriteSound(file, 44100, 1, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    clitest::Sine(1000, -6, 44100)));
    const clitest::Printed json = clitest::RunCli({"measure", "--input", file, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(Harmless(json.out)) << json.out;
    EXPECT_EQ(ParseObject(json.out)["source"].toString(),
              QString::fromUtf8(scratch.Path("tone " + Esc + "[2J" + Rlo + "vaw." + Bad + ".wav")));

    const clitest::Printed text = clitest::RunCli({"measure", "--input", file});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Harmless(text.out)) << text.out;
    EXPECT_NE(
        text.out.find(
            "source: " + scratch.Path("tone " + Bad + "[2J" + Bad + "vaw." + Bad + ".wav") + "\n"),
        std::string::npos)
        << text.out;
}

TEST(Text, SummaryOfASourceWithAnyNameIsValidAndHarmless) {
    const std::string name = "Mic" + Esc + "[8m" + Rlo;
    for (const bool asJson : {false, true}) {
        sim::SimulatedDriver::Install({.Inputs = {{.Name = name,
                                                   .ServerName = "mic\x01" + NotUtf8,
                                                   .Source = sim::Sine(440, 8000)}},
                                       .Pacing = sim::Pace::RealTime,
                                       .Speed = 20});
        std::vector<std::string> args = {"measure", "--source", "0", "--seconds", "0.2"};
        if (asJson)
            args.push_back("--json");
        const clitest::Printed printed = clitest::RunCli(args);
        mmsystem::InstallDriver(nullptr);
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_TRUE(Harmless(printed.out)) << printed.out;
        if (!asJson) {
            EXPECT_NE(
                printed.out.find("source: Mic" + Bad + "[8m" + Bad + " (mic" + Bad + Bad + ")\n"),
                std::string::npos)
                << printed.out;
            continue;
        }
        const QJsonObject summary = ParseObject(printed.out);
        EXPECT_EQ(summary["server_name"].toString(), QString::fromUtf8("mic\x01" + Bad));
    }
}

// What a desktop in Germany sets (as the toolkit's application object does for the picture)
// changes no byte of the summary, the JSON or the table: numbers keep their point, and counts
// past a thousand have no separator.
TEST(Text, NumbersAreTheSameInEveryLocale) {
    clitest::Scratch scratch;
    const std::string file = scratch.Path("long.wav");
    // 50 s: more than a thousand blocks.
    ASSERT_TRUE(clitest::WriteSound(file, 44100, 1, 50 * 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    clitest::Sine(1234.5, -12.5, 44100)));
    // The table on standard output, the summary on standard error; the picture made first.
    const std::vector<std::string> args = {"measure", "--input", file,    "--json",
                                           "--csv",   "-",       "--png", scratch.Path("t.png")};
    const clitest::Printed plain = clitest::RunCli(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Its own numbers: a point, and the count whole.
    EXPECT_NE(plain.err.find("\"seconds\": 50.000, \"blocks\": 1075,"), std::string::npos)
        << plain.err;
    EXPECT_EQ(ParseObject(plain.err)["peak_frequency_hz"].toDouble(), 1234.5);
    EXPECT_NE(plain.out.find("\n1001.294,"), std::string::npos);

    testsupport::CommaLocale german;
    ASSERT_TRUE(german.Active()) << "the comma_locale fixture made no de_DE.UTF-8";
    const clitest::Printed commas = clitest::RunCli(args);
    EXPECT_EQ(commas.status, 0) << commas.err;
    EXPECT_EQ(commas.out, plain.out);
    EXPECT_EQ(commas.err, plain.err);
    const std::vector<std::string> text = {"measure", "--input", file, "--seconds", "2.5"};
    const clitest::Printed summary = clitest::RunCli(text);
    EXPECT_NE(summary.out.find("seconds: 2.500\n"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find("peak frequency: 1234.50 Hz\n"), std::string::npos) << summary.out;
}

} // namespace
