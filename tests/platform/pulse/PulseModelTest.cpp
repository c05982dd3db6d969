// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/pulse/PulseModel.h"
#include "platform/mmsystem/pulse/PulseConnection.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mmsystem;
using namespace mmsystem::pulse;

namespace {

// The cases pin volume * 0xFFFF / VolumeNorm with truncation, capped at 0xFFFF from VolumeNorm up.
// For example, VolumeNorm - 1 gives 0xFFFE because the product falls just short of the next step,
// and the largest volume the server allows must still land on the cap.
TEST(PulseModel, ScalesVolumeOntoSixteenBitsAndClamps) {
    const struct {
        std::uint32_t volume;
        DWORD expected;
    } cases[] = {
        {0, 0},
        {1, 0},                   // truncates
        {VolumeNorm / 2, 0x7FFF}, // 0x8000 * 0xFFFF / 0x10000
        {VolumeNorm - 1, 0xFFFE},
        {VolumeNorm, 0xFFFF},
        {VolumeNorm * 3 / 2, 0xFFFF}, // amplified beyond 100 %
        {0x7FFFFFFF, 0xFFFF},         // PA_VOLUME_MAX
    };
    // Streaming the input volume names the failing case in the message.
    for (const auto& c : cases)
        EXPECT_EQ(ScaleVolume(c.volume), c.expected) << c.volume;
}

// Per the cases, every sink reports WAVECAPS_VOLUME, WAVECAPS_LRVOLUME only from two channels up,
// and WAVECAPS_SAMPLEACCURATE only when Latency is set. Volume packs left into the low word and
// right into the high word. A mono sink reads only the left volume, so in the first case the right
// one never shows, and with six channels 2 * VolumeNorm clamps to 0xFFFF, giving 0xFFFF7FFF.
TEST(PulseModel, WaveOutDeviceFromSink) {
    const struct {
        DWORD channels;
        bool latency;
        std::uint32_t left, right;
        DWORD support, volume;
    } cases[] = {
        {1, false, VolumeNorm, VolumeNorm, WAVECAPS_VOLUME, 0x0000FFFF},
        {1, true, VolumeNorm / 2, 0, WAVECAPS_VOLUME | WAVECAPS_SAMPLEACCURATE, 0x00007FFF},
        {2, false, VolumeNorm, 0, WAVECAPS_VOLUME | WAVECAPS_LRVOLUME, 0x0000FFFF},
        {2, true, 0, VolumeNorm, WAVECAPS_VOLUME | WAVECAPS_LRVOLUME | WAVECAPS_SAMPLEACCURATE,
         0xFFFF0000},
        {6, false, VolumeNorm / 2, VolumeNorm * 2, WAVECAPS_VOLUME | WAVECAPS_LRVOLUME, 0xFFFF7FFF},
    };
    for (const auto& c : cases) {
        // A fresh node per case keeps one case's fields from leaking into the next.
        PulseNode sink;
        sink.Description = "Speakers";
        sink.Channels = c.channels;
        sink.Latency = c.latency;
        sink.LeftVolume = c.left;
        sink.RightVolume = c.right;
        const WaveOutDevice d = MakeWaveOutDevice(sink);
        EXPECT_EQ(d.Name, "Speakers");
        EXPECT_EQ(d.Support, c.support) << c.channels << " channels";
        EXPECT_EQ(d.Volume, c.volume) << c.channels << " channels";
    }
}

// Expected: Name comes from Description, ServerName from the node's Name, and Default is set when
// that name equals the default passed in.
TEST(PulseModel, InputDeviceFromSource) {
    PulseNode source;
    source.Name = "alsa_output.pci.monitor";
    source.Description = "Monitor of Speakers";
    source.Channels = 2;
    source.Rate = 48000;
    source.Monitor = true;
    const InputDevice d = MakeInputDevice(source, "alsa_output.pci.monitor");
    EXPECT_EQ(d.Name, "Monitor of Speakers");
    EXPECT_EQ(d.ServerName, "alsa_output.pci.monitor");
    EXPECT_EQ(d.Channels, 2u);
    EXPECT_EQ(d.Rate, 48000u);
    EXPECT_TRUE(d.Default);
    EXPECT_TRUE(d.Monitor);

    // Without a description it is listed by its name; an unknown default marks nothing, even a
    // source without a name.
    source.Description.clear();
    EXPECT_EQ(MakeInputDevice(source, "other").Name, "alsa_output.pci.monitor");
    EXPECT_FALSE(MakeInputDevice(source, "other").Default);
    source.Name.clear();
    // A source with no name is not taken as the default even when the given default is empty too.
    EXPECT_FALSE(MakeInputDevice(source, "").Default);
}

// Sets only index, description, card, channels, ports and monitor flag; every other field keeps
// PulseNode's defaults, so lines are told apart by description.
PulseNode Node(std::uint32_t index, const char* description, std::uint32_t card, DWORD channels,
               std::vector<std::string> ports = {}, bool monitor = false) {
    PulseNode n;
    n.Index = index;
    n.Description = description;
    n.Card = card;
    n.Channels = channels;
    n.Ports = std::move(ports);
    n.Monitor = monitor;
    return n;
}

TEST(PulseModel, CardsBecomeMixersWithTheirDevicesAsDestinations) {
    // Listed out of index order, as a server may hand them over after a hot-plug.
    const std::vector<PulseCard> cards = {
        {7, "USB Headset", {{"Headset Microphone", false}, {"Headphones", true}}},
        {2, "Built-in Audio", {{"Speakers", true}, {"Microphone", false}}},
        {9, "HDMI (off)", {{"HDMI 1", true}}},
    };
    const std::vector<PulseNode> sinks = {
        Node(0, "Built-in Audio Analog Stereo", 2, 2, {"Speakers", "Headphones"}),
        Node(1, "Null Output", InvalidIndex, 2),
        Node(3, "USB Headset Mono", 7, 1),
    };
    const std::vector<PulseNode> sources = {
        Node(0, "Monitor of Built-in Audio", 2, 2, {}, true),
        Node(1, "Built-in Audio Analog Stereo", 2, 2, {"Microphone", "Line In"}),
        Node(4, "USB Headset Mono", 7, 1, {"Headset Microphone"}),
    };
    // Cards come back ordered by index (2, 7, 9), with the server's mixer appended last.
    const auto mixers = BuildMixers(cards, sinks, sources);
    // Three cards plus the server's mixer. Card 9 gets a mixer though no sink or source names it,
    // while the card-less "Null Output" sink adds no mixer.
    ASSERT_EQ(mixers.size(), 4u);

    EXPECT_EQ(mixers[0].Name, "Built-in Audio");
    ASSERT_EQ(mixers[0].Destinations.size(), 2u); // the monitor is no destination
    // Destinations follow the card's sinks and then its non-monitor sources, so a sink with ports
    // becomes a speakers destination with one source line per port.
    const MixerDestination& speakers = mixers[0].Destinations[0];
    EXPECT_EQ(speakers.Name, "Built-in Audio Analog Stereo");
    EXPECT_EQ(speakers.ComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    EXPECT_EQ(speakers.Controls, DestinationControls);
    ASSERT_EQ(speakers.Sources.size(), 2u);
    EXPECT_EQ(speakers.Sources[1].Name, "Headphones");
    // A port line takes its channel count from the sink it belongs to.
    EXPECT_EQ(speakers.Sources[1].Channels, 2u);
    const MixerDestination& capture = mixers[0].Destinations[1];
    EXPECT_EQ(capture.ComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    ASSERT_EQ(capture.Sources.size(), 2u);
    EXPECT_EQ(capture.Sources[0].Name, "Microphone");

    // A sink without ports is its own line.
    EXPECT_EQ(mixers[1].Name, "USB Headset");
    // Sink 3 and source 4 both name card 7, giving a playback and a capture destination.
    ASSERT_EQ(mixers[1].Destinations.size(), 2u);
    ASSERT_EQ(mixers[1].Destinations[0].Sources.size(), 1u);
    EXPECT_EQ(mixers[1].Destinations[0].Sources[0].Name, "USB Headset Mono");
    EXPECT_EQ(mixers[1].Destinations[0].Sources[0].Channels, 1u);

    // A card whose profile is off shows its ports by direction.
    EXPECT_EQ(mixers[2].Name, "HDMI (off)");
    ASSERT_EQ(mixers[2].Destinations.size(), 1u);
    // With no sink or source on the card, the port flagged true in the card's list ends up under a
    // speakers destination.
    EXPECT_EQ(mixers[2].Destinations[0].ComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    ASSERT_EQ(mixers[2].Destinations[0].Sources.size(), 1u);
    EXPECT_EQ(mixers[2].Destinations[0].Sources[0].Name, "HDMI 1");

    // Last, the server's own: every source a line, monitors and card-less ones included.
    EXPECT_EQ(mixers[3].Name, ServerMixerName);
    ASSERT_EQ(mixers[3].Destinations.size(), 1u);
    const MixerDestination& server = mixers[3].Destinations[0];
    EXPECT_EQ(server.Name, ServerMixerInputs);
    EXPECT_EQ(server.ComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(server.Controls, DestinationControls);
    // Sources are listed here in the order given, including the monitor; sinks, card-less or not,
    // never appear on the server's mixer.
    ASSERT_EQ(server.Sources.size(), 3u);
    EXPECT_EQ(server.Sources[0].Name, "Monitor of Built-in Audio");
    EXPECT_EQ(server.Sources[0].Channels, 2u);
    EXPECT_EQ(server.Sources[2].Name, "USB Headset Mono");
    EXPECT_EQ(server.Sources[2].Channels, 1u);
}

TEST(PulseModel, WithoutCardsTheServerMixerAloneListsTheSources) {
    PulseNode unnamed = Node(5, "", InvalidIndex, 2, {}, true);
    unnamed.Name = "null.monitor";
    const std::vector<PulseNode> sources = {Node(3, "Monitor of Null Output", InvalidIndex, 2),
                                            unnamed};
    // Sources without a card appear only on the server's mixer, and the card-less sink adds
    // nothing.
    const auto mixers = BuildMixers({}, {Node(1, "Null Output", InvalidIndex, 2)}, sources);
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_EQ(mixers[0].Name, ServerMixerName);
    ASSERT_EQ(mixers[0].Destinations.size(), 1u);
    ASSERT_EQ(mixers[0].Destinations[0].Sources.size(), 2u);
    EXPECT_EQ(mixers[0].Destinations[0].Sources[0].Name, "Monitor of Null Output");
    EXPECT_EQ(mixers[0].Destinations[0].Sources[1].Name, "null.monitor"); // no description

    // No sources either: the mixer is there, its input destination empty.
    const auto bare = BuildMixers({}, {}, {});
    // Even with nothing from the server, the server's mixer exists with its single input
    // destination, so callers can index Destinations[0].
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare[0].Destinations[0].Sources.empty());
}

TEST(PulseModel, MixerOfSourceIsItsCardsPositionElseTheServers) {
    // Listed out of order; sorted by index they are 2, 7, 12, which fixes the expected ids 0, 1,
    // 2.
    const std::vector<PulseCard> cards = {{7, "B", {}}, {2, "A", {}}, {12, "C", {}}};
    const struct {
        std::uint32_t card;
        UINT id;
    } cases[] = {
        {2, 0},
        {7, 1},
        {12, 2},
        {5, 3},            // a card not listed (gone since): the server's mixer
        {InvalidIndex, 3}, // no card: the server's mixer
    };
    // A card that is not listed gets cards.size(), the server mixer's position: 3 here, and 0 for
    // an empty list as checked below.
    for (const auto& c : cases)
        EXPECT_EQ(MixerOfSource(cards, c.card), c.id) << c.card;
    EXPECT_EQ(MixerOfSource({}, InvalidIndex), 0u);
}

// The "alsa.card" property of a card the server took from ALSA; anything else is no card.
TEST(PulseModel, AlsaCardPropertyIsACardNumberOrNone) {
    // In these cases only a plain run of decimal digits that fits an int yields a number. A null
    // pointer, empty text, a sign, a leading space, trailing characters and a value too large all
    // give -1.
    const std::pair<const char*, int> cases[] = {{nullptr, -1}, {"", -1},           {"0", 0},
                                                 {"12", 12},    {"-1", -1},         {"2x", -1},
                                                 {" 3", -1},    {"99999999999", -1}};
    for (const auto& [property, card] : cases)
        EXPECT_EQ(AlsaCardOf(property), card) << (property ? property : "(none)");
}

// Each card's mixer names the card's ALSA card; the server's own mixer names none.
TEST(PulseModel, MixersNameTheAlsaCardOfTheirCard) {
    // The card with index 3 comes first despite being listed second, and each mixer copies its
    // card's AlsaCard.
    const auto mixers = BuildMixers({{.Index = 9, .Description = "Network", .AlsaCard = -1},
                                     {.Index = 3, .Description = "Built-in", .AlsaCard = 1}},
                                    {}, {});
    ASSERT_EQ(mixers.size(), 3u);
    EXPECT_EQ(mixers[0].Name, "Built-in");
    EXPECT_EQ(mixers[0].AlsaCard, 1);
    EXPECT_EQ(mixers[1].AlsaCard, -1);
    EXPECT_EQ(mixers[2].Name, ServerMixerName);
    EXPECT_EQ(mixers[2].AlsaCard, -1);
}

// Each frame's sum is divided by the channel count and rounded to nearest, halves away from zero.
// Traces: {32767, -32768} sums to -1, giving -0.5 and then -1; three channels {30000, 30000,
// 30001} give 30000.33, which becomes 30000; six channels {3, 0, ...} give 0.5, which becomes 1.
TEST(PulseModel, AveragesTheChannelsOfEachFrameIntoOneSample) {
    const struct {
        unsigned channels;
        std::vector<std::int16_t> frames; // interleaved
        std::vector<std::int16_t> mono;
    } cases[] = {
        {1, {0, 1, -1, 32767, -32768}, {0, 1, -1, 32767, -32768}},
        // The same on both channels comes out unchanged, full scale included.
        {2, {1000, 1000, 32767, 32767, -32768, -32768}, {1000, 32767, -32768}},
        // Halves round away from zero, alike on both signs: no offset is added.
        {2, {1, 0, -1, 0, 3, 0, -3, 0, 1, -1}, {1, -1, 2, -2, 0}},
        {2, {32767, -32768, 32767, 0}, {-1, 16384}}, // -0.5 and 16383.5
        {3, {1, 1, 0, -1, -1, 0, 30000, 30000, 30001}, {1, -1, 30000}},
        {6, {6, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0}, {1, 1}},
    };
    for (const auto& c : cases) {
        // Integer division drops any trailing partial frame, although every case here is whole.
        const std::size_t frames = c.frames.size() / c.channels;
        // One byte in, as a fragment need not start aligned.
        std::vector<unsigned char> bytes(c.frames.size() * 2 + 1);
        // The bytes start at an odd address, so AverageChannels must not read them as aligned
        // int16 values.
        std::memcpy(bytes.data() + 1, c.frames.data(), c.frames.size() * 2);
        // Prefilled with 12345 so any sample left unwritten shows up as a mismatch.
        std::vector<std::int16_t> mono(frames, 12345);
        AverageChannels(bytes.data() + 1, frames, c.channels, mono.data());
        EXPECT_EQ(mono, c.mono) << c.channels << " channels";
    }
}

TEST(PulseStall, HoldsFromATimeoutForTheHoldOffThenLetsCallsTryAgain) {
    using Clock = ServerStall::Clock;
    const Clock::time_point t0 = Clock::now();
    ServerStall stall;
    // A stall needs a TimedOut call first.
    EXPECT_FALSE(stall.Stalled(t0)) << "a fresh driver trusts the server";
    stall.TimedOut(t0);
    const struct {
        Clock::duration after;
        bool stalled;
    } cases[] = {
        {Clock::duration::zero(), true},
        {StallHoldOff / 2, true},
        {StallHoldOff - std::chrono::milliseconds(1), true},
        {StallHoldOff, false},
        {StallHoldOff * 10, false},
    };
    // Stalled holds while now is before the timeout time plus StallHoldOff. Exactly StallHoldOff
    // later counts as free.
    for (const auto& c : cases)
        EXPECT_EQ(stall.Stalled(t0 + c.after), c.stalled) << c.after.count();
    // A later timeout extends the hold-off from its own time.
    stall.TimedOut(t0 + StallHoldOff);
    // Measured from the second timeout at t0 + StallHoldOff, 1.5 times the hold-off is still
    // within it and 2 times is its end.
    EXPECT_TRUE(stall.Stalled(t0 + StallHoldOff * 3 / 2));
    EXPECT_FALSE(stall.Stalled(t0 + StallHoldOff * 2));
}

} // namespace
