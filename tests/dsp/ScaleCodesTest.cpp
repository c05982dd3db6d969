// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/ScaleCodes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// One vertical scale code and the family it must fall into.
struct VerticalCase {
    std::int32_t VScale;
    ScaleFamily Family;
};

// The menu's codes, the edges of the comparisons, and codes no menu sets.
constexpr VerticalCase VerticalCases[] = {
    {1, ScaleFamily::Linear},         {2, ScaleFamily::Linear},
    {32, ScaleFamily::Linear},        {40, ScaleFamily::Linear},
    {41, ScaleFamily::Logarithmic},   {100, ScaleFamily::Logarithmic},
    {130, ScaleFamily::Logarithmic},  {70, ScaleFamily::HearingLevel},
    {120, ScaleFamily::HearingLevel}, {-2, ScaleFamily::SquareRoot},
    {-1, ScaleFamily::Linear},        {-3, ScaleFamily::Linear},
    {0, ScaleFamily::Linear},         {69, ScaleFamily::Logarithmic},
};

// Codes 70 and 120 are hearing level, but 69, 100 and 130 are plain logarithmic; 40 is the last
// linear code and 41 the first logarithmic one; only -2 is square root, while 0, -1 and -3 fall
// back to linear.
TEST(ScaleCodes, VerticalFamilies) {
    for (const auto& c : VerticalCases) {
        // Labels any failure with the code under test.
        SCOPED_TRACE(c.VScale);
        EXPECT_EQ(VerticalFamily(c.VScale), c.Family);
        // Each test answers for its family alone; dB HL is one of the logarithmic scales.
        EXPECT_EQ(IsLogarithmic(c.VScale),
                  c.Family == ScaleFamily::Logarithmic || c.Family == ScaleFamily::HearingLevel);
        EXPECT_EQ(IsHearingLevel(c.VScale), c.Family == ScaleFamily::HearingLevel);
        EXPECT_EQ(IsSquareRoot(c.VScale), c.Family == ScaleFamily::SquareRoot);
        EXPECT_EQ(IsLinear(c.VScale), c.Family == ScaleFamily::Linear);
    }
}

// Horizontal codes 1 to 3 are linear frequency, and -1 is logarithmic frequency, which
// IsLogarithmicFrequency must report alone.
TEST(ScaleCodes, HorizontalFamilies) {
    const struct {
        std::int32_t HScale;
        ScaleFamily Family;
    } cases[] = {{1, ScaleFamily::Linear},
                 {2, ScaleFamily::Linear},
                 {3, ScaleFamily::Linear},
                 {-1, ScaleFamily::Logarithmic}};
    for (const auto& c : cases) {
        EXPECT_EQ(HorizontalFamily(c.HScale), c.Family) << c.HScale;
        EXPECT_EQ(IsLogarithmicFrequency(c.HScale), c.Family == ScaleFamily::Logarithmic)
            << c.HScale;
    }
}

} // namespace
