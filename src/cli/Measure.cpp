// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Measure.h"

#include "cli/Commands.h"
#include "cli/FileJobs.h"
#include "cli/MeasureFile.h"
#include "cli/MeasureLive.h"
#include "cli/MeasurePicture.h"
#include "cli/MeasureReference.h"
#include "cli/OutputFile.h"
#include "cli/OutputText.h"
#include "cli/StopSignals.h"
#include "dsp/SpectrumLevels.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace cli {
namespace {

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

// Empty, or why the outputs cannot be written as given: one of them is another, a file to
// measure or the reference, which is read and never written over.
std::string CheckFiles(const Options& o) {
    std::vector<NamedFile> inputs;
    for (const std::string& input : o.inputs)
        inputs.push_back({"--input", input});
    if (!o.reference.empty())
        inputs.push_back({"--reference", o.reference});
    return CheckOutputs(inputs, {{"--csv", o.csv}, {"--png", o.png}});
}

} // namespace

int Measure(const Options& o, std::ostream& out, std::ostream& err) {
    if (const std::string why = CheckFiles(o); !why.empty()) {
        err << "quorvane: " << why << "\n";
        return ExitUsage;
    }
    // The reference before anything else: a table that will not do is known at once.
    std::string error;
    std::unique_ptr<ReferenceTable> reference;
    if (!o.reference.empty() && !(reference = ReadReference(o.reference, error))) {
        err << "quorvane: " << error << "\n";
        return ExitFailed;
    }
    // Output files are made next: a place that cannot be written is known at once.
    OutputFile csv, png;
    for (const auto& [path, file] : {std::pair{&o.csv, &csv}, std::pair{&o.png, &png}}) {
        if (!path->empty() && !file->Prepare(*path, out, error)) {
            err << "quorvane: cannot write " << *path << ": " << error << "\n";
            return ExitFailed;
        }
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
        CompareMeasure(o, reference.get(), *m, r);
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
            CompareMeasure(o, reference.get(), *m, reports[i]);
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
