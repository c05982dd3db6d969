// SPDX-License-Identifier: GPL-3.0-or-later
// The wave services front's queries over the simulated driver: device names as the records
// take them, error texts, identifiers of the last count, and the output and mixer queries.
#include "FrontFixture.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace fronttest;

// A name as a driver gives it, and as the capability records must show it.
struct NameCase {
    std::string raw;
    std::string shown;
};

// An input, an output and a mixer (with one destination line and one source line) per case,
// each named the case's raw name.
Config NamedDevices(const std::vector<NameCase>& cases) {
    Config config;
    for (const NameCase& c : cases) {
        config.Inputs.push_back({.Name = c.raw});
        config.Outputs.push_back({.Name = c.raw});
        config.Mixers.push_back(
            {.Name = c.raw, .Destinations = {{.Name = c.raw, .Sources = {{.Name = c.raw}}}}});
    }
    return config;
}

// The input, output and mixer capabilities show each case as it should be, ended within the
// field.
void ExpectCapabilityNames(const std::vector<NameCase>& cases) {
    ASSERT_EQ(waveInGetNumDevs(), cases.size());
    ASSERT_EQ(waveOutGetNumDevs(), cases.size());
    ASSERT_EQ(mixerGetNumDevs(), cases.size());
    for (UINT k = 0; k < cases.size(); ++k) {
        WAVEINCAPSA in;
        WAVEOUTCAPSA out;
        MIXERCAPSA mix;
        std::memset(&in, 0x7F, sizeof in);
        ASSERT_EQ(waveInGetDevCapsA(k, &in, sizeof in), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutGetDevCapsA(k, &out, sizeof out), MMSYSERR_NOERROR);
        ASSERT_EQ(mixerGetDevCapsA(k, &mix, sizeof mix), MMSYSERR_NOERROR);
        EXPECT_EQ(std::string(in.szPname), cases[k].shown) << k;
        EXPECT_EQ(std::string(out.szPname), cases[k].shown) << k;
        EXPECT_EQ(std::string(mix.szPname), cases[k].shown) << k;
        EXPECT_EQ(in.szPname[31], '\0');
    }
}

TEST_F(FrontTest, NamesAreCutOnCharacterBoundaries) {
    const std::string ascii40(40, 'x');
    const std::string e = "\xC3\xA9";             // é, two bytes
    const std::string smile = "\xF0\x9F\x98\x80"; // four bytes
    const std::string bad = "\xEF\xBF\xBD";       // U+FFFD
    std::string smiles;
    for (int i = 0; i < 8; ++i)
        smiles += smile;
    const std::vector<NameCase> cases = {
        {"Built-in Audio", "Built-in Audio"},
        {"", ""},
        {ascii40, ascii40.substr(0, 31)},
        {std::string(30, 'a') + e, std::string(30, 'a')},
        {std::string(29, 'a') + e, std::string(29, 'a') + e},
        {smiles, smiles.substr(0, 28)},
        {"Mic\x01\x7F", "Mic" + bad + bad},
        {"\xFF\xFE", bad + bad},
        {"ab\xE2\x82", "ab" + bad + bad},
        {"\xC0\xAF", bad + bad},
        {"\xED\xA0\x80", bad + bad + bad},
        {"Caf" + e + " \xE2\x82\xAC", "Caf" + e + " \xE2\x82\xAC"},
    };
    Install(NamedDevices(cases));
    ExpectCapabilityNames(cases);
}

