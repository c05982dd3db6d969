// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mmsystem/pulse/PulseModel.h"

#include <pulse/def.h>
#include <pulse/volume.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace mmsystem::pulse {

// The header declares these constants without libpulse; these checks keep them equal to its
// values.
static_assert(InvalidIndex == PA_INVALID_INDEX);
static_assert(VolumeNorm == PA_VOLUME_NORM);

namespace {

void SortByIndex(std::vector<PulseCard>& cards) {
    std::sort(cards.begin(), cards.end(),
              [](const PulseCard& a, const PulseCard& b) { return a.Index < b.Index; });
}

// Every line of the destination takes the device's channel count.
MixerDestination MakeDestination(const PulseNode& node, DWORD type) {
    MixerDestination d;
    d.Name = node.Description;
    d.ComponentType = type;
    d.Controls = DestinationControls;
    if (node.Ports.empty()) {
        d.Sources.push_back({node.Description, node.Channels});
    } else {
        for (const std::string& port : node.Ports)
            d.Sources.push_back({port, node.Channels});
    }
    return d;
}

} // namespace

// Computed in 64 bits and truncated: half of VolumeNorm (0x8000) gives 0x8000 * 0xFFFF / 0x10000 =
// 0x7FFF; 0x18000 is clamped first and gives 0xFFFF.
DWORD ScaleVolume(std::uint32_t volume) {
    const std::uint64_t v = std::min(volume, VolumeNorm);
    return DWORD(v * 0xFFFFu / VolumeNorm);
}

WaveOutDevice MakeWaveOutDevice(const PulseNode& sink) {
    WaveOutDevice d;
    d.Name = sink.Description;
    d.Support = WAVECAPS_VOLUME;
    if (sink.Channels >= 2)
        d.Support |= WAVECAPS_LRVOLUME;
    if (sink.Latency)
        d.Support |= WAVECAPS_SAMPLEACCURATE;
    const DWORD left = ScaleVolume(sink.LeftVolume);
    // A mono sink has no right volume: the high word stays 0.
    const DWORD right = sink.Channels >= 2 ? ScaleVolume(sink.RightVolume) : 0;
    // Left in the low word, right in the high one: left 0xFFFF and right 0x7FFF give 0x7FFFFFFF.
    d.Volume = left | (right << 16);
    return d;
}

InputDevice MakeInputDevice(const PulseNode& source, const std::string& defaultSource) {
    // An empty name is never the default, so an empty defaultSource marks no device.
    return {source.Description.empty() ? source.Name : source.Description,
            source.Name,
            source.Channels,
            source.Rate,
            !source.Name.empty() && source.Name == defaultSource,
            source.Monitor};
}

std::vector<MixerDevice> BuildMixers(std::vector<PulseCard> cards,
                                     const std::vector<PulseNode>& sinks,
                                     const std::vector<PulseNode>& sources) {
    // Sorted the same way as in MixerOfSource, so its positions are these mixers' ids.
    SortByIndex(cards);
    std::vector<MixerDevice> mixers;
    mixers.reserve(cards.size());
    for (const PulseCard& card : cards) {
        MixerDevice m;
        m.Name = card.Description;
        m.AlsaCard = card.AlsaCard;
        for (const PulseNode& sink : sinks) {
            if (sink.Card == card.Index)
                m.Destinations.push_back(
                    MakeDestination(sink, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS));
        }
        for (const PulseNode& source : sources) {
            // Monitors are left out here but are lines of the server's mixer below.
            if (source.Card == card.Index && !source.Monitor)
                m.Destinations.push_back(
                    MakeDestination(source, MIXERLINE_COMPONENTTYPE_DST_WAVEIN));
        }
        if (m.Destinations.empty()) {
            // No sinks or sources: the card's profile is off. Its ports still tell what it has;
            // the channel count is unknown then.
            for (bool output : {true, false}) {
                MixerDestination d;
                d.Name = output ? "Output" : "Input";
                d.ComponentType = output ? MIXERLINE_COMPONENTTYPE_DST_SPEAKERS
                                         : MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
                for (const PulseCardPort& port : card.Ports) {
                    if (port.Output == output)
                        d.Sources.push_back({port.Description, 0});
                }
                if (!d.Sources.empty())
                    m.Destinations.push_back(std::move(d));
            }
        }
        mixers.push_back(std::move(m));
    }
    MixerDestination inputs;
    inputs.Name = ServerMixerInputs;
    inputs.ComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    inputs.Controls = DestinationControls;
    for (const PulseNode& source : sources)
        inputs.Sources.push_back(
            {source.Description.empty() ? source.Name : source.Description, source.Channels});
    // Always last, at position cards.size(), which is what MixerOfSource gives a source on no
    // listed card.
    mixers.push_back({ServerMixerName, {std::move(inputs)}});
    return mixers;
}

int AlsaCardOf(const char* property) {
    if (!property || !*property)
        return -1;
    int card = -1;
    const char* end = property + std::strlen(property);
    const auto [at, error] = std::from_chars(property, end, card);
    // The whole text must parse, so "1x" and "-2" both give -1; from_chars also takes no leading
    // '+' or space.
    return error == std::errc() && at == end && card >= 0 ? card : -1;
}

void AverageChannels(const unsigned char* bytes, std::size_t frames, unsigned channels,
                     std::int16_t* mono) {
    // Signed, so the sum and the division below stay in signed arithmetic.
    const std::int32_t n = std::int32_t(channels);
    for (std::size_t f = 0; f < frames; ++f) {
        std::int32_t sum = 0;
        // bytes moves on by one sample per channel, across frames too; memcpy reads it wherever it
        // is aligned.
        for (std::int32_t c = 0; c < n; ++c, bytes += sizeof(std::int16_t)) {
            std::int16_t sample;
            std::memcpy(&sample, bytes, sizeof sample);
            sum += sample;
        }
        const std::int32_t half = n / 2;
        // Two channels 3 and 4: sum 7, half 1, (7 + 1) / 2 = 4; with -3 and -4: -((7 + 1) / 2) =
        // -4. When every channel holds s, the sum is n * s, and half < n leaves s.
        mono[f] = std::int16_t(sum >= 0 ? (sum + half) / n : -((-sum + half) / n));
    }
}

// Takes cards by value, so sorting does not reorder the caller's list.
UINT MixerOfSource(std::vector<PulseCard> cards, std::uint32_t card) {
    SortByIndex(cards);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // InvalidIndex never matches, even if a card carried that index.
        if (card != InvalidIndex && cards[i].Index == card)
            return UINT(i);
    }
    return UINT(cards.size());
}

} // namespace mmsystem::pulse
