// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/ColourMap.h"

#include "dsp/ScaleCodes.h"
#include "dsp/SpectrumLevels.h"

#include <algorithm>
#include <numbers>

namespace {

// A path through the Oklab colour space (Ottosson, 2020), where equal steps of L look equally
// far apart: L rises in equal steps, the hue turns from violet through red to yellow, and the
// chroma swells in the middle and is cut back wherever sRGB cannot show it, so that no channel
// is clipped and the lightness stays exactly on its line.
constexpr double FirstLightness = 0.12;
constexpr double LastLightness = 0.97;
constexpr double FirstHueDegrees = 285.0;
constexpr double HueTurnDegrees = 185.0;
constexpr double PeakChroma = 0.19;

struct LinearRgb {
    double r, g, b;
};

LinearRgb FromOklab(double L, double a, double b) {
    const double l = L + 0.3963377774 * a + 0.2158037573 * b;
    const double m = L - 0.1055613458 * a - 0.0638541728 * b;
    const double s = L - 0.0894841775 * a - 1.2914855480 * b;
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    return {+4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
            -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
            -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3};
}

bool InGamut(const LinearRgb& c) {
    constexpr double slack = 1e-9;
    return c.r >= -slack && c.r <= 1 + slack && c.g >= -slack && c.g <= 1 + slack &&
           c.b >= -slack && c.b <= 1 + slack;
}

// The sRGB transfer curve, to 0..255.
std::uint32_t Encode(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    const double v =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return std::uint32_t(std::lround(v * 255.0));
}

std::uint32_t Step(int i) {
    const double t = double(i) / (ColourSteps - 1);
    const double L = FirstLightness + (LastLightness - FirstLightness) * t;
    const double hue = (FirstHueDegrees + HueTurnDegrees * t) * std::numbers::pi / 180.0;
    // Greatest in the middle; none at the dark end, where near black leaves no room, and some
    // left at the light end, a pale yellow rather than white.
    const double arch = std::sin(std::numbers::pi * t);
    double high = PeakChroma * (t < 0.5 ? arch : 0.3 + 0.7 * arch);
    LinearRgb c = FromOklab(L, high * std::cos(hue), high * std::sin(hue));
    if (!InGamut(c)) {
        double low = 0.0;
        for (int n = 0; n < 40; ++n) {
            const double mid = 0.5 * (low + high);
            if (InGamut(FromOklab(L, mid * std::cos(hue), mid * std::sin(hue))))
                low = mid;
            else
                high = mid;
        }
        c = FromOklab(L, low * std::cos(hue), low * std::sin(hue));
    }
    return 0xff000000u | Encode(c.r) << 16 | Encode(c.g) << 8 | Encode(c.b);
}

} // namespace

const std::array<std::uint32_t, ColourSteps>& ColourTable() {
    static const auto table = [] {
        std::array<std::uint32_t, ColourSteps> t{};
        for (int i = 0; i < ColourSteps; ++i)
            t[std::size_t(i)] = Step(i);
        return t;
    }();
    return table;
}

int ColourRange(std::int32_t VScale) {
    return IsLogarithmic(VScale) ? VScale : 100;
}

PowerSteps::PowerSteps(int range) : Range(range), Least{} {
    // ColourStep rounds: step i begins half a step below its level, (i - 1/2) / (steps - 1) of
    // the range above -range dBFS. PowerDbfs(1) is the level of a power of 1.
    const double unit = PowerDbfs(1.0);
    for (int i = 1; i < ColourSteps; ++i) {
        const double level = (i - 0.5) * range / (ColourSteps - 1) - range;
        Least[std::size_t(i)] = float(std::pow(10.0, (level - unit) / 10.0));
    }
}

int PowerSteps::Step(float power) const {
    if (!(power > 0.0f))
        return 0;
    return int(std::upper_bound(Least.begin() + 1, Least.end(), power) - Least.begin()) - 1;
}
