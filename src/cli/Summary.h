// SPDX-License-Identifier: GPL-3.0-or-later
// What a measure reports of one input, as a record with every key, printed as one line of JSON
// or as lines of text. Every key is there in every mode; what does not apply to the input
// (dropped samples and stalled seconds of a file, NaN samples of a recording, levels of
// silence, the deviation from a reference not given) is null.
#pragma once

#include "cli/Measurement.h"
#include "cli/SampleLevels.h"
#include "dsp/ReferenceSpectrum.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Summary {
    std::string Source;                          // the file as given, or the input's description
    std::optional<std::string> ServerName;       // a live input's name on the server
    double Seconds = 0;                          // analysed, at 44,100 Hz
    std::uint64_t Blocks = 0;                    // spectra
    std::optional<std::uint64_t> DroppedSamples; // live: lost between blocks
    std::optional<double> StalledSeconds;        // live: waited while it delivered nothing
    std::optional<std::uint64_t> NanSamples;     // files: samples that hold no finite number
    std::optional<SpectralPeak> Peak;
    double SamplePeakDbfs = -std::numeric_limits<double>::infinity();
    double RmsDbfs = -std::numeric_limits<double>::infinity();
    std::optional<std::vector<ChannelLevels>> Channels;
    std::uint64_t ClippedBlocks = 0;
    std::optional<ReferenceDeviation> Reference; // with --reference, once something is analysed
    bool Complete = false;
    std::string Message; // why it is not complete
};

// The levels of samples into a summary: the overall ones and each channel's.
void SetLevels(Summary& summary, const SampleLevels& levels);

// A key of a command's own after those of the summary, and its value as JSON.
struct JsonKey {
    std::string Name;
    std::string Value;
};

// One JSON object on one line, with its line feed: the summary's keys, then `more`.
std::string SummaryJson(const Summary& summary, const std::vector<JsonKey>& more = {});
// "key: value" lines for a person to read: what does not apply is left out.
std::string SummaryText(const Summary& summary);

} // namespace cli
