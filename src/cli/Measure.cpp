// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Measure.h"

#include "cli/AudioFile.h"
#include "cli/Cli.h"
#include "cli/LiveCapture.h"
#include "cli/MeasurePicture.h"
#include "cli/Measurement.h"
#include "cli/OutputFile.h"
#include "cli/Text.h"
#include "dsp/SpectrumLevels.h"
#include "platform/mmsystem/Driver.h"
#include "platform/mmsystem/NameField.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <ostream>
#include <string>

namespace cli {
namespace {

constexpr double DefaultLiveSeconds = 5.0;

std::atomic<int> stopSignal{0};
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    stopSignal.store(signal, std::memory_order_relaxed);
    stopRequested.store(true, std::memory_order_relaxed);
}

// Ctrl+C and SIGTERM only raise the flag while a measure runs, so that it can stop cleanly and
// leave no output behind; the previous handlers come back afterwards.
class StopSignals {
public:
    StopSignals() {
        stopSignal = 0;
        stopRequested = false;
        struct sigaction action = {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt);
        sigaction(SIGTERM, &action, &previousTerm);
    }
    ~StopSignals() {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
    }

private:
    struct sigaction previousInt = {};
    struct sigaction previousTerm = {};
};

// How a measure ended, beside what it analysed.
struct Outcome {
    std::string source;     // as the summary names it
    std::string serverName; // live only
    std::string failure;    // why it ended early or never began; empty when complete
    bool began = false;     // something was analysed, so the summary is reported
    std::uint64_t droppedSamples = 0;
};

// Position, server name or description, in that order of preference; false when none matches.
bool FindSource(const std::string& wanted, UINT count, UINT& id, mmsystem::InputDevice& device) {
    mmsystem::InputDevice d;
    for (int pass = 0; pass < 2; ++pass)
        for (UINT i = 0; i < count; ++i)
            if (mmsystem::GetInputDevice(i, d) == MMSYSERR_NOERROR &&
                (pass == 0 ? d.ServerName == wanted : d.Name == wanted)) {
                id = i;
                device = d;
                return true;
            }
    if (!wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos &&
        wanted.size() < 10) {
        const UINT position = UINT(std::stoul(wanted));
        if (mmsystem::GetInputDevice(position, d) == MMSYSERR_NOERROR) {
            id = position;
            device = d;
            return true;
        }
    }
    return false;
}

std::string Describe(const mmsystem::InputDevice& d) {
    return d.ServerName.empty() || d.ServerName == d.Name ? d.Name
                                                          : d.Name + " (" + d.ServerName + ")";
}

Outcome MeasureLive(const Options& o, Measurement& m) {
    Outcome outcome;
    const UINT count = waveInGetNumDevs();
    UINT id = WAVE_MAPPER;
    mmsystem::InputDevice device;
    if (!o.source.empty()) {
        if (!FindSource(o.source, count, id, device)) {
            outcome.failure =
                "no input source '" + o.source + "'; 'quorvane --list-sources' lists them";
            return outcome;
        }
    } else {
        if (count == 0) {
            outcome.failure = "no input sources: no sound server answered and ALSA lists no "
                              "capture device";
            return outcome;
        }
        if (mmsystem::GetInputDevice(WAVE_MAPPER, device) != MMSYSERR_NOERROR)
            device.Name = "default input";
    }
    outcome.source = Describe(device);
    outcome.serverName = device.ServerName;

    // Whole blocks: the first is only the older half of the first frame.
    const double seconds = o.seconds.value_or(DefaultLiveSeconds);
    const auto blocks =
        std::max<std::uint64_t>(2, std::uint64_t(std::ceil(seconds * SampleRate / BlockSamples)));
    const std::uint64_t droppedBefore = mmsystem::DroppedSampleCount();
    LiveCapture capture;
    if (const MMRESULT r = capture.Start(id)) {
        char text[MAXERRORLENGTH] = {};
        waveInGetErrorTextA(r, text, sizeof text);
        outcome.failure = "cannot record from " + outcome.source + ": " + text;
        return outcome;
    }
    outcome.began = true;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::int16_t* block = nullptr;
        const LiveCapture::Next next = capture.Wait(stopRequested, block);
        if (next == LiveCapture::Next::Interrupted)
            break;
        if (next == LiveCapture::Next::Stalled) {
            outcome.failure = outcome.source + " delivered nothing for 2 seconds";
            break;
        }
        if (next == LiveCapture::Next::Gone) {
            outcome.failure = outcome.source + " went away during the measure";
            break;
        }
        m.AddBlock(block);
        if (b + 1 < blocks && !capture.Requeue()) {
            outcome.failure = outcome.source + " went away during the measure";
            break;
        }
    }
    capture.Close();
    outcome.droppedSamples = mmsystem::DroppedSampleCount() - droppedBefore;
    return outcome;
}

Outcome MeasureFile(const Options& o, Measurement& m) {
    Outcome outcome;
    outcome.source = o.input;
    AudioFile file;
    std::string error;
    if (!file.Open(o.input, error)) {
        outcome.failure = "cannot read " + o.input + ": " + error;
        return outcome;
    }
    const std::uint64_t limit =
        o.seconds ? std::uint64_t(std::llround(*o.seconds * SampleRate)) : UINT64_MAX;
    std::int16_t block[BlockSamples];
    while (m.Samples() < limit && !stopRequested.load(std::memory_order_relaxed)) {
        const std::size_t want =
            std::size_t(std::min<std::uint64_t>(BlockSamples, limit - m.Samples()));
        std::size_t got = 0;
        if (!file.Read(block, want, got, error)) {
            outcome.failure = "cannot read " + o.input + ": " + error;
            break;
        }
        if (got < BlockSamples) {
            m.AddTail(block, got);
            break;
        }
        m.AddBlock(block);
    }
    outcome.began = m.Frames() > 0;
    if (!outcome.began && outcome.failure.empty() && !stopRequested)
        outcome.failure = o.input + " is too short: " + std::to_string(m.Samples()) +
                          " samples at 44,100 Hz, and a spectrum needs 4096 (0.093 s)";
    return outcome;
}

