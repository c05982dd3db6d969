// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SpectrogramFile.h"

#include "cli/Commands.h"
#include "cli/FileJobs.h"
#include "cli/MeasurePicture.h"
#include "display/PictureText.h"
#include "display/SpectrogramPicture.h"
#include "dsp/SpectrogramColumns.h"

#include <memory>
#include <sstream>
#include <vector>

namespace cli {
namespace {

// A file's frames: its whole blocks less one, the first frame being its first two blocks.
std::uint64_t FramesOf(std::uint64_t samples) {
    // Integer division drops a partial last block: 10 whole blocks give 9 frames, and fewer than 2
    // give none.
    const std::uint64_t blocks = samples / BlockSamples;
    return blocks >= 2 ? blocks - 1 : 0;
}

// Each frame into a file's columns, laid out once the file's length is known.
class ColumnsOfFile : public FrameSink {
public:
    ColumnsOfFile(int columns, double firstFrameSeconds)
        : columns(columns), firstFrameSeconds(firstFrameSeconds) {}
    // The matrix is laid out for the file's number of frames once its length is known; Frame uses
    // it and so needs this call first.
    void Opened(std::uint64_t samples) override {
        matrix.emplace(
            SpectrogramColumns::ForFrames(FramesOf(samples), columns, firstFrameSeconds));
    }
    void Frame(const FixedComplex* spectrum) override { matrix->AddFrame(spectrum); }

    // Left empty where the file was never opened, which SpectrogramFile checks before writing
    // anything.
    std::optional<SpectrogramColumns> matrix;

private:
    int columns;
    double firstFrameSeconds;
};

void WriteFailed(SpectrogramReport& r, const std::string& path, const std::string& error) {
    // Messages are appended, so a failed picture and a failed table are both reported, and the
    // status can only get worse.
    r.Measure.errors += "quorvane: cannot write " + path + ": " + error + "\n";
    r.Measure.status = WorseStatus(r.Measure.status, ExitFailed);
}

bool WriteCsv(const SpectrogramColumns& matrix, OutputFile& file, std::string& error) {
    std::ostringstream text;
    // Only the filled columns are written, so a file stopped early gives a shorter table.
    if (!WriteSpectrogramCsv(matrix, text, matrix.Filled())) {
        error = "cannot make the table";
        return false;
    }
    // Commit runs only after a successful Write; when either fails, error holds why and the rename
    // is not made.
    return file.Write(text.view(), error) && file.Commit(error);
}

} // namespace

bool SpectrogramPng(const Options& o, const SpectrogramColumns& matrix, const std::string& path,
                    double seconds, std::string& png, std::string& error) {
    // Only filled columns are drawn, so a stopped analysis shows fewer columns against its own end
    // time.
    const int shown = matrix.Filled();
    std::vector<double> times;
    for (int c = 0; c < shown; ++c)
        times.push_back(matrix.ColumnStart(c));
    SpectrogramInput in;
    // A file's columns lie one after another, the first leftmost.
    in.Powers = matrix.ColumnPower(0);
    in.Columns = shown;
    in.ColumnTimes = times.data();
    // The time axis ends where the last filled column ends, not at the end of the file.
    in.EndTime = matrix.FilledEnd();
    in.Name = picture::FileTitle(path);
    // The title's length is the seconds measured, computed at the call from the samples read and
    // SampleRate.
    in.Length = seconds;
    in.HScale = o.hscale;
    in.Range = o.range;
    in.Width = o.width;
    in.Height = o.height;
    return EncodePng(SpectrogramPicture(in), png, error);
}

SpectrogramReport SpectrogramFile(const Options& o, int columns, const std::string& path,
                                  const SpectrogramOutputs& outputs,
                                  const std::atomic<bool>& stop) {
    SpectrogramReport r;
    auto m = std::make_unique<Measurement>();
    // The columns' times start at --start, or at 0 where it is not given.
    ColumnsOfFile sink(columns, o.start.value_or(0.0));
    r.Measure = MeasureFile(o, path, *m, stop, &sink);
    // Without a frame or an opened file nothing is written, and the report carries only the
    // measure's status and messages, with Png and Csv left empty.
    if (m->Frames() == 0 || !sink.matrix)
        return r;
    std::string error;
    if (outputs.Png) {
        std::string png;
        // The chain stops at the first step that fails, and error then holds that step's reason
        // for WriteFailed.
        if (SpectrogramPng(o, *sink.matrix, path, double(m->Samples()) / SampleRate, png, error) &&
            outputs.Png->Write(png, error) && outputs.Png->Commit(error))
            r.Png = outputs.PngPath;
        else
            WriteFailed(r, outputs.PngPath, error);
    }
    if (outputs.Csv) {
        // The table is still written where the picture failed.
        if (WriteCsv(*sink.matrix, *outputs.Csv, error))
            r.Csv = outputs.CsvPath;
        else
            WriteFailed(r, outputs.CsvPath, error);
    }
    return r;
}

} // namespace cli
