// SPDX-License-Identifier: GPL-3.0-or-later
// The options: what the command line asks for, parsed from the arguments: the window (no arguments,
// or only the toolkit's own options), or one of the program's commands, checked before anything
// else starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Command { Window, Help, Version, ListSources, Measure, Spectrogram };

// What --png draws: the report of the spectrum, or the window's trace panel of the last block.
enum class PictureStyle { Report, Trace };

struct Options {
    Command command = Command::Window;
    bool json = false;
    // measure: a live source (empty: the default one) or sound files, in the order given.
    std::string source;
    std::vector<std::string> inputs;
    std::optional<double> start; // files only
    std::optional<double> seconds;
    std::optional<double> timeout; // live only: the longest wait for a block
    unsigned jobs = 0;             // files measured at once; 0: one for each core
    std::string csv;               // "-": standard output
    std::string png;
    PictureStyle pngStyle = PictureStyle::Report;
    int vscale = 2; // the window's initial scales
    bool vscaleGiven = false;
    int hscale = 1;
    // The trace panel at the window's design size, after the layout rule.
    int width = 688;
    int height = 391;
    bool failOnClip = false;
    // measure: a spectrum's table (measure --csv, the window's saved reference) to compare the
    // mean spectrum with, and the greatest deviation from it in dB that passes.
    std::string reference;
    std::optional<double> maxDeviation;
    // spectrogram (which shares the options above that apply to files, with a picture of
    // 1200x600 on the logarithmic frequency scale by default): the picture of one input ("-":
    // standard output), or of each input as NAME.png in a folder; the matrix of each as NAME.csv
    // in a folder; the colour range in dB below full scale.
    std::string output;
    std::string outputDir;
    std::string csvDir;
    int range = 100;
};

// Either the options or what is wrong with the command line (a usage error).
struct Parsed {
    Options options;
    std::string error;
};

// argv[0] is the program. The toolkit's own options (-platform NAME, -style NAME, ... also
// spelled with two dashes) are passed over wherever they stand before a command.
Parsed ParseCommandLine(int argc, const char* const* argv);

// The longest --seconds takes: a day.
constexpr double MaxSeconds = 86400.0;
// How long a live measure waits for its next block when --timeout does not say: a sound server
// may pause for seconds (PulseAudio after a stream drains), which is no fault of the source's.
constexpr double DefaultLiveTimeout = 10.0;
// The most files --jobs measures at once.
constexpr unsigned MaxJobs = 256;

} // namespace cli