void PrintSummary(const Outcome& outcome, const Measurement& m, bool json, std::ostream& out) {
    const double seconds = double(m.Samples()) / SampleRate;
    double mean[BinCount];
    m.MeanPower(mean);
    const auto peak = FindPeak(mean);
    const double nan = std::nan("");
    const double frequency = peak ? peak->FrequencyHz : nan;
    const double level = peak ? peak->LevelDbfs : nan;
    const double samplePeak = SampleDbfs(m.SamplePeak());
    const double rms = SampleDbfs(m.SampleRms());
    if (json) {
        out << "{\"source\": " << JsonString(outcome.source);
        if (!outcome.serverName.empty())
            out << ", \"server_name\": " << JsonString(outcome.serverName);
        out << ", \"seconds\": " << Fixed(seconds, 3) << ", \"blocks\": " << m.Frames()
            << ", \"dropped_samples\": " << outcome.droppedSamples
            << ", \"peak_frequency_hz\": " << JsonNumber(frequency, 2)
            << ", \"peak_level_dbfs\": " << JsonNumber(level, 2)
            << ", \"sample_peak_dbfs\": " << JsonNumber(samplePeak, 2)
            << ", \"rms_dbfs\": " << JsonNumber(rms, 2)
            << ", \"clipped_blocks\": " << m.ClippedFrames()
            << ", \"complete\": " << (outcome.failure.empty() ? "true" : "false") << "}\n";
        return;
    }
    out << "source: " << mmsystem::ShownName(outcome.source) << "\n"
        << "seconds: " << Fixed(seconds, 3) << "\n"
        << "blocks: " << m.Frames() << "\n"
        << "dropped samples: " << outcome.droppedSamples << "\n"
        << "peak frequency: " << (peak ? Fixed(frequency, 2) + " Hz" : "none (silence)") << "\n"
        << "peak level: " << (peak ? Fixed(level, 2) + " dBFS" : "-inf dBFS") << "\n"
        << "sample peak: " << Fixed(samplePeak, 2) << " dBFS\n"
        << "rms: " << Fixed(rms, 2) << " dBFS\n"
        << "clipped blocks: " << m.ClippedFrames() << "\n";
    if (!outcome.failure.empty())
        out << "complete: no\n";
}

// The table and the picture, each whole or not at all.
bool WriteOutputs(const Options& o, const Measurement& m, const std::string& source,
                  OutputFile& csv, OutputFile& png, std::ostream& err) {
    std::string error;
    if (!o.csv.empty()) {
        double mean[BinCount];
        m.MeanPower(mean);
        const std::string table = SpectrumCsv(mean, m.MaxPower());
        if (!csv.Write(table, error) || !csv.Commit(error)) {
            err << "quorvane: cannot write " << o.csv << ": " << error << "\n";
            return false;
        }
    }
    std::string picture;
    if (!o.png.empty() && (!MeasurePng(o, m, source, picture, error) ||
                           !png.Write(picture, error) || !png.Commit(error))) {
        err << "quorvane: cannot write " << o.png << ": " << error << "\n";
        return false;
    }
    return true;
}

} // namespace

int Measure(const Options& o, std::ostream& out, std::ostream& err) {
    if (const std::string why =
            CheckOutputs({{"--input", o.input}}, {{"--csv", o.csv}, {"--png", o.png}});
        !why.empty()) {
        err << "quorvane: " << why << "\n";
        return ExitUsage;
    }
    // Output files are made first: a place that cannot be written is known at once.
    OutputFile csv, png;
    std::string error;
    if (!o.csv.empty() && !csv.Prepare(o.csv, out, error)) {
        err << "quorvane: cannot write " << o.csv << ": " << error << "\n";
        return ExitFailed;
    }
    if (!o.png.empty() && !png.Prepare(o.png, out, error)) {
        err << "quorvane: cannot write " << o.png << ": " << error << "\n";
        return ExitFailed;
    }

    StopSignals signals;
    auto m = std::make_unique<Measurement>(o.vscale);
    const Outcome outcome = o.input.empty() ? MeasureLive(o, *m) : MeasureFile(o, *m);
    if (stopRequested) {
        err << "quorvane: interrupted; nothing written\n";
        return 128 + stopSignal.load();
    }
    if (!outcome.began || m->Frames() == 0) {
        err << "quorvane: " << (outcome.failure.empty() ? "nothing was recorded" : outcome.failure)
            << "\n";
        return ExitFailed;
    }
    // With the table or the picture on standard output, the summary goes to standard error.
    std::ostream& summary = csv.IsStandardOutput() || png.IsStandardOutput() ? err : out;
    const bool written = WriteOutputs(o, *m, outcome.source, csv, png, err);
    PrintSummary(outcome, *m, o.json, summary);
    if (!written)
        return ExitFailed;
    if (!outcome.failure.empty()) {
        err << "quorvane: " << outcome.failure << "; reported what was analysed\n";
        return ExitFailed;
    }
    if (o.failOnClip && m->ClippedFrames() > 0)
        return ExitClipped;
    return ExitOk;
}

} // namespace cli
