// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/alsa/AlsaModel.h"

#include <gtest/gtest.h>

using namespace mmsystem;
using namespace mmsystem::alsa;

namespace {

AlsaElement Playback(const char* name, DWORD channels, bool volume, bool sw) {
    AlsaElement e;
    e.Name = name;
    e.PlaybackChannels = channels;
    e.PlaybackVolume = volume;
    e.PlaybackSwitch = sw;
    return e;
}

AlsaElement Capture(const char* name, DWORD channels, bool volume, bool sw) {
    AlsaElement e;
    e.Name = name;
    e.CaptureChannels = channels;
    e.CaptureVolume = volume;
    e.CaptureSwitch = sw;
    return e;
}

TEST(AlsaModel, ElementsBecomeLinesOfTheirSide) {
    AlsaElement both = Capture("Mic", 1, true, true);
    // Mic also gets two playback channels while keeping one capture channel, so its Channels
    // differ by side: 2 under Playback, 1 under Capture.
    both.PlaybackChannels = 2; // a loopback element: a line on both sides
    both.PlaybackVolume = true;
    // The control count of each destination comes from the element named like it: Master has
    // volume and switch, so 2, while Capture has no switch, so 1. Sources follow element order
    // within each side.
    const MixerDevice m = BuildAlsaMixer("HDA Intel", {Playback("Master", 2, true, true), both,
                                                       Capture("Capture", 2, true, false),
                                                       Playback("Beep", 1, false, true)});
    EXPECT_EQ(m.Name, "HDA Intel");
    ASSERT_EQ(m.Destinations.size(), 2u);

    const MixerDestination& out = m.Destinations[0];
    EXPECT_EQ(out.Name, "Playback");
    EXPECT_EQ(out.ComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    EXPECT_EQ(out.Controls, 2u); // Master: volume and switch
    // Three playback sources in element order: Master, Mic, Beep. The capture-only element is left
    // out, and Beep still counts as a source with only a switch and no volume.
    ASSERT_EQ(out.Sources.size(), 3u);
    EXPECT_EQ(out.Sources[1].Name, "Mic");
    EXPECT_EQ(out.Sources[1].Channels, 2u);
    EXPECT_EQ(out.Sources[2].Name, "Beep");

    const MixerDestination& in = m.Destinations[1];
    EXPECT_EQ(in.Name, "Capture");
    EXPECT_EQ(in.ComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(in.Controls, 1u); // Capture: volume only
    ASSERT_EQ(in.Sources.size(), 2u);
    EXPECT_EQ(in.Sources[0].Name, "Mic");
    EXPECT_EQ(in.Sources[0].Channels, 1u);
}

// Each case lists the destination types expected in order. An empty element list gives no
// destinations, and a side with no elements gives none for that side.
TEST(AlsaModel, SidesWithoutElementsAreLeftOut) {
    const struct {
        std::vector<AlsaElement> elements;
        std::vector<DWORD> types;
    } cases[] = {
        {{}, {}},
        {{Capture("Mic", 1, true, false)}, {MIXERLINE_COMPONENTTYPE_DST_WAVEIN}},
        {{Playback("PCM", 2, true, false)}, {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS}},
    };
    for (const auto& c : cases) {
        // None of these cards has a Master or Capture element, so any destination that is built
        // must report zero controls.
        const MixerDevice m = BuildAlsaMixer("Card", c.elements);
        std::vector<DWORD> types;
        for (const auto& d : m.Destinations) {
            types.push_back(d.ComponentType);
            EXPECT_EQ(d.Controls, 0u) << "no master element";
        }
        EXPECT_EQ(types, c.types);
    }
}

} // namespace