TEST_F(FrontTest, EveryCodeHasItsOwnText) {
    const MMRESULT codes[] = {
        MMSYSERR_NOERROR,      MMSYSERR_ERROR,       MMSYSERR_BADDEVICEID, MMSYSERR_NOTENABLED,
        MMSYSERR_ALLOCATED,    MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER,    MMSYSERR_NOMEM,
        MMSYSERR_NOTSUPPORTED, MMSYSERR_BADERRNUM,   MMSYSERR_INVALFLAG,   MMSYSERR_INVALPARAM,
        MMSYSERR_HANDLEBUSY,   MMSYSERR_NODRIVERCB,  WAVERR_BADFORMAT,     WAVERR_STILLPLAYING,
        WAVERR_UNPREPARED,     WAVERR_SYNC,          MIXERR_INVALLINE};
    std::set<std::string> texts;
    for (MMRESULT code : codes) {
        char text[MAXERRORLENGTH];
        ASSERT_EQ(waveInGetErrorTextA(code, text, sizeof text), MMSYSERR_NOERROR) << code;
        EXPECT_GT(std::strlen(text), 10u) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(codes));

    char text[MAXERRORLENGTH] = "unchanged";
    EXPECT_EQ(waveInGetErrorTextA(13, text, sizeof text), MMSYSERR_BADERRNUM);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(waveInGetErrorTextA(MMSYSERR_NOMEM, nullptr, 256), MMSYSERR_INVALPARAM);
    // A short buffer gets the start of the text, terminated.
    char full[MAXERRORLENGTH], shortText[8];
    waveInGetErrorTextA(MMSYSERR_NOMEM, full, sizeof full);
    ASSERT_EQ(waveInGetErrorTextA(MMSYSERR_NOMEM, shortText, sizeof shortText), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(shortText), std::string(full).substr(0, 7));
}

// One character in UTF-8.
std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// Characters that would change how a name reads without showing themselves (a right-to-left
// override turns "exe.3pm" into "mp3.exe") are replaced as controls are, in every name field.
TEST_F(FrontTest, InvisibleAndDirectionCharactersInNamesAreReplaced) {
    const std::string bad = Utf8(0xFFFD);
    const std::vector<NameCase> cases = {
        {"RTL override " + Utf8(0x202E) + "exe.3pm", "RTL override " + bad + "exe.3pm"},
        // The embeddings and overrides, the isolates, the marks.
        {Utf8(0x202A) + "a" + Utf8(0x202B) + "b" + Utf8(0x202C) + "c" + Utf8(0x202D),
         bad + "a" + bad + "b" + bad + "c" + bad},
        {Utf8(0x2066) + "a" + Utf8(0x2067) + "b" + Utf8(0x2068) + "c" + Utf8(0x2069),
         bad + "a" + bad + "b" + bad + "c" + bad},
        {Utf8(0x200E) + "L" + Utf8(0x200F) + "R" + Utf8(0x061C), bad + "L" + bad + "R" + bad},
        // Other invisible format characters: zero widths, joiners, byte order mark, soft
        // hyphen, a tag.
        {"Mi" + Utf8(0x200B) + "c" + Utf8(0x200D), "Mi" + bad + "c" + bad},
        {Utf8(0x2060) + "A" + Utf8(0x2064) + Utf8(0xFEFF), bad + "A" + bad + bad},
        {"soft" + Utf8(0x00AD) + "hy" + Utf8(0xE0001), "soft" + bad + "hy" + bad},
        // Controls beyond ASCII, and the separators that break a line.
        {"C1" + Utf8(0x0085) + "x" + Utf8(0x009F), "C1" + bad + "x" + bad},
        {"line" + Utf8(0x2028) + "par" + Utf8(0x2029), "line" + bad + "par" + bad},
        // Their neighbours are shown, as are right-to-left letters themselves.
        {Utf8(0x2010) + Utf8(0x202F) + Utf8(0x205F) + Utf8(0x00A0) + Utf8(0x00AE),
         Utf8(0x2010) + Utf8(0x202F) + Utf8(0x205F) + Utf8(0x00A0) + Utf8(0x00AE)},
        {Utf8(0x05E9) + Utf8(0x05DC) + Utf8(0x05D5) + Utf8(0x05DD),
         Utf8(0x05E9) + Utf8(0x05DC) + Utf8(0x05D5) + Utf8(0x05DD)},
    };
    Install(NamedDevices(cases));
    ExpectCapabilityNames(cases);
    // And the mixer's line records.
    for (UINT k = 0; k < cases.size(); ++k) {
        for (const DWORD query : {MIXER_GETLINEINFOF_DESTINATION, MIXER_GETLINEINFOF_SOURCE}) {
            MIXERLINEA line{};
            line.cbStruct = sizeof line;
            ASSERT_EQ(mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(std::uintptr_t(k)), &line,
                                        MIXER_OBJECTF_MIXER | query),
                      MMSYSERR_NOERROR);
            EXPECT_EQ(std::string(line.szName), cases[k].shown) << k;
            EXPECT_EQ(std::string(line.Target.szPname), cases[k].shown) << k;
        }
    }
}

