// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Measure.h"

#include "cli/Cli.h"
#include "cli/FileJobs.h"
#include "cli/LiveCapture.h"
#include "cli/MeasureFile.h"
#include "cli/MeasurePicture.h"
#include "cli/OutputFile.h"
#include "cli/StopSignals.h"
#include "cli/Text.h"
#include "dsp/SpectrumLevels.h"
#include "platform/mmsystem/Driver.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace cli {
namespace {

constexpr double DefaultLiveSeconds = 5.0;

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

// The input to record from, described in the summary; why not where there is none.
std::string ChooseSource(const Options& o, UINT& id, Summary& s) {
    const UINT count = waveInGetNumDevs();
    mmsystem::InputDevice device;
    if (!o.source.empty()) {
        if (!FindSource(o.source, count, id, device))
            return "no input source '" + o.source + "'; 'quorvane --list-sources' lists them";
    } else {
        if (count == 0)
            return "no input sources: no sound server answered and ALSA lists no capture device";
        id = WAVE_MAPPER;
        if (mmsystem::GetInputDevice(WAVE_MAPPER, device) != MMSYSERR_NOERROR)
            device.Name = "default input";
    }
    s.Source = Describe(device);
    if (!device.ServerName.empty())
        s.ServerName = device.ServerName;
    return {};
}

// Records whole blocks into m until the time is up, the input fails or stop is set; why it
// ended early, or nothing when it did not.
std::string Record(LiveCapture& capture, const std::string& source, std::uint64_t blocks,
                   Measurement& m, SampleLevels& levels, const std::atomic<bool>& stop) {
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::int16_t* block = nullptr;
        switch (capture.Wait(stop, block)) {
        case LiveCapture::Next::Interrupted:
            return {};
        case LiveCapture::Next::Stalled:
            return source + " delivered nothing for 2 seconds";
        case LiveCapture::Next::Gone:
            return source + " went away during the measure";
        case LiveCapture::Next::Block:
            break;
        }
        m.AddBlock(block);
        levels.AddMono16(block, BlockSamples);
        if (b + 1 < blocks && !capture.Requeue())
            return source + " went away during the measure";
    }
    return {};
}

MeasureReport MeasureLive(const Options& o, Measurement& m, const std::atomic<bool>& stop) {
    MeasureReport r;
    Summary& s = r.summary;
    UINT id = WAVE_MAPPER;
    if (const std::string why = ChooseSource(o, id, s); !why.empty()) {
        s.Source = o.source.empty() ? "default input" : o.source;
        Conclude(r, o, why, false);
        return r;
    }
    // Whole blocks: the first is only the older half of the first frame.
    const double seconds = o.seconds.value_or(DefaultLiveSeconds);
    const auto blocks =
        std::max<std::uint64_t>(2, std::uint64_t(std::ceil(seconds * SampleRate / BlockSamples)));
    const std::uint64_t droppedBefore = mmsystem::DroppedSampleCount();
    SampleLevels levels;
    levels.Reset(1);
    LiveCapture capture;
    if (const MMRESULT result = capture.Start(id)) {
        char text[MAXERRORLENGTH] = {};
        waveInGetErrorTextA(result, text, sizeof text);
        Conclude(r, o, "cannot record from " + s.Source + ": " + text, false);
        return r;
    }
    std::string why = Record(capture, s.Source, blocks, m, levels, stop);
    capture.Close();
    s.DroppedSamples = mmsystem::DroppedSampleCount() - droppedBefore;
    SetAnalysis(s, m);
    SetLevels(s, levels);
    const bool interrupted = stop.load(std::memory_order_acquire);
    if (why.empty() && !interrupted && m.Frames() == 0)
        why = "nothing was recorded";
    Conclude(r, o, interrupted ? std::string() : why, interrupted);
    return r;
}

// The table and the picture of what m analysed, each whole or not at all; a failure adds to
// the report's errors and status.
void WriteOutputs(const Options& o, const Measurement& m, OutputFile& csv, OutputFile& png,
                  MeasureReport& r) {
    if (m.Frames() == 0)
        return;
    std::string error;
    if (!o.csv.empty()) {
        double mean[BinCount];
        m.MeanPower(mean);
        const std::string table = SpectrumCsv(mean, m.MaxPower());
        if (!csv.Write(table, error) || !csv.Commit(error)) {
            r.errors += "quorvane: cannot write " + o.csv + ": " + error + "\n";
            r.status = WorseStatus(r.status, ExitFailed);
        }
    }
    std::string picture;
    if (!o.png.empty() && (!MeasurePng(o, m, r.summary.Source, picture, error) ||
                           !png.Write(picture, error) || !png.Commit(error))) {
        r.errors += "quorvane: cannot write " + o.png + ": " + error + "\n";
        r.status = WorseStatus(r.status, ExitFailed);
    }
}

// A report as it goes out: the summary (to standard error where the table or the picture went
// to standard output), then what went wrong. In text, a summary is shown only where something
// was analysed, and several are parted by a blank line; in JSON every input has its line, in the
// order given.
void Deliver(const Options& o, const MeasureReport& r, bool first, std::ostream& summary,
             std::ostream& err) {
    if (o.json)
        summary << SummaryJson(r.summary);
    else if (r.summary.Blocks > 0)
        summary << (first ? "" : "\n") << SummaryText(r.summary);
    // Only where there is something to say: a write to standard error flushes standard output
    // first, whose failure is then reported without its reason.
    if (!r.errors.empty())
        err << r.errors;
}

} // namespace

int Measure(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<NamedFile> inputs;
    for (const std::string& input : o.inputs)
        inputs.push_back({"--input", input});
    if (const std::string why = CheckOutputs(inputs, {{"--csv", o.csv}, {"--png", o.png}});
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
    // With the table or the picture on standard output, the summaries go to standard error.
    std::ostream& summary = csv.IsStandardOutput() || png.IsStandardOutput() ? err : out;

    StopSignals signals;
    const std::atomic<bool>& stop = StopSignals::Requested();
    int status = ExitOk;
    bool anyShown = false;
    if (o.inputs.empty()) {
        auto m = std::make_unique<Measurement>(o.vscale);
        MeasureReport r = MeasureLive(o, *m, stop);
        WriteOutputs(o, *m, csv, png, r);
        Deliver(o, r, true, summary, err);
        status = r.status;
        anyShown = r.summary.Blocks > 0;
    } else {
        // Several files never have a table or a picture, so only a lone file writes them, on
        // the calling thread.
        std::vector<MeasureReport> reports(o.inputs.size());
        const auto job = [&](std::size_t i) {
            auto m = std::make_unique<Measurement>(o.vscale);
            reports[i] = MeasureFile(o, o.inputs[i], *m, stop);
            if (o.inputs.size() == 1)
                WriteOutputs(o, *m, csv, png, reports[i]);
            return reports[i].status;
        };
        const auto deliver = [&](std::size_t i) {
            Deliver(o, reports[i], !anyShown, summary, err);
            anyShown = anyShown || reports[i].summary.Blocks > 0;
            reports[i] = {};
        };
        status = RunFileJobs(o.inputs.size(), o.jobs ? o.jobs : DefaultWorkers(), job, deliver);
    }
    if (stop.load())
        err << "quorvane: interrupted" << (anyShown ? "; reported what was analysed" : "") << "\n";
    return status;
}

} // namespace cli
