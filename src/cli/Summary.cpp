// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Summary.h"

#include "cli/OutputText.h"
#include "platform/mmsystem/NameField.h"

#include <cmath>

namespace cli {
namespace {

// Only an absent count becomes null; a count of zero prints as 0, unlike JsonCount, which takes 0
// as unknown.
std::string JsonOptionalCount(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : "null";
}

// Absent channels give null, and a present but empty list gives []. A separator goes in once out
// holds more than the opening bracket. A level that is not finite, as for a silent channel, comes
// out as null.
std::string JsonChannels(const std::optional<std::vector<ChannelLevels>>& channels) {
    if (!channels)
        return "null";
    std::string out = "[";
    for (const ChannelLevels& c : *channels) {
        if (out.size() > 1)
            out += ", ";
        out += "{\"sample_peak_dbfs\": " + JsonNumber(c.SamplePeakDbfs, 2) +
               ", \"rms_dbfs\": " + JsonNumber(c.RmsDbfs, 2) +
               ", \"dc_offset\": " + JsonNumber(c.DcOffset, 6) + "}";
    }
    return out + "]";
}

std::string Dbfs(double level) {
    return Decimals(level, 2) + " dBFS";
}

// A deviation: without bound where the measure is silent in a bin the reference is not.
std::string Decibels(double db) {
    return std::isfinite(db) ? Decimals(db, 2) + " dB"
                             : "unbounded (silent where the reference is not)";
}

} // namespace

// emplace replaces any earlier channel list with an empty one, so a second call rebuilds the list
// rather than appending to it. Channels are copied in index order.
void SetLevels(Summary& summary, const SampleLevels& levels) {
    summary.SamplePeakDbfs = levels.SamplePeakDbfs();
    summary.RmsDbfs = levels.RmsDbfs();
    summary.Channels.emplace();
    for (int c = 0; c < levels.Channels(); ++c)
        summary.Channels->push_back(levels.Channel(c));
}

// Keys come in a fixed order, then each extra key in the order given, just before the closing
// brace. Extra values are spliced in as they stand, so each must already be valid JSON.
std::string SummaryJson(const Summary& s, const std::vector<JsonKey>& more) {
    // Stands in for an absent peak or reference, so that JsonNumber writes null for it, as it does
    // for the -inf levels of silence.
    const double nan = std::nan("");
    std::string keys;
    for (const JsonKey& key : more)
        keys += ", " + JsonString(key.Name) + ": " + key.Value;
    return "{\"source\": " + JsonString(s.Source) +
           ", \"server_name\": " + (s.ServerName ? JsonString(*s.ServerName) : "null") +
           ", \"seconds\": " + Decimals(s.Seconds, 3) +
           ", \"blocks\": " + std::to_string(s.Blocks) +
           ", \"dropped_samples\": " + JsonOptionalCount(s.DroppedSamples) +
           ", \"stalled_seconds\": " +
           (s.StalledSeconds ? Decimals(*s.StalledSeconds, 3) : "null") +
           ", \"nan_samples\": " + JsonOptionalCount(s.NanSamples) +
           ", \"peak_frequency_hz\": " + JsonNumber(s.Peak ? s.Peak->FrequencyHz : nan, 2) +
           ", \"peak_level_dbfs\": " + JsonNumber(s.Peak ? s.Peak->LevelDbfs : nan, 2) +
           ", \"sample_peak_dbfs\": " + JsonNumber(s.SamplePeakDbfs, 2) +
           ", \"rms_dbfs\": " + JsonNumber(s.RmsDbfs, 2) +
           ", \"channels\": " + JsonChannels(s.Channels) +
           ", \"clipped_blocks\": " + std::to_string(s.ClippedBlocks) +
           ", \"reference_mean_deviation_db\": " +
           JsonNumber(s.Reference ? s.Reference->MeanDb : nan, 2) +
           ", \"reference_max_deviation_db\": " +
           JsonNumber(s.Reference ? s.Reference->MaxDb : nan, 2) +
           ", \"complete\": " + (s.Complete ? "true" : "false") +
           ", \"message\": " + (s.Message.empty() ? "null" : JsonString(s.Message)) + keys + "}\n";
}

// Optional keys are left out when absent. NaN samples are also left out at a count of 0, while
// dropped samples show even at 0. Lines for each channel appear only for two or more channels,
// numbered from 1. Message is not printed here.
std::string SummaryText(const Summary& s) {
    std::string out = "source: " + mmsystem::ShownName(s.Source) + "\n" +
                      "seconds: " + Decimals(s.Seconds, 3) + "\n" +
                      "blocks: " + std::to_string(s.Blocks) + "\n";
    if (s.DroppedSamples)
        out += "dropped samples: " + std::to_string(*s.DroppedSamples) + "\n";
    if (s.StalledSeconds)
        out += "stalled seconds: " + Decimals(*s.StalledSeconds, 3) + "\n";
    if (s.NanSamples && *s.NanSamples > 0)
        out += "nan samples: " + std::to_string(*s.NanSamples) + "\n";
    out += "peak frequency: " + (s.Peak ? Decimals(s.Peak->FrequencyHz, 2) + " Hz" : "none") + "\n";
    out += "peak level: " + (s.Peak ? Dbfs(s.Peak->LevelDbfs) : "none") + "\n";
    out += "sample peak: " + Dbfs(s.SamplePeakDbfs) + "\n" + "rms: " + Dbfs(s.RmsDbfs) + "\n";
    if (s.Channels && s.Channels->size() > 1)
        for (std::size_t c = 0; c < s.Channels->size(); ++c) {
            const ChannelLevels& l = (*s.Channels)[c];
            out += "channel " + std::to_string(c + 1) + ": sample peak " + Dbfs(l.SamplePeakDbfs) +
                   ", rms " + Dbfs(l.RmsDbfs) + ", dc offset " + Decimals(l.DcOffset, 6) + "\n";
        }
    out += "clipped blocks: " + std::to_string(s.ClippedBlocks) + "\n";
    if (s.Reference)
        out += "reference mean deviation: " + Decibels(s.Reference->MeanDb) + "\n" +
               "reference max deviation: " + Decibels(s.Reference->MaxDb) + "\n";
    if (!s.Complete)
        out += "complete: no\n";
    return out;
}

} // namespace cli
