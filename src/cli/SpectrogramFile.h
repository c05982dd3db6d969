// SPDX-License-Identifier: GPL-3.0-or-later
// One sound file's spectrogram: the file measured as measure measures it, each frame's bin
// powers gathered into the picture's columns as soon as it is analysed, then the picture (PNG)
// and the matrix (CSV) of what was analysed, each written whole or not at all. Each call keeps
// to its own objects, so several run at once on worker threads; the picture's fonts need an
// application object made beforehand on the calling thread.
#pragma once

#include "cli/MeasureFile.h"
#include "cli/Options.h"
#include "cli/OutputFile.h"

#include <atomic>
#include <optional>
#include <string>

class SpectrogramColumns;

namespace cli {

// Where one file's spectrogram goes: each output prepared, or null where not asked for.
struct SpectrogramOutputs {
    OutputFile* Png = nullptr;
    std::string PngPath;
    OutputFile* Csv = nullptr;
    std::string CsvPath;
};

struct SpectrogramReport {
    MeasureReport Measure;
    // The outputs as named, once written; none where not asked for or not written.
    std::optional<std::string> Png, Csv;
};

// The spectrogram of the file at path in `columns` columns (the plot's width in pixels), into
// the outputs. Between blocks it looks at stop; once stop is set it writes what it has.
SpectrogramReport SpectrogramFile(const Options& o, int columns, const std::string& path,
                                  const SpectrogramOutputs& outputs, const std::atomic<bool>& stop);

// The picture of a file's matrix (its filled columns) as the bytes of a PNG file, under a title
// with the file's name and the seconds analysed.
bool SpectrogramPng(const Options& o, const SpectrogramColumns& matrix, const std::string& path,
                    double seconds, std::string& png, std::string& error);

} // namespace cli
