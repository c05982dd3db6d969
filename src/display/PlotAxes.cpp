// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/PlotAxes.h"

#include "display/FrequencyScale.h"
#include "display/Trace.h"
#include "dsp/ScaleCodes.h"
#include "format/AudioFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace {

// A number as text, `decimals` after the point with the trailing zeros dropped; never through
// the locale, which the toolkit sets from the environment.
std::string Decimal(double value, int decimals) {
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out(text, error == std::errc() ? end : text);
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.')
            out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

double Widest(const std::vector<AxisTick>& ticks, const LabelExtent& extent) {
    double widest = 0;
    for (const AxisTick& t : ticks)
        if (!t.Label.empty())
            widest = std::max(widest, extent(t.Label));
    return widest;
}

// Keeps labels in the order given as long as each stays LabelGap clear of those kept; the
// others lose their label and become minor ticks.
void KeepLabelsThatFit(std::vector<AxisTick>& ticks, const std::vector<std::size_t>& order,
                       const LabelExtent& extent) {
    struct Span {
        double low, high;
    };
    std::vector<Span> kept;
    for (const std::size_t i : order) {
        AxisTick& t = ticks[i];
        const double half = extent(t.Label) / 2;
        const Span span{t.At - half, t.At + half};
        const bool fits = std::none_of(kept.begin(), kept.end(), [&](const Span& k) {
            return span.low < k.high + LabelGap && k.low < span.high + LabelGap;
        });
        if (fits) {
            kept.push_back(span);
            t.Major = true;
        } else {
            t.Label.clear();
            t.Major = false;
        }
    }
}

// Drops unlabelled ticks that would stand closer than MinTickGap to the one kept before them.
void ThinMinorTicks(std::vector<AxisTick>& ticks) {
    std::vector<AxisTick> kept;
    for (AxisTick& t : ticks)
        if (t.Major || kept.empty() || t.At - kept.back().At >= MinTickGap)
            kept.push_back(std::move(t));
    ticks = std::move(kept);
}

// The smallest step (in the axis's units) whose labels, pixelsPerUnit apart per unit, have
// room; the largest when none has.
template <typename Step, std::size_t N>
Step RoomyStep(const Step (&steps)[N], double pixelsPerUnit, double widest) {
    for (const Step s : steps)
        if (double(s) * pixelsPerUnit >= widest + LabelGap)
            return s;
    return steps[N - 1];
}

// Ticks every `every` dB from 0 down to -range at `length` pixels for `range`, labelled every
// `labelled` dB that has room.
std::vector<AxisTick> DecibelAxis(int range, int length, const LabelExtent& extent) {
    const double perDb = double(length) / range;
    std::vector<AxisTick> probe{{0, true, "-" + std::to_string(range)}};
    static constexpr int Steps[] = {10, 20, 50};
    const int labelled = RoomyStep(Steps, perDb, Widest(probe, extent));
    std::vector<AxisTick> ticks;
    for (int off = 0; off <= range; off += 10) {
        AxisTick t{length - off * perDb, false, {}};
        if (off % labelled == 0) {
            t.Major = true;
            t.Label = std::to_string(-off);
        }
        ticks.push_back(t);
    }
    std::reverse(ticks.begin(), ticks.end()); // from the low end up
    ThinMinorTicks(ticks);
    return ticks;
}

std::vector<AxisTick> LinearLevelTicks(std::int32_t VScale, int length, const LabelExtent& extent) {
    // Sample value a on the window's linear scale is the display value a * VScale / 2.
    const double top = 2.0 * LevelAxisTop / VScale;
    const double perValue = double(length) / top;
    static constexpr int Steps[] = {128, 256, 512, 1024, 2048, 4096, 8192};
    auto label = [](int value) { return Decimal(value / 1024.0, 3) + "k"; };
    int step = Steps[std::size(Steps) - 1];
    for (const int s : Steps) {
        const double widest = std::max(extent(label(s)), extent(label(int(top / s) * s)));
        if (top / s <= 8.0 && s * perValue >= widest + LabelGap) {
            step = s;
            break;
        }
    }
    const int minor = step > 1024 && 1024 * perValue >= MinTickGap ? 1024 : step;
    std::vector<AxisTick> ticks;
    for (int value = 0; value <= top; value += minor) {
        const bool labelled = value % step == 0;
        ticks.push_back({value * perValue, labelled, labelled ? label(value) : std::string()});
    }
    return ticks;
}

std::vector<AxisTick> SquareRootLevelTicks(int length, const LabelExtent& extent) {
    // The window's square root of a Magnitude m is sqrt(m) * 128, and a sine of amplitude a
    // gives m = a / 2: full scale, 32768, at the top.
    static constexpr int Values[] = {0, 1024, 2048, 4096, 8192, 16384, 32768};
    std::vector<AxisTick> ticks;
    for (const int a : Values)
        ticks.push_back({std::sqrt(a / 32768.0) * length, true, std::to_string(a / 1024) + "k"});
    KeepLabelsThatFit(ticks, {0, 6, 4, 2, 5, 3, 1}, extent);
    return ticks;
}

std::string Clock(long seconds, bool hours) {
    char text[32];
    const long s = seconds % 60, m = seconds / 60;
    if (hours) {
        const auto end = std::to_chars(text, text + sizeof text, m / 60).ptr;
        return std::string(text, end) + ":" + char('0' + m % 60 / 10) + char('0' + m % 10) + ":" +
               char('0' + s / 10) + char('0' + s % 10);
    }
    const auto end = std::to_chars(text, text + sizeof text, m).ptr;
    return std::string(text, end) + ":" + char('0' + s / 10) + char('0' + s % 10);
}

} // namespace

