// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Spectrogram.h"

#include "cli/Commands.h"
#include "cli/FileJobs.h"
#include "cli/OffscreenApplication.h"
#include "cli/OutputFile.h"
#include "cli/OutputText.h"
#include "cli/SpectrogramFile.h"
#include "cli/StopSignals.h"
#include "display/SpectrogramPicture.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace cli {
namespace {

namespace fs = std::filesystem;

// Where one input's picture and matrix go; empty where not asked for.
struct Planned {
    std::string Png;
    std::string Csv;
};

// NAME.extension in folder, NAME being the input's name without its folders and extension.
std::string InFolder(const std::string& folder, const std::string& input, const char* extension) {
    return (fs::path(folder) / (fs::path(input).stem().string() + extension)).string();
}

// Each input's outputs: -o and --csv for a lone input, NAME.png and NAME.csv in the folders for
// any number. Why not, where an input names no file or two would be written as one.
std::string PlanOutputs(const Options& o, std::vector<Planned>& plan) {
    const bool inFolders = !o.outputDir.empty() || !o.csvDir.empty();
    std::map<std::string, const std::string*> names;
    plan.assign(o.inputs.size(), {});
    for (std::size_t i = 0; i < o.inputs.size(); ++i) {
        const std::string& input = o.inputs[i];
        Planned& p = plan[i];
        p.Png = o.outputDir.empty() ? o.output : InFolder(o.outputDir, input, ".png");
        p.Csv = o.csvDir.empty() ? o.csv : InFolder(o.csvDir, input, ".csv");
        if (!inFolders)
            continue;
        const fs::path name = fs::path(input).filename();
        if (name.empty() || name == "." || name == "..")
            return "'" + input + "' names no file, whose name its outputs would take";
        const auto [seen, isNew] = names.emplace(fs::path(input).stem().string(), &input);
        if (!isNew)
            return *seen->second + " and " + input + " would both be written as " +
                   (p.Png.empty() ? p.Csv : p.Png) +
                   ": give files of the same name in calls of their own";
    }
    return {};
}

// Two outputs that are one file, or an output that is an input.
std::string CheckPlan(const Options& o, const std::vector<Planned>& plan) {
    std::vector<NamedFile> inputs, outputs;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        inputs.push_back({"--input", o.inputs[i]});
        outputs.push_back({o.outputDir.empty() ? "-o" : "--output-dir", plan[i].Png});
        outputs.push_back({o.csvDir.empty() ? "--csv" : "--csv-dir", plan[i].Csv});
    }
    return CheckOutputs(inputs, outputs);
}

// Whether a picture of that size has room for a plot beside the axes' labels, the colour bar
// and the title.
bool HasRoom(const Options& o, int width, int height) {
    constexpr int Least = 16;
    const SpectrogramLayout layout = LayOutSpectrogram(width, height, o.hscale, o.range);
    const QRect whole(0, 0, width, height);
    return layout.Plot.width() >= Least && layout.Plot.height() >= Least &&
           whole.contains(layout.Plot) && whole.contains(layout.ColourBar) &&
           whole.contains(layout.BarUnit) && whole.contains(layout.TimeTitle) &&
           layout.Title.top() >= 0;
}

// Why the size asked for is too small, with the least of its shape that is not; nothing where
// it has room.
std::string CheckSize(const Options& o) {
    if (HasRoom(o, o.width, o.height))
        return {};
    std::string least;
    for (double scale = 1.1; o.width * scale <= 16384 && o.height * scale <= 16384; scale *= 1.1) {
        const int w = int(std::ceil(o.width * scale)), h = int(std::ceil(o.height * scale));
        if (HasRoom(o, w, h)) {
            least = ": a picture of its shape needs about " + std::to_string(w) + "x" +
                    std::to_string(h);
            break;
        }
    }
    return "--size " + std::to_string(o.width) + "x" + std::to_string(o.height) +
           " leaves no room for the plot beside its axes, the colour bar and the title" + least;
}

std::string CheckFolder(const std::string& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status))
        return "cannot write into " + folder + ": no such folder";
    if (!fs::is_directory(status))
        return "cannot write into " + folder + ": it is not a folder";
    return {};
}

