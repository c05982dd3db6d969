// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of sound over time as numbers: the bin powers of every analysed frame gathered into
// the columns of a picture. A column that covers several frames keeps, bin by bin, the greatest
// power among them, so that a click one frame long still shows; where columns are narrower than
// a frame, the frame repeats in each. Powers are on the scale of BinPower (dsp/SpectrumLevels),
// so PowerDbfs reads them as the levels of measure --csv.
//
// Two ways to fill it:
// - a file's: the number of frames is known up front (a file's whole blocks less one, the first
//   frame being its first two blocks), and so is the wanted width; which frames each column
//   takes is fixed at once, and frames are added in order;
// - a live one: one new column per frame, the last so many kept, the oldest dropped.
//
// Storage is fixed when it is made (columns x 2048 floats, about 9.8 MB at 1200 columns, whatever
// the length of the file); adding a frame allocates nothing.
#pragma once

#include "dsp/fft.h"
#include "format/AudioFormat.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

// Seconds from the start of one frame to the start of the next: one block.
constexpr double FrameHopSeconds = double(BlockSamples) / SampleRate;

class SpectrogramColumns {
public:
    // A file's picture: `frames` frames spread over `columns` columns (at least 1); the first
    // frame's first sample lies `firstFrameSeconds` into the file.
    static SpectrogramColumns ForFrames(std::uint64_t frames, int columns,
                                        double firstFrameSeconds = 0.0);
    // A live picture of the last `columns` frames (at least 1).
    static SpectrogramColumns Live(int columns);

    // The next frame, from the transform's output: its first BinCount points. A file's frames
    // past the number given go into its last column.
    void AddFrame(const FixedComplex* spectrum);
    // Starts again, empty, with frames counted from 0 (the live picture after Stop and Start).
    void Clear();
    // The live picture keeps its newest frames that fit in `columns` columns (at least 1).
    // Allocates; never per frame.
    void Resize(int columns);

    bool IsLive() const { return live; }
    int Columns() const { return columns; }
    std::uint64_t FramesAdded() const { return added; }
    // The columns that hold a frame: the live picture's newest min(FramesAdded, Columns); a
    // file's first ones, up to the column of the last frame added, which are all of them once
    // the frames announced are in (fewer where a file ended early or its reading was stopped).
    int Filled() const;
    // A file's picture: where the time of the frames added ends (ColumnStart(Columns()) once
    // they are all in), the end of the time that its first Filled() columns show.
    double FilledEnd() const;

    // Column c, 0 the leftmost (a live picture's oldest, its newest being Columns() - 1).
    // FirstFrame: the number of the first frame it holds, counted from the file's first frame
    // or from the live picture's last Clear; where columns are narrower than a frame, the frame
    // under its middle. A live picture's columns that hold no frame (before it has filled, or
    // after it grew) hold powers of 0 (minus infinity in dBFS); before the first frames fill
    // it, their numbers are negative.
    // ColumnStart: when the time it stands for begins, in seconds from the file's start or the
    // live picture's Clear. A frame stands for the block in its middle (from sample 1024 to
    // 3072 of its 4096), so that frames a block apart tile the time; the columns of a picture
    // narrower than its frames share that time evenly. ColumnStart(Columns()) is where the last
    // column's time ends.
    // ColumnPower: its powers, BinCount of them; a file's columns lie one after another, so
    // ColumnPower(0) starts them all.
    std::int64_t FirstFrame(int c) const;
    double ColumnStart(int c) const;
    const float* ColumnPower(int c) const;
    // PowerDbfs of one bin of column c.
    double LevelDbfs(int c, int bin) const;

private:
    SpectrogramColumns(bool live, std::uint64_t frames, int columns, double firstFrameSeconds);
    // The columns of a file's picture that take frame f: [first, last].
    void ColumnsOfFrame(std::uint64_t f, int& first, int& last) const;
    // The storage row that holds column c.
    std::size_t Slot(int c) const;

    bool live;
    std::uint64_t frames; // a file's: how many will come
    int columns;
    double firstFrameSeconds;
    std::uint64_t added = 0;
    std::vector<float> power; // columns x BinCount, in slot order
};

// The matrix as CSV: the header "time_s" and the frequencies of the 2048 bins in hertz, then
// one row per column (of the first `columns`, where that is not negative), its start in seconds
// and the level of each bin in dBFS ("-inf" where the power is 0). Numbers never depend on the
// locale. True when every byte was written.
bool WriteSpectrogramCsv(const SpectrogramColumns& matrix, std::ostream& out, int columns = -1);