FrequencyAxis::FrequencyAxis(std::int32_t HScale, int length)
    : hscale(HScale), length(length), lastColumn(TraceColumn(TraceBins - 1, HScale)),
      scale(double(length) / (lastColumn + 1)) {}

double FrequencyAxis::OfBin(std::int32_t k) const {
    return OfColumn(TraceColumn(k, hscale));
}

double FrequencyAxis::OfFrequency(std::int32_t f) const {
    return OfColumn(FrequencyColumn(f, hscale));
}

int FrequencyAxis::PixelOfBin(std::int32_t k) const {
    return std::clamp(int(OfBin(k)), 0, length - 1);
}

std::vector<AxisTick> FrequencyTicks(const FrequencyAxis& axis, const LabelExtent& extent) {
    const std::int32_t HScale = axis.HScale();
    std::vector<AxisTick> ticks;
    std::vector<std::int32_t> frequencies;
    for (std::int32_t f = 0; f <= LastMarkedFrequency; f += MarkedFrequencyStep) {
        FrequencyMark mark = FrequencyMarkAt(f, HScale);
        if (!mark.Tick || FrequencyColumn(f, HScale) > axis.LastColumn())
            continue;
        ticks.push_back({axis.OfFrequency(f), false, std::move(mark.Label)});
        frequencies.push_back(f);
    }
    if (IsLogarithmicFrequency(HScale)) {
        // The round frequencies first, then the window's others.
        static constexpr std::int32_t Order[] = {100,  1000,  10000, 200,   2000, 500,
                                                 5000, 22000, 3000,  15000, 7000};
        std::vector<std::size_t> order;
        for (const std::int32_t f : Order)
            if (const auto at = std::find(frequencies.begin(), frequencies.end(), f);
                at != frequencies.end())
                order.push_back(std::size_t(at - frequencies.begin()));
        KeepLabelsThatFit(ticks, order, extent);
    } else {
        // The window leaves the odd kHz unlabelled at HScale 3.
        const double perKhz = axis.PixelsPerColumn() * 1000.0 * FrameSamples / SampleRate / HScale;
        static constexpr int AnySteps[] = {1, 2, 5, 10};
        static constexpr int EvenSteps[] = {2, 4, 10};
        const int step = HScale == 3 ? RoomyStep(EvenSteps, perKhz, Widest(ticks, extent))
                                     : RoomyStep(AnySteps, perKhz, Widest(ticks, extent));
        static constexpr int MinorSteps[] = {100, 500, 1000};
        int minor = step * 1000;
        for (const int m : MinorSteps)
            if (m * perKhz / 1000 >= MinTickGap) {
                minor = m;
                break;
            }
        std::vector<AxisTick> kept;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const std::int32_t f = frequencies[i];
            AxisTick& t = ticks[i];
            t.Major = f % (step * 1000) == 0;
            if (!t.Major)
                t.Label.clear();
            if (t.Major || f % minor == 0)
                kept.push_back(std::move(t));
        }
        ticks = std::move(kept);
    }
    ThinMinorTicks(ticks);
    return ticks;
}