// An output of the job's own: a file in a folder, made before the file is read.
bool PrepareInFolder(const std::string& folder, const std::string& path, OutputFile& file,
                     std::ostream& out, OutputFile*& use, std::string& error) {
    if (folder.empty())
        return true;
    if (!file.Prepare(path, out, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    use = &file;
    return true;
}

std::string JsonPath(const std::optional<std::string>& path) {
    return path ? JsonString(*path) : "null";
}

// What the picture's size leaves for the plot, the folders named, and the outputs of a lone input,
// made first as measure's are, so that a place that cannot be written is known at once. The
// status to end with where one is wrong, else ExitOk.
int PrepareOutputs(const Options& o, OutputFile& png, OutputFile& csv, int& columns,
                   std::ostream& out, std::ostream& err) {
    if (const std::string why = CheckSize(o); !why.empty()) {
        err << "quorvane: " << why << "\n";
        return ExitUsage;
    }
    // One column of the matrix for each pixel column of the plot.
    columns = LayOutSpectrogram(o.width, o.height, o.hscale, o.range).Plot.width();
    for (const std::string* folder : {&o.outputDir, &o.csvDir})
        if (const std::string why = folder->empty() ? std::string() : CheckFolder(*folder);
            !why.empty()) {
            err << "quorvane: " << why << "\n";
            return ExitFailed;
        }
    std::string error;
    for (auto [file, path] : {std::pair{&png, &o.output}, std::pair{&csv, &o.csv}})
        if (!path->empty() && !file->Prepare(*path, out, error)) {
            err << "quorvane: cannot write " << *path << ": " << error << "\n";
            return ExitFailed;
        }
    return ExitOk;
}

} // namespace

int Spectrogram(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<Planned> plan;
    std::string why = PlanOutputs(o, plan);
    if (why.empty())
        why = CheckPlan(o, plan);
    if (!why.empty()) {
        err << "quorvane: " << why << "\n";
        return ExitUsage;
    }
    // The pictures' fonts, for the layout here and the painting on the workers.
    OffscreenApplication application;
    OutputFile png, csv;
    int columns = 0;
    if (const int status = PrepareOutputs(o, png, csv, columns, out, err); status != ExitOk)
        return status;
    // With the picture or the matrix on standard output, the summaries go to standard error.
    std::ostream& summary = png.IsStandardOutput() || csv.IsStandardOutput() ? err : out;

    StopSignals handled; // Ctrl+C and SIGTERM
    const std::atomic<bool>& stop = StopSignals::Requested();
    std::vector<SpectrogramReport> reports(o.inputs.size());
    const auto job = [&](std::size_t i) {
        SpectrogramReport& r = reports[i];
        OutputFile ownPng, ownCsv;
        SpectrogramOutputs outputs{o.output.empty() ? nullptr : &png, plan[i].Png,
                                   o.csv.empty() ? nullptr : &csv, plan[i].Csv};
        std::string failed;
        if (!PrepareInFolder(o.outputDir, plan[i].Png, ownPng, out, outputs.Png, failed) ||
            !PrepareInFolder(o.csvDir, plan[i].Csv, ownCsv, out, outputs.Csv, failed)) {
            r.Measure.summary.Source = o.inputs[i];
            r.Measure.summary.NanSamples = 0;
            Conclude(r.Measure, o, failed, false);
            return r.Measure.status;
        }
        r = SpectrogramFile(o, columns, o.inputs[i], outputs, stop);
        return r.Measure.status;
    };
    bool anyAnalysed = false;
    const auto deliver = [&](std::size_t i) {
        const SpectrogramReport& r = reports[i];
        if (o.json)
            summary << SummaryJson(r.Measure.summary,
                                   {{"png", JsonPath(r.Png)}, {"csv", JsonPath(r.Csv)}});
        if (!r.Measure.errors.empty())
            err << r.Measure.errors;
        anyAnalysed = anyAnalysed || r.Measure.summary.Blocks > 0;
        reports[i] = {};
    };
    const int status =
        RunFileJobs(o.inputs.size(), o.jobs ? o.jobs : DefaultWorkers(), job, deliver);
    if (stop.load())
        err << "quorvane: interrupted" << (anyAnalysed ? "; wrote what was analysed" : "") << "\n";
    return status;
}

} // namespace cli
