// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SpectrogramColumns.h"

#include "dsp/SpectrumLevels.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace {

// Column c of a file's picture of F frames in C columns: where C <= F, it takes the frames from
// floor(c F / C) up to the next column's first; where C > F, the one frame under its middle,
// floor((2c + 1) F / 2C).
std::uint64_t FirstFrameOf(std::uint64_t c, std::uint64_t frames, std::uint64_t columns) {
    if (columns <= frames)
        return c * frames / columns;
    return (2 * c + 1) * frames / (2 * columns);
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

} // namespace

SpectrogramColumns::SpectrogramColumns(bool live, std::uint64_t frames, int columns,
                                       double firstFrameSeconds)
    : live(live), frames(frames), columns(std::max(1, columns)),
      firstFrameSeconds(firstFrameSeconds), power(std::size_t(this->columns) * BinCount, 0.0f) {}

SpectrogramColumns SpectrogramColumns::ForFrames(std::uint64_t frames, int columns,
                                                 double firstFrameSeconds) {
    return SpectrogramColumns(false, frames, columns, firstFrameSeconds);
}

SpectrogramColumns SpectrogramColumns::Live(int columns) {
    return SpectrogramColumns(true, 0, columns, 0.0);
}

void SpectrogramColumns::ColumnsOfFrame(std::uint64_t f, int& first, int& last) const {
    const auto C = std::uint64_t(columns);
    const std::uint64_t F = frames;
    if (F == 0 || f >= F) {
        first = last = columns - 1;
        return;
    }
    if (C <= F) {
        // One column holds f: the last whose first frame is at most f, c F < (f + 1) C.
        first = last = int(CeilDiv((f + 1) * C, F) - 1);
        return;
    }
    // Those whose middle lies in frame f: 2 f C <= (2c + 1) F < 2 (f + 1) C.
    auto firstAtOrAfter = [&](std::uint64_t g) -> std::uint64_t {
        const std::uint64_t twice = 2 * g * C;
        return twice <= F ? 0 : CeilDiv(twice - F, 2 * F);
    };
    first = int(firstAtOrAfter(f));
    last = int(std::min(C, firstAtOrAfter(f + 1)) - 1);
}

std::size_t SpectrogramColumns::Slot(int c) const {
    if (!live)
        return std::size_t(c);
    const std::int64_t n = FirstFrame(c);
    const std::int64_t C = columns;
    return std::size_t(((n % C) + C) % C);
}

void SpectrogramColumns::AddFrame(const FixedComplex* spectrum) {
    if (live) {
        float* column = &power[std::size_t(added % std::uint64_t(columns)) * BinCount];
        for (int j = 0; j < BinCount; ++j)
            column[j] = float(BinPower(spectrum[j]));
        ++added;
        return;
    }
    int first = 0, last = 0;
    ColumnsOfFrame(added, first, last);
    float* column = &power[std::size_t(first) * BinCount];
    for (int j = 0; j < BinCount; ++j)
        column[j] = std::max(column[j], float(BinPower(spectrum[j])));
    // Columns narrower than a frame repeat it.
    for (int c = first + 1; c <= last; ++c)
        std::copy_n(column, BinCount, &power[std::size_t(c) * BinCount]);
    ++added;
}

void SpectrogramColumns::Clear() {
    std::fill(power.begin(), power.end(), 0.0f);
    added = 0;
}

void SpectrogramColumns::Resize(int wanted) {
    wanted = std::max(1, wanted);
    if (!live || wanted == columns)
        return;
    std::vector<float> resized(std::size_t(wanted) * BinCount, 0.0f);
    const std::uint64_t kept = std::uint64_t(std::min(Filled(), wanted));
    for (std::uint64_t n = added - kept; n < added; ++n)
        std::copy_n(&power[std::size_t(n % std::uint64_t(columns)) * BinCount], BinCount,
                    &resized[std::size_t(n % std::uint64_t(wanted)) * BinCount]);
    power = std::move(resized);
    columns = wanted;
}

int SpectrogramColumns::Filled() const {
    if (live)
        return int(std::min(added, std::uint64_t(columns)));
    if (added >= frames)
        return columns;
    // The columns whose first frame has come: FirstFrame rises with the column.
    int filled = 0;
    for (int step = 1 << 30; step > 0; step >>= 1)
        if (filled + step <= columns && std::uint64_t(FirstFrame(filled + step - 1)) < added)
            filled += step;
    return filled;
}

double SpectrogramColumns::FilledEnd() const {
    const double framesEnd =
        firstFrameSeconds + FrameHopSeconds / 2 + double(added) * FrameHopSeconds;
    // Frames past those announced lengthen the last column.
    return added >= frames ? framesEnd : std::min(framesEnd, ColumnStart(Filled()));
}

std::int64_t SpectrogramColumns::FirstFrame(int c) const {
    if (live)
        return std::int64_t(added) - columns + c;
    return std::int64_t(FirstFrameOf(std::uint64_t(c), frames, std::uint64_t(columns)));
}

double SpectrogramColumns::ColumnStart(int c) const {
    // Each frame stands for the block in its middle, from a quarter to three quarters of it:
    // frames a block apart tile the time without gaps or overlaps.
    const double firstBlock = firstFrameSeconds + FrameHopSeconds / 2;
    if (live || std::uint64_t(columns) <= frames)
        return firstBlock + double(FirstFrame(c)) * FrameHopSeconds;
    // Narrower than a frame: the columns share out the frames' time evenly.
    return firstBlock + double(c) * double(frames) / columns * FrameHopSeconds;
}

const float* SpectrogramColumns::ColumnPower(int c) const {
    return &power[Slot(c) * BinCount];
}

double SpectrogramColumns::LevelDbfs(int c, int bin) const {
    return PowerDbfs(ColumnPower(c)[bin]);
}

bool WriteSpectrogramCsv(const SpectrogramColumns& matrix, std::ostream& out, int columns) {
    columns = columns < 0 ? matrix.Columns() : std::min(columns, matrix.Columns());
    std::string line = "time_s";
    line.reserve(std::size_t(BinCount) * 12);
    for (int j = 0; j < BinCount; ++j) {
        line += ',';
        AppendFixed(line, BinFrequency(j), 3);
    }
    line += '\n';
    out.write(line.data(), std::streamsize(line.size()));
    for (int c = 0; c < columns && out; ++c) {
        line.clear();
        AppendFixed(line, matrix.ColumnStart(c), 6);
        const float* power = matrix.ColumnPower(c);
        for (int j = 0; j < BinCount; ++j) {
            line += ',';
            AppendFixed(line, PowerDbfs(power[j]), 2);
        }
        line += '\n';
        out.write(line.data(), std::streamsize(line.size()));
    }
    out.flush();
    return bool(out);
}
