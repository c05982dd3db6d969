// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Trace.h"
#include "display/Pixels.h"

#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Opaque colours in the 0xAARRGGBB form that QImage::pixel returns, so a surface pixel can be
// compared with them directly.
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;
constexpr QRgb Red = 0xFFFF0000;

using Values = std::array<std::int32_t, TraceBins>;

// One expectation: bin k, under horizontal scale HScale, is drawn in column x.
struct ColumnCase {
    std::int32_t k, HScale, x;
};

TEST(TraceColumn, FollowsEachHorizontalScale) {
    // Scale 1 gives one column per bin, 2 halves the bin (63 to 31) and 3 divides by three and
    // truncates (63 and 64 both to 21). On -1 the spacing shrinks as bins rise: bins 0 to 2 share
    // column 0, bin 3 jumps to 61, 191 and 192 share 593, and 2047 ends on 896.
    const ColumnCase cases[] = {
        {0, 1, 0},      {63, 1, 63},    {64, 1, 64},     {2047, 1, 2047}, {0, 2, 0},
        {63, 2, 31},    {64, 2, 32},    {2047, 2, 1023}, {63, 3, 21},     {64, 3, 21},
        {2047, 3, 682}, {0, -1, 0},     {1, -1, 0},      {2, -1, 0},      {3, -1, 61},
        {4, -1, 98},    {5, -1, 126},   {6, -1, 150},    {7, -1, 169},    {63, -1, 451},
        {191, -1, 593}, {192, -1, 593}, {1984, -1, 892}, {2047, -1, 896},
    };
    for (const ColumnCase& c : cases)
        EXPECT_EQ(TraceColumn(c.k, c.HScale), c.x) << "bin " << c.k << " HScale " << c.HScale;
}

// One expectation for a column: whether it stands for any bin and, if so, the first and last bin
// of its range.
struct BinsCase {
    std::int32_t x, HScale;
    bool found;
    std::int32_t first, last;
};

TEST(TraceColumnBins, GivesTheBinsEachColumnStandsFor) {
    // At scale 3, column 21 holds bins 63 to 65 because all three divide down to 21. Past the last
    // bin's column (2048, 1024, 683, 897) and at -1 nothing is found. On -1, column 30 lies
    // between bin 2 (column 0) and bin 3 (column 61), so it gives the pair 2 and 3.
    const BinsCase cases[] = {
        {0, 1, true, 0, 0},     {93, 1, true, 93, 93},       {2047, 1, true, 2047, 2047},
        {2048, 1, false, 0, 0}, {-1, 1, false, 0, 0},        {0, 2, true, 0, 1},
        {46, 2, true, 92, 93},  {1023, 2, true, 2046, 2047}, {1024, 2, false, 0, 0},
        {21, 3, true, 63, 65},  {682, 3, true, 2046, 2047},  {683, 3, false, 0, 0},
        {0, -1, true, 0, 2},    {30, -1, true, 2, 3},        {61, -1, true, 3, 3},
        {62, -1, true, 3, 4},   {896, -1, true, 2038, 2047}, {897, -1, false, 0, 0},
    };
    for (const BinsCase& c : cases) {
        // Seeded with -1 so that a call reporting found without writing the range fails the
        // comparisons below.
        BinRange bins{-1, -1};
        ASSERT_EQ(TraceColumnBins(c.x, c.HScale, bins), c.found) << c.x << " " << c.HScale;
        if (!c.found)
            continue;
        EXPECT_EQ(bins.First, c.first) << c.x << " " << c.HScale;
        EXPECT_EQ(bins.Last, c.last) << c.x << " " << c.HScale;
    }
    // Under every scale each bin is found in its own column, and a column's range holds only
    // bins drawn in it, or the two whose segment crosses it.
    for (const std::int32_t HScale : {1, 2, 3, -1}) {
        // Every column up to the last bin's must report a range, including the columns that -1
        // leaves between distant bins.
        for (std::int32_t x = 0; x <= TraceColumn(TraceBins - 1, HScale); ++x) {
            BinRange bins{};
            ASSERT_TRUE(TraceColumnBins(x, HScale, bins)) << x;
            // If the range's first bin is drawn in this column, then the column owns every bin in
            // the range.
            if (TraceColumn(bins.First, HScale) == x) {
                for (std::int32_t k = bins.First; k <= bins.Last; ++k)
                    EXPECT_EQ(TraceColumn(k, HScale), x) << k;
            } else {
                // Otherwise the column is crossed by the segment between two neighbouring bins,
                // one drawn left of it and one right of it.
                EXPECT_EQ(bins.Last, bins.First + 1);
                EXPECT_LT(TraceColumn(bins.First, HScale), x);
                EXPECT_GT(TraceColumn(bins.Last, HScale), x);
            }
        }
    }
}

struct RowCase {
    std::int32_t v, H, y;
};