TEST_F(FrontTest, IdentifiersReferToTheLastCount) {
    SimulatedDriver& sim = Install({.Inputs = {{.Name = "One"}, {.Name = "Two"}}});
    ASSERT_EQ(waveInGetNumDevs(), 2u);
    sim.SetInputs({{.Name = "New"}, {.Name = "Other"}, {.Name = "Third"}});
    WAVEINCAPSA caps;
    ASSERT_EQ(waveInGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Two");
    EXPECT_EQ(waveInGetDevCapsA(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(waveInGetNumDevs(), 3u);
    ASSERT_EQ(waveInGetDevCapsA(2, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Third");
    EXPECT_EQ(waveInGetDevCapsA(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);

    sim.SetInputs({{.Name = "Busy", .CapsResult = MMSYSERR_NOTENABLED}});
    ASSERT_EQ(waveInGetNumDevs(), 1u);
    EXPECT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOTENABLED);
}

// The whole record of an input, full name and all, from the same count as its capabilities.
TEST_F(FrontTest, InputDeviceRecordsComeFromTheLastCount) {
    const std::string longName(40, 'n');
    SimulatedDriver& sim = Install({.Inputs = {{.Name = "Mic", .ServerName = "alsa_input.mic"},
                                               {.Name = longName,
                                                .ServerName = "out.monitor",
                                                .Channels = 2,
                                                .Rate = 48000,
                                                .Monitor = true}},
                                    .DefaultInput = 1});
    ASSERT_EQ(waveInGetNumDevs(), 2u);
    sim.SetInputs({{.Name = "Later"}});
    mmsystem::InputDevice device;
    ASSERT_EQ(mmsystem::GetInputDevice(1, device), MMSYSERR_NOERROR);
    EXPECT_EQ(device.Name, longName); // not cut, unlike szPname
    EXPECT_EQ(device.ServerName, "out.monitor");
    EXPECT_EQ(device.Channels, 2u);
    EXPECT_EQ(device.Rate, 48000u);
    EXPECT_TRUE(device.Default);
    EXPECT_TRUE(device.Monitor);
    ASSERT_EQ(mmsystem::GetInputDevice(0, device), MMSYSERR_NOERROR);
    EXPECT_EQ(device.ServerName, "alsa_input.mic");
    EXPECT_FALSE(device.Default);
    EXPECT_FALSE(device.Monitor);
    EXPECT_EQ(mmsystem::GetInputDevice(2, device), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(device.ServerName, "alsa_input.mic"); // left as it was
    // WAVE_MAPPER names the default input.
    ASSERT_EQ(mmsystem::GetInputDevice(WAVE_MAPPER, device), MMSYSERR_NOERROR);
    EXPECT_EQ(device.ServerName, "out.monitor");

    ASSERT_EQ(waveInGetNumDevs(), 1u);
    ASSERT_EQ(mmsystem::GetInputDevice(0, device), MMSYSERR_NOERROR);
    EXPECT_EQ(device.ServerName, "Later"); // a server name of its own is optional
    EXPECT_EQ(mmsystem::GetInputDevice(1, device), MMSYSERR_BADDEVICEID);
    // The default (the first input) is there no more.
    EXPECT_EQ(mmsystem::GetInputDevice(WAVE_MAPPER, device), MMSYSERR_BADDEVICEID);
}

TEST_F(FrontTest, OutputAndMixerQueriesReadTheDriversLists) {
    using mmsystem::MixerDestination;
    Config config;
    config.Inputs = {{.Name = "Mic", .Mixer = 1},
                     {.Name = "USB", .MixerResult = MMSYSERR_NODRIVER},
                     {.Name = "Odd", .MixerResult = MMSYSERR_ERROR}};
    config.Outputs = {
        {.Name = "Speakers", .Support = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME, .Volume = 0xFFFF1234},
        {.Name = "HDMI", .Support = WAVECAPS_SAMPLEACCURATE}};
    config.Mixers = {
        {.Name = "Card 0"},
        {.Name = "Card 1",
         .Destinations = {MixerDestination{.Name = "Master volume control",
                                           .ComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                                           .Controls = 2,
                                           .Sources = {{"Line", 2}, {"Microphone", 1}}},
                          MixerDestination{.Name = "Capture",
                                           .ComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN}}}};
    Install(config);
    ASSERT_EQ(waveInGetNumDevs(), 3u);
    ASSERT_EQ(waveOutGetNumDevs(), 2u);
    ASSERT_EQ(mixerGetNumDevs(), 2u);

    WAVEOUTCAPSA out;
    ASSERT_EQ(waveOutGetDevCapsA(0, &out, sizeof out), MMSYSERR_NOERROR);
    EXPECT_EQ(out.dwSupport, WAVECAPS_VOLUME | WAVECAPS_LRVOLUME);
    EXPECT_EQ(waveOutGetDevCapsA(2, &out, sizeof out), MMSYSERR_BADDEVICEID);
    DWORD volume = 0;
    EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(std::uintptr_t(0)), &volume),
              MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFF1234u);
    EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(std::uintptr_t(1)), &volume),
              MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(std::uintptr_t(2)), &volume),
              MMSYSERR_BADDEVICEID);

    MIXERCAPSA mix;
    ASSERT_EQ(mixerGetDevCapsA(1, &mix, sizeof mix), MMSYSERR_NOERROR);
    EXPECT_EQ(mix.cDestinations, 2u);
    const auto card1 = reinterpret_cast<HMIXEROBJ>(std::uintptr_t(1));
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    ASSERT_EQ(mixerGetLineInfoA(card1, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_STREQ(line.szName, "Master volume control");
    EXPECT_STREQ(line.szShortName, "Master volume c");
    EXPECT_EQ(line.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    EXPECT_EQ(line.cConnections, 2u);
    EXPECT_EQ(line.cControls, 2u);
    line.dwSource = 1;
    ASSERT_EQ(mixerGetLineInfoA(card1, &line, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_STREQ(line.szName, "Microphone");
    EXPECT_EQ(line.cChannels, 1u);
    EXPECT_EQ(line.dwDestination, 0u);
    line.dwDestination = 1;
    ASSERT_EQ(mixerGetLineInfoA(card1, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(line.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(line.cConnections, 0u);
    EXPECT_EQ(mixerGetLineInfoA(card1, &line, MIXER_GETLINEINFOF_SOURCE), MIXERR_INVALLINE);
    line.dwDestination = 2;
    EXPECT_EQ(mixerGetLineInfoA(card1, &line, MIXER_GETLINEINFOF_DESTINATION), MIXERR_INVALLINE);
    line.cbStruct = 100;
    EXPECT_EQ(mixerGetLineInfoA(card1, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALPARAM);

    // mixerGetID: the identifier written only on success; -1 however it was widened.
    struct Case {
        std::uintptr_t input;
        MMRESULT expected;
        UINT id;
    };
    const Case cases[] = {
        {0, MMSYSERR_NOERROR, 1},
        {1, MMSYSERR_NODRIVER, 77},
        {2, MMSYSERR_ERROR, 77},
        {3, MMSYSERR_BADDEVICEID, 77},
        {std::uintptr_t(-1), MMSYSERR_NOERROR, 1},
        {std::uintptr_t(UINT(-1)), MMSYSERR_NOERROR, 1},
    };
    for (const Case& c : cases) {
        UINT id = 77;
        EXPECT_EQ(mixerGetID(reinterpret_cast<HMIXEROBJ>(c.input), &id, MIXER_OBJECTF_WAVEIN),
                  c.expected)
            << c.input;
        EXPECT_EQ(id, c.id) << c.input;
    }
}

// The fallback mixer's card comes from the driver's mixers as they are now: the identifier it
// is asked about was just answered from the driver's cards, not from an older count.
TEST_F(FrontTest, AlsaCardOfAMixerReadsTheMixersAgain) {
    SimulatedDriver& sim = Install({.Mixers = {{.Name = "Card 4", .AlsaCard = 4}}});
    ASSERT_EQ(mixerGetNumDevs(), 1u);
    EXPECT_EQ(mmsystem::AlsaCardOfMixer(0), 4);
    EXPECT_EQ(mmsystem::AlsaCardOfMixer(1), -1);
    sim.SetMixers({{.Name = "Card 1", .AlsaCard = 1}, {.Name = "Sound server volume control"}});
    EXPECT_EQ(mmsystem::AlsaCardOfMixer(0), 1);
    EXPECT_EQ(mmsystem::AlsaCardOfMixer(1), -1);
    EXPECT_EQ(mmsystem::AlsaCardOfMixer(UINT(-1)), -1);
}

} // namespace