double LevelAxisAt(double displayValue, int length) {
    return displayValue / LevelAxisTop * length;
}

std::vector<AxisTick> LevelTicks(std::int32_t VScale, int length, const LabelExtent& extent) {
    switch (VerticalFamily(VScale)) {
    case ScaleFamily::Logarithmic:
    case ScaleFamily::HearingLevel:
        return DecibelAxis(VScale, length, extent);
    case ScaleFamily::SquareRoot:
        return SquareRootLevelTicks(length, extent);
    case ScaleFamily::Linear:
        break;
    }
    // A magnification of zero or less has no axis, as in the window.
    return VScale > 0 ? LinearLevelTicks(VScale, length, extent) : std::vector<AxisTick>{};
}

std::string LevelAxisTitle(std::int32_t VScale) {
    switch (VerticalFamily(VScale)) {
    case ScaleFamily::Logarithmic:
        return "dBFS";
    case ScaleFamily::HearingLevel:
        return "dB HL";
    case ScaleFamily::SquareRoot:
        return "amplitude, square root";
    case ScaleFamily::Linear:
        break;
    }
    return "amplitude, x" + std::to_string(VScale) + " linear";
}

std::vector<AxisTick> DecibelTicks(int range, int length, const LabelExtent& extent) {
    return DecibelAxis(range, length, extent);
}

std::vector<AxisTick> TimeTicks(double first, double last, int length, const LabelExtent& extent) {
    const double span = last - first;
    if (!(span > 0) || length <= 0)
        return {};
    static constexpr double Steps[] = {0.01, 0.02, 0.05, 0.1,  0.2,   0.5,   1,    2,
                                       5,    10,   15,   30,   60,    120,   300,  600,
                                       900,  1800, 3600, 7200, 14400, 28800, 86400};
    const bool clock = span >= 60;
    const bool hours = span >= 3600;
    auto label = [&](double t, double step) {
        if (clock)
            return Clock(std::lround(t), hours);
        return Decimal(t, step >= 1 ? 0 : step >= 0.1 ? 1 : 2);
    };
    const double perSecond = length / span;
    // Multiples of the step counted in whole steps, so that no sum of tenths drifts.
    auto ticksAt = [&](double step) {
        std::vector<AxisTick> ticks;
        for (auto n = std::int64_t(std::ceil(first / step - 1e-9)); n * step <= last + 1e-9; ++n) {
            const double t = double(n) * step;
            ticks.push_back({(t - first) * perSecond, true, label(t, step)});
        }
        return ticks;
    };
    for (const double s : Steps) {
        // Steps finer than a second do not go with m:ss, and steps that would put labels
        // closer than the gap cannot have room.
        if ((clock && s < 1) || s * perSecond < LabelGap)
            continue;
        std::vector<AxisTick> ticks = ticksAt(s);
        if (s * perSecond >= Widest(ticks, extent) + LabelGap)
            return ticks;
    }
    return ticksAt(Steps[std::size(Steps) - 1]);
}

std::string TimeAxisTitle(double first, double last) {
    const double span = last - first;
    return span >= 3600 ? "time (h:mm:ss)" : span >= 60 ? "time (m:ss)" : "time (s)";
}

std::string Duration(double seconds) {
    if (!(seconds >= 0))
        return "0 s";
    if (const double tenths = std::round(seconds * 10) / 10; tenths < 60)
        return Decimal(tenths, 1) + " s";
    const long whole = std::lround(seconds);
    return Clock(whole, whole >= 3600);
}