// The row is the bottom row minus the value divided by 32, truncated. So 31 stays on 390 and 32
// rises to 389. The row is not clamped: 32 * 391 gives -1, and 1 << 30 gives 390 - 2^25 without
// overflow.
TEST(TraceRow, OneRowPerThirtyTwoUnitsAboveTheBottomRow) {
    const RowCase cases[] = {
        {0, 391, 390},      {31, 391, 390},      {32, 391, 389},
        {32 * 390, 391, 0}, {32 * 391, 391, -1}, {1 << 30, 391, 390 - (1 << 25)},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(TraceRow(c.v, c.H, 32), c.y) << c.v;
}

struct SliceCase {
    std::int32_t HScale;
    int slice;
    LONG eraseLeft, eraseRight, firstX, lastX;
};

TEST(TraceSliceGeometry, ErasesFromTheFirstColumnToOnePastTheLast) {
    // Slice 1 at scale 1 starts at bin 64, so a slice has 64 points. The exclusive right edge is
    // the last point's column plus two (63 to 65), which overlaps the next slice's first column
    // (64). Across the cases, the erase rectangle spans the full panel height.
    const SliceCase cases[] = {
        {1, 0, 0, 65, 0, 63},   {1, 1, 64, 129, 64, 127}, {1, 31, 1984, 2049, 1984, 2047},
        {2, 0, 0, 33, 0, 31},   {2, 1, 32, 65, 32, 63},   {3, 0, 0, 23, 0, 21},
        {3, 1, 21, 44, 21, 42}, {-1, 0, 0, 453, 0, 451},  {-1, 31, 892, 898, 892, 896},
    };
    // All zero, because the columns do not depend on the values.
    Values values{};
    for (const SliceCase& c : cases) {
        TraceSlice slice;
        TraceSliceGeometry(values.data(), c.slice, c.HScale, 32, 391, slice);
        EXPECT_EQ(slice.Erase.left, c.eraseLeft) << c.HScale << "/" << c.slice;
        EXPECT_EQ(slice.Erase.right, c.eraseRight) << c.HScale << "/" << c.slice;
        EXPECT_EQ(slice.Erase.top, 0);
        EXPECT_EQ(slice.Erase.bottom, 391);
        EXPECT_EQ(slice.Points[0].x, c.firstX) << c.HScale << "/" << c.slice;
        EXPECT_EQ(slice.Points[TraceSlicePoints - 1].x, c.lastX) << c.HScale << "/" << c.slice;
        for (int i = 0; i < TraceSlicePoints; ++i)
            ASSERT_EQ(slice.Points[i].x, TraceColumn(c.slice * TraceSlicePoints + i, c.HScale));
    }
}

TEST(TraceSliceGeometry, PointsTakeTheRowOfTheirBin) {
    Values values{};
    for (int k = 0; k < TraceBins; ++k)
        values[k] = k * 37;
    TraceSlice slice;
    // Slice 5 at scale 1 starts at bin 320. Its value is 320 * 37 = 11840, which maps to row 390 -
    // 370 = 20.
    TraceSliceGeometry(values.data(), 5, 1, 32, 391, slice);
    for (int i = 0; i < TraceSlicePoints; ++i)
        EXPECT_EQ(slice.Points[i].y, 390 - (320 + i) * 37 / 32) << i;
}

// Values of the bins past those it reads change nothing the trace paints, under every scale and
// at every width; and it reads no more than whole slices up to the panel's edge.
TEST(TraceBinsDrawn, ValuesBeyondThemChangeNothingPainted) {
    const struct {
        std::int32_t HScale, width, bins;
    } cases[] = {{1, 688, 768},  {1, 64, 128},   {2, 688, 1472}, {3, 688, 2048},
                 {-1, 688, 512}, {-1, 100, 128}, {1, 2100, 2048}};
    for (const auto& c : cases) {
        EXPECT_EQ(TraceBinsDrawn(c.HScale, c.width), c.bins) << c.HScale << " " << c.width;
        Values values{}, other{};
        for (int k = 0; k < TraceBins; ++k) {
            values[k] = (k * 97) % 9000;
            // Agrees with values up to the bins read and differs beyond them, up to values near
            // the top row. Any extra bin read would then likely show in the pixels.
            other[k] = k < c.bins ? values[k] : 32 * 391 - (k * 31) % 9000;
        }
        TPanel a(nullptr), b(nullptr);
        for (TPanel* p : {&a, &b}) {
            p->SetBevelOuter(TBevelCut::bvNone);
            p->SetColor(clWhite);
            p->resize(c.width, 391);
        }
        DrawTrace(a, values.data(), false, c.HScale, 32);
        DrawTrace(b, other.data(), false, c.HScale, 32);
        EXPECT_EQ(a.Surface(), b.Surface()) << c.HScale << " " << c.width;
    }
}

// A borderless white panel with no parent, 688 by 391 unless a test calls Make again for another
// size.
class TracePanel : public ::testing::Test {
protected:
    void SetUp() override { Make(688, 391); }
    void Make(int width, int height) {
        panel.SetBevelOuter(TBevelCut::bvNone);
        panel.SetColor(clWhite);
        panel.resize(width, height);
        panel.Repaint();
    }
    const QImage& Surface() { return panel.Surface(); }

    TPanel panel{nullptr};
    // Starts all zero, which is silence.
    Values values{};
};

struct FlatCase {
    std::int32_t HScale;
    int width;
    int lastDrawn; // the trace's last point is an end point and is left out
};

TEST_F(TracePanel, SilenceIsOneLineAlongTheBottomRow) {
    // At scale 1 on 688 columns the trace runs past the edge and covers the whole row. Elsewhere
    // it stops one short of the last bin's column: 1023 at scale 2 gives 1022.
    const FlatCase cases[] = {{1, 688, 687}, {2, 1100, 1022}, {3, 1100, 681}, {-1, 1100, 895}};
    for (const FlatCase& c : cases) {
        Make(c.width, 391);
        DrawTrace(panel, values.data(), false, c.HScale, 32);
        const QImage& s = Surface();
        EXPECT_EQ(CountColour(s, Black, 0, 390, c.lastDrawn + 1, 391), c.lastDrawn + 1) << c.HScale;
        EXPECT_EQ(CountColour(s, Black, 0, 0, s.width(), s.height()), c.lastDrawn + 1) << c.HScale;
    }
}

TEST_F(TracePanel, ThirtyOneAndThirtyTwoLieOnTheTwoBottomRows) {
    // At scale 2, bins 0 to 1023 land in columns 0 to 511 with 31 / 32 = 0, which is row 390. The
    // rest land from column 512 on with 32 / 32 = 1, which is row 389.
    std::fill(values.begin(), values.begin() + 1024, 31);
    std::fill(values.begin() + 1024, values.end(), 32);
    DrawTrace(panel, values.data(), false, 2, 32);
    const QImage& s = Surface();
    EXPECT_EQ(s.pixel(100, 390), Black);
    EXPECT_EQ(s.pixel(100, 389), White);
    EXPECT_EQ(s.pixel(600, 389), Black);
    EXPECT_EQ(s.pixel(600, 390), White);
}

TEST_F(TracePanel, ValuesAboveThePanelAreCutAtTheTopEdge) {
    values[100] = 32 * 391 * 4; // row -1174
    DrawTrace(panel, values.data(), false, 1, 32);
    const QImage& s = Surface();
    // The steep segment from bin 99 up to bin 100 is clipped at the top edge rather than wrapped.
    EXPECT_EQ(s.pixel(99, 389), Black) << "rising from bin 99";
    EXPECT_GT(CountColour(s, Black, 99, 0, 102, 1), 0) << "reaches the top row";
    // Nothing off the bottom row outside the two steep segments: no wrapping.
    EXPECT_EQ(CountColour(s, Black, 0, 0, 99, 390) + CountColour(s, Black, 102, 0, 688, 390), 0);
    EXPECT_EQ(CountColour(s, Black, 0, 390, 688, 391), 687);
}

TEST_F(TracePanel, ErasesOnlyTheColumnsItsSlicesCover) {
    Make(1100, 391);
    HDC dc = GetDC(panel.Handle());
    const RECT all{0, 0, 1100, 391};
    // The panel is painted black first, so only the columns the trace erases turn white.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(panel.Handle(), dc);
    std::fill(values.begin(), values.end(), 32 * 200);
    DrawTrace(panel, values.data(), false, 3, 32);
    const QImage& s = Surface();
    // At scale 3 the last bin sits on column 682 and erasing stops before 684. Left of 684,
    // everything is white except the trace's pixels.
    EXPECT_EQ(CountColour(s, White, 0, 0, 684, 391), 684 * 391 - (682 + 200));
    // Right of the erased columns the black fill is untouched.
    EXPECT_EQ(CountColour(s, Black, 684, 0, 1100, 391), (1100 - 684) * 391);
}

TEST_F(TracePanel, ClippingBlockIsRedAndTheNextBlackWithNoPenLeft) {
    for (int k = 0; k < TraceBins; ++k)
        values[k] = (k * 97) % 9000;
    // The same GDI object count before and after shows that the red pen made for a clipping block
    // is deleted.
    const int live = gdi::LiveObjectCount();
    DrawTrace(panel, values.data(), true, 1, 32);
    EXPECT_EQ(gdi::LiveObjectCount(), live);
    const QImage& s = Surface();
    const int red = CountColour(s, Red, 0, 0, 688, 391);
    // More red pixels than columns, so every column holds some trace.
    EXPECT_GT(red, 688);
    EXPECT_EQ(CountColour(s, White, 0, 0, 688, 391) + red, 688 * 391) << "only red ink";

    // The same values without clipping turn every red pixel black, one for one.
    DrawTrace(panel, values.data(), false, 1, 32);
    EXPECT_EQ(gdi::LiveObjectCount(), live);
    EXPECT_EQ(CountColour(s, Red, 0, 0, 688, 391), 0);
    EXPECT_EQ(CountColour(s, Black, 0, 0, 688, 391), red);
}

} // namespace
