// SPDX-License-Identifier: GPL-3.0-or-later
// Where the ticks of a picture's axes stand and what they read, for the pictures of a spectrum
// and of a spectrogram and for the live spectrogram: frequency in Hz and kHz under each
// horizontal scale, the level in dB or the window's linear marks, time in s or m:ss. Plain
// geometry, no painting: positions are pixels along an axis from its low end (0 Hz, the bottom
// of a level scale, the first instant), so one set of ticks serves an axis laid either way.
//
// The frequency axis is the trace's: each bin stands in the column TraceColumn gives it under
// the horizontal scale, and each frequency mark where FrequencyColumn puts it, but the columns
// are stretched (or squeezed) to fill the axis, whatever its length.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AxisTick {
    double At = 0;      // pixels from the axis's low end
    bool Major = false; // a long tick, with a grid line across the plot
    std::string Label;  // empty: none
};

// How far a label reaches along the axis, in pixels: its width on a horizontal axis, its height
// on a vertical one. The painter measures with its font; tests with a rule of their own.
using LabelExtent = std::function<double(const std::string&)>;

// Labels keep at least this many pixels between them; ticks closer than MinTickGap are thinned.
constexpr double LabelGap = 6.0;
constexpr double MinTickGap = 3.0;

// The trace's columns spread over `length` pixels: column c covers [c, c + 1) * length /
// (last column + 1), and a bin or a frequency stands at the middle of its column.
class FrequencyAxis {
public:
    FrequencyAxis(std::int32_t HScale, int length);

    std::int32_t HScale() const { return hscale; }
    int Length() const { return length; }
    // The column of the last bin, 2047 at HScale 1, 896 on the logarithmic scale.
    std::int32_t LastColumn() const { return lastColumn; }
    double PixelsPerColumn() const { return scale; }
    double OfColumn(std::int32_t column) const { return (column + 0.5) * scale; }
    double OfBin(std::int32_t k) const;
    double OfFrequency(std::int32_t f) const; // f a multiple of 100 Hz
    // The whole pixel a bin falls in, 0 .. Length() - 1.
    int PixelOfBin(std::int32_t k) const;

private:
    std::int32_t hscale;
    int length;
    std::int32_t lastColumn;
    double scale; // pixels per column
};

// The window's frequency marks that fall on the axis: every 100 Hz (short ticks, thinned where
// they would crowd) and the kHz or labelled ones long. Labels as the window writes them
// ("%iHz", "%ikHz"); on the linear scales every 1, 2, 5 or 10 kHz (2, 4 or 10 at HScale 3,
// where the window leaves the odd ones bare), the closest that leaves room; on the logarithmic
// one as many of the window's eleven as fit, the round ones first.
std::vector<AxisTick> FrequencyTicks(const FrequencyAxis& axis, const LabelExtent& extent);

// The vertical scale of a picture: display values (as DisplayMapping gives them) from 0 at the
// bottom to the reference level 16384 at the top, which is 0 dB on the dB scales, a full-scale
// tone on the square-root one and a full-scale tone divided by the magnification on the linear
// ones: the window's trace panel as if it were 512 rows high, stretched to `length` pixels.
constexpr double LevelAxisTop = 16384.0;
double LevelAxisAt(double displayValue, int length);

// The window's amplitude marks on that axis: every 10 dB labelled "0", "-10", ... (every 20 or
// 50 dB where the labels would crowd); on the linear scales the sample values in k (1024) as the
// window writes them, at the finest power-of-two step from 128 to 8192 that shows at most eight
// labels above 0 and leaves room for them (0.125k, ... 1k, 2k, ...), with a short tick every 1k
// where those have room; on the square-root scale, where the window draws none, 0k, 1k, 2k, 4k
// ... 32k, as many as fit.
std::vector<AxisTick> LevelTicks(std::int32_t VScale, int length, const LabelExtent& extent);

// What the level axis measures: "dBFS", "dB HL" or "amplitude, x2 linear" and the like.
std::string LevelAxisTitle(std::int32_t VScale);

// A colour bar for levels from -range dBFS (at 0) to 0 dBFS (at length): every 10 dB, labelled
// "0", "-10", ... or every 20 or 50 dB where the labels would crowd.
std::vector<AxisTick> DecibelTicks(int range, int length, const LabelExtent& extent);

// Time from `first` to `last` seconds over `length` pixels, at the roundest step that leaves
// room for its labels: plain seconds ("0", "0.5", "12") while the span is under a minute, m:ss
// ("1:30") from a minute and h:mm:ss from an hour.
std::vector<AxisTick> TimeTicks(double first, double last, int length, const LabelExtent& extent);

// The axis title that goes with TimeTicks: "time (s)", "time (m:ss)" or "time (h:mm:ss)".
std::string TimeAxisTitle(double first, double last);

// A length of time as a person reads it: "0.4 s", "12.5 s", "3:07", "1:02:03"; locale-free.
std::string Duration(double seconds);
