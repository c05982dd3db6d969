// SPDX-License-Identifier: GPL-3.0-or-later
// What the PulseAudio driver reads from the server, as plain records, and the pure rules that
// turn it into wave-output devices and mixers. Kept free of libpulse so tests build it directly.
#pragma once

#include "platform/mmsystem/Driver.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mmsystem::pulse {

constexpr std::uint32_t InvalidIndex = 0xFFFFFFFFu; // PA_INVALID_INDEX
constexpr std::uint32_t VolumeNorm = 0x10000u;      // PA_VOLUME_NORM

// A sink or a source.
struct PulseNode {
    std::uint32_t Index = InvalidIndex;
    std::string Name;
    std::string Description;
    std::uint32_t Card = InvalidIndex;
    DWORD Channels = 0;
    std::uint32_t Rate = 0;
    bool Monitor = false;
    std::vector<std::string> Ports; // descriptions
    // Sinks only.
    std::uint32_t LeftVolume = 0;
    std::uint32_t RightVolume = 0;
    bool Latency = false; // the server can tell the exact play position
};

struct PulseCardPort {
    std::string Description;
    bool Output = false;
};

struct PulseCard {
    std::uint32_t Index = InvalidIndex;
    std::string Description;
    std::vector<PulseCardPort> Ports = {};
    int AlsaCard = -1; // the ALSA card number the server took it from; -1: none
};

// The card's "alsa.card" property as a number; -1 when absent or not a card number.
int AlsaCardOf(const char* property);

// Volume and mute on every destination, as each sink and source has them.
constexpr DWORD DestinationControls = 2;

// 0..VolumeNorm onto 0..0xFFFF; amplified volumes clamp at 0xFFFF.
DWORD ScaleVolume(std::uint32_t volume);

WaveOutDevice MakeWaveOutDevice(const PulseNode& sink);

// A source as an input device: listed by its description (its name where it has none), the
// default one marked.
InputDevice MakeInputDevice(const PulseNode& source, const std::string& defaultSource);

// The server's own volume control, the last mixer: it reaches every source, cards or not.
inline constexpr const char* ServerMixerName = "Sound server volume control";
inline constexpr const char* ServerMixerInputs = "Input devices";

// One mixer per card, in card index order, naming the card's ALSA card: a speakers destination per
// sink of the card and a wave-input destination per source (monitors excluded), each with its ports
// as the lines (the device itself when it has none). A card with no devices (profile off) shows its
// ports. Then the server's mixer: one wave-input destination with every source (monitors included)
// as a line.
std::vector<MixerDevice> BuildMixers(std::vector<PulseCard> cards,
                                     const std::vector<PulseNode>& sinks,
                                     const std::vector<PulseNode>& sources);

// The mono signal of interleaved 16-bit frames (read from bytes, which need not be aligned):
// the mean of each frame's channels, rounded to nearest with halves away from zero, so a signal
// that is the same on every channel comes out unchanged. mono takes frames samples.
void AverageChannels(const unsigned char* bytes, std::size_t frames, unsigned channels,
                     std::int16_t* mono);

// The mixer of a source on card: the card's position among the cards in index order, or the
// server's mixer (after the cards) when the source is on no card (a monitor of a null sink, a
// network or filter source) or on one that is not listed.
UINT MixerOfSource(std::vector<PulseCard> cards, std::uint32_t card);

} // namespace mmsystem::pulse
