// SPDX-License-Identifier: GPL-3.0-or-later
// Device contexts over images and panels: the line and fill rules, the objects, text, and the
// same rules at device ratios above 1. One file though long: one module, its rules side by side.
#include "platform/gdi/gdi.h"
#include "platform/gdi/Raster.h"
#include "platform/vcl/ExtCtrls.h"

#include <QRegion>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Opaque white and black, as QImage::pixel reports them for RGB32 images with alpha FF.
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;

// Gathers every non-white pixel as an (x, y) set, so tests compare exact pixel sets, not counts.
Pixels NonWhite(const QImage& image) {
    Pixels found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != White)
                found.insert({x, y});
    return found;
}

// The line rule spelled out without any clipping: every step of the longer axis, the shorter
// one at floor((2 i k + n) / 2n), end pixel left out; then only what lies on the image.
Pixels ReferenceLine(POINT a, POINT b, int width, int height) {
    // Deltas are 64-bit so that spans like 4000000 rows, and the products 2 * i * k, cannot
    // overflow.
    const std::int64_t dx = std::int64_t(b.x) - a.x, dy = std::int64_t(b.y) - a.y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    const std::int64_t k = xMajor ? std::llabs(dy) : std::llabs(dx);
    // With a zero major delta, n is 0 and the loop never runs, so the sign chosen then does not
    // matter. A zero minor delta keeps m at 0, so +1 is harmless.
    const int sMajor = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int sMinor = (xMajor ? dy : dx) >= 0 ? 1 : -1;
    Pixels pixels;
    for (std::int64_t i = 0; i < n; ++i) {
        // Rounds i * k / n to the nearest integer, halves going up.
        const std::int64_t m = (2 * i * k + n) / (2 * n);
        const std::int64_t x = xMajor ? a.x + sMajor * i : a.x + sMinor * m;
        const std::int64_t y = xMajor ? a.y + sMinor * m : a.y + sMajor * i;
        // Clipping happens only after each point is placed, so the reference is the unclipped line
        // cut to the image. A clipped LineTo must match this exactly.
        if (x >= 0 && x < width && y >= 0 && y < height)
            pixels.insert({int(x), int(y)});
    }
    return pixels;
}

// Gives each test a 64 x 48 white RGB32 image with an image context over it. TearDown frees the
// context after every test.
class ImageDC : public ::testing::Test {
protected:
    void SetUp() override {
        image = QImage(64, 48, QImage::Format_RGB32);
        image.fill(White);
        dc = gdi::CreateImageDC(&image);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override { gdi::DeleteImageDC(dc); }

    QImage image;
    HDC dc = nullptr;
};

struct LineCase {
    POINT from, to;
    Pixels expected;
};

TEST_F(ImageDC, LinesLeaveOutTheirEndPixel) {
    // The cases cover horizontal, vertical upward, diagonal and shallow lines, and a zero-length
    // line that draws nothing.
    const LineCase cases[] = {
        {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{3, 6}, {3, 2}, {{3, 6}, {3, 5}, {3, 4}, {3, 3}}},
        {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{0, 0}, {6, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {{10, 10}, {10, 10}, {}},
    };
    for (const LineCase& c : cases) {
        image.fill(White);
        MoveToEx(dc, c.from.x, c.from.y, nullptr);
        LineTo(dc, c.to.x, c.to.y);
        EXPECT_EQ(NonWhite(image), c.expected)
            << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}

TEST_F(ImageDC, LinesFarOutsideAreCutAtTheEdgesNotWrapped) {
    // Many lines end far off the image, some by millions of pixels, where a start computed naively
    // or in 32 bits would land on the wrong rows.
    const std::pair<POINT, POINT> lines[] = {
        {{0, 47}, {2047, 47}},
        {{10, 10}, {2047, 30}},
        {{5, 40}, {6, -100000}},
        {{-3000, -50000}, {60, 20}},
        {{63, -1}, {-1, 47}},
        {{-100, 20}, {200, 21}},
        {{30, 2000000}, {31, -2000000}},
        {{70, 0}, {70, 47}},
        {{2047, -5}, {-2047, 90}},
        {{-5, 47}, {20, -100}},
        {{68, 47}, {40, -100}},
        {{-5, 0}, {20, 147}},
        {{68, 0}, {40, 147}},
        {{0, 30}, {60, 60}},
        {{40, 0}, {70, 47}},
        {{60, 30}, {0, 0}},
    };
    for (const auto& [from, to] : lines) {
        image.fill(White);
        MoveToEx(dc, from.x, from.y, nullptr);
        LineTo(dc, to.x, to.y);
        EXPECT_EQ(NonWhite(image), ReferenceLine(from, to, image.width(), image.height()))
            << from.x << "," << from.y << " to " << to.x << "," << to.y;
    }
}

// A fresh context starts at (0,0) with a black pen, so a line to (3,0) inks columns 0 to 2.
TEST_F(ImageDC, ContextStartsAtOriginWithBlackPenAndPolylineMovesOn) {
    LineTo(dc, 3, 0);
    EXPECT_EQ(image.pixel(0, 0), Black);
    EXPECT_EQ(image.pixel(2, 0), Black);
    EXPECT_EQ(image.pixel(3, 0), White);

    const POINT points[] = {{3, 5}, {8, 5}, {8, 9}};
    MoveToEx(dc, 3, 2, nullptr);
    // PolylineTo draws from the current position and leaves it at the last point, which the next
    // MoveToEx reports through its out parameter.
    ASSERT_TRUE(PolylineTo(dc, points, 3));
    POINT position{};
    MoveToEx(dc, 0, 0, &position);
    EXPECT_EQ(position.x, 8);
    EXPECT_EQ(position.y, 9);
    EXPECT_EQ(image.pixel(3, 2), Black); // from the current position
    EXPECT_EQ(image.pixel(7, 5), Black);
    EXPECT_EQ(image.pixel(8, 8), Black);
    EXPECT_EQ(image.pixel(8, 9), White); // the last point itself
}

TEST_F(ImageDC, FillRectCoversLeftTopUpToRightBottom) {
    // The cases cover a rect inside, rects crossing each edge, an empty one (left equals right),
    // an inverted one and one wider than the image. The expected set applies the same half-open
    // rule cut to the image.
    const RECT rects[] = {{2, 3, 7, 9}, {-5, -5, 3, 2}, {60, 40, 200, 100},
                          {5, 5, 5, 9}, {9, 9, 4, 4},   {-100, 10, 100, 11}};
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    for (const RECT& r : rects) {
        image.fill(White);
        FillRect(dc, &r, brush);
        Pixels expected;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                    expected.insert({x, y});
        EXPECT_EQ(NonWhite(image), expected)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        if (!expected.empty()) {
            EXPECT_EQ(image.pixel(expected.begin()->first, expected.begin()->second),
                      qRgb(10, 20, 30));
        }
    }
    DeleteObject(brush);
}

// The ink map only saves work: a random run of fills (mostly of the ground colour, now and then of
// the whole image in a new one), lines and poly-lines leaves the same pixels with the map as
// without it, at each ratio; and the changed box of each call holds every pixel that the call
// changed.
TEST(RasterInk, SavesWorkWithoutChangingAPixel) {
    // White is listed twice, so half the random colours match the starting ground.
    const QRgb colours[] = {White, White, Black, qRgb(255, 0, 0)};
    for (double ratio : {1.0, 1.5, 2.0}) {
        // DeviceEdge gives the device size of the 61 x 37 logical image at each ratio.
        QImage plain(int(gdi::DeviceEdge(61, ratio)), int(gdi::DeviceEdge(37, ratio)),
                     QImage::Format_RGB32);
        plain.setDevicePixelRatio(ratio);
        plain.fill(White);
        QImage inked = plain.copy();
        gdi::InkMap ink;
        // The map starts with white ground, matching the filled image.
        ink.Reset(inked.width(), inked.height(), White);
        std::mt19937 rng(11);
        auto x = [&] { return LONG(std::uniform_int_distribution<int>(-8, 70)(rng)); };
        auto y = [&] { return LONG(std::uniform_int_distribution<int>(-8, 45)(rng)); };
        // The end states returned by RasterLine are passed back on the next call so that joined
        // lines continue the previous one.
        gdi::DevicePoint plainEnd, inkedEnd;
        POINT from{0, 0};
        for (int step = 0; step < 600; ++step) {
            const QImage before = inked.copy();
            gdi::DeviceBox changed;
            const auto plainTarget = gdi::RasterTarget::Of(plain);
            const auto inkedTarget = gdi::RasterTarget::Of(inked, &ink, &changed);
            const QRgb colour = colours[rng() % 4];
            // Every 97th step fills the whole logical image with a random colour, which must
            // become the map's ground.
            if (step % 97 == 96) {
                gdi::RasterFill(plainTarget, RECT{0, 0, 61, 37}, colour);
                gdi::RasterFill(inkedTarget, RECT{0, 0, 61, 37}, colour);
                ASSERT_EQ(ink.Ground(), colour) << "a whole fill sets the ground";
            } else if (step % 4 == 1) {
                // Erasing whole columns in the ground colour, as the trace does.
                const RECT r{x(), -1, x(), 40};
                gdi::RasterFill(plainTarget, r, ink.Ground());
                gdi::RasterFill(inkedTarget, r, ink.Ground());
            } else if (rng() % 3 == 0) {
                const RECT r{x(), y(), x(), y()};
                gdi::RasterFill(plainTarget, r, colour);
                gdi::RasterFill(inkedTarget, r, colour);
            } else if (ratio == 1 && step % 2 == 0) {
                // A short poly-line, mostly on the image, through its own path on the inked
                // image and line by line on the plain one.
                POINT points[6];
                for (POINT& p : points)
                    p = POINT{x() / 2 + 15, y() / 2 + 10};
                gdi::RasterPolyline(inkedTarget, from, points, 6, colour);
                for (const POINT& p : points) {
                    gdi::RasterLine(plainTarget, from, p, colour);
                    from = p;
                }
                // After the poly-line, both end states are set to the last point, so later joined
                // lines start from equal states on both images.
                plainEnd = inkedEnd = gdi::DevicePoint{from.x, from.y};
            } else {
                // Joined lines, as a poly-line draws them.
                const POINT to{x(), y()};
                // Every fifth line starts unjoined, passing no previous end.
                const bool joined = step % 5 != 0;
                plainEnd =
                    gdi::RasterLine(plainTarget, from, to, colour, joined ? &plainEnd : nullptr);
                inkedEnd =
                    gdi::RasterLine(inkedTarget, from, to, colour, joined ? &inkedEnd : nullptr);
                from = to;
            }
            ASSERT_EQ(inked, plain) << "ratio " << ratio << ", step " << step;
            // Every pixel the call changed must lie inside the box the call reported as changed.
            const QRect box = changed.Rect();
            for (int py = 0; py < inked.height(); ++py) {
                for (int px = 0; px < inked.width(); ++px) {
                    if (inked.pixel(px, py) != before.pixel(px, py)) {
                        ASSERT_TRUE(box.contains(px, py))
                            << px << "," << py << " ratio " << ratio << ", step " << step;
                    }
                }
            }
        }
    }
}

// A column painted run by run, as the trace and the lines drawn with it paint theirs, stays known
// run by run: each run over the ones before; a line going on down the column joins its run; an
// erase trims or cuts them. Past four runs, or cut too often, only its bounds are kept.
TEST(InkColumn, KeepsItsRunsInTheOrderTheyWerePainted) {
    const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);
    gdi::InkMap::Extent e{100, 0};
    // Paint takes two rows in either order and covers both inclusive. Its bottom is exclusive, so
    // rows 20 to 40, then 41 to 45, make one run with bottom 46.
    e.Paint(40, 20, blue);
    e.Paint(41, 45, blue); // joins on below
    e.Paint(30, 60, Black);
    e.Paint(50, 50, Black); // within the black run
    ASSERT_TRUE(e.solid);
    ASSERT_EQ(e.runs, 2);
    EXPECT_EQ(e.run[0].top, 20);
    EXPECT_EQ(e.run[0].bottom, 46);
    EXPECT_EQ(e.run[1].top, 30);
    EXPECT_EQ(e.run[1].bottom, 61);
    EXPECT_EQ(e.top, 20);
    EXPECT_EQ(e.bottom, 61);
    const std::pair<int, QRgb> rows[] = {{19, White}, {20, blue},  {29, blue}, {30, Black},
                                         {45, Black}, {60, Black}, {61, White}};
    for (const auto& [y, colour] : rows)
        EXPECT_EQ(e.ColourAt(y, White), colour) << y;

    // Erase is half-open as well: rows 0 to 24 go, and the blue run now starts at 25.
    e.Erase(0, 25); // trims the top
    EXPECT_EQ(e.run[0].top, 25);
    // Rows 35 to 39 are cut out of both runs, splitting each in two. Row 37 reads the ground, and
    // row 42 still reads the black run.
    e.Erase(35, 40); // cuts both runs: four
    ASSERT_TRUE(e.solid);
    EXPECT_EQ(e.runs, 4);
    EXPECT_EQ(e.ColourAt(37, White), White);
    EXPECT_EQ(e.ColourAt(42, White), Black);
    e.Paint(70, 70, red); // a fifth
    // A fifth run drops the run list, and only the bounds 25 to 71 remain.
    EXPECT_FALSE(e.solid);
    EXPECT_EQ(e.top, 25);
    EXPECT_EQ(e.bottom, 71);

    gdi::InkMap::Extent f{100, 0};
    f.Paint(10, 20, red);
    f.Erase(0, 100);
    // A column erased entirely is empty, and the next paint starts a single run.
    EXPECT_TRUE(f.Empty());
    f.Paint(5, 6, blue); // after emptying, a run of its own
    EXPECT_EQ(f.runs, 1);
    EXPECT_EQ(f.top, 5);
}

// What two states of a column differ in holds every row whose colour differs, and little more
// where runs in the same place agree or only their ends moved.
TEST(InkColumn, ChangeHoldsEveryRowThatDiffers) {
    const QRgb colours[] = {Black, qRgb(255, 0, 0), qRgb(0, 114, 178)};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> row(0, 99);
    // Each call rebuilds the column from scratch and paints 1 to 4 random runs in random colours.
    auto paint = [&](gdi::InkMap::Extent& e, int lines) {
        e = gdi::InkMap::Extent{100, 0};
        for (int i = 0; i < lines; ++i)
            e.Paint(row(rng), row(rng), colours[rng() % 3]);
    };
    for (int trial = 0; trial < 2000; ++trial) {
        gdi::InkMap::Extent was{100, 0}, is{100, 0};
        paint(was, 1 + int(rng() % 4));
        // One trial in three copies the earlier state. Odd trials among those then move the last
        // run's bottom by 1 to 3 rows.
        if (trial % 3 == 0) {
            is = was;
            if (is.runs > 0 && trial % 2)
                is.run[is.runs - 1].bottom += 1 + int(rng() % 3); // one end moved
        } else {
            paint(is, 1 + int(rng() % 4));
        }
        // Only columns that still keep their runs are compared; a column that keeps only its
        // bounds is skipped.
        if (!was.solid || !is.solid)
            continue;
        const auto [top, bottom] = gdi::InkMap::Extent::Change(was, is);
        // Rows up to 109 are checked, past the painted range, so a change reaching beyond any run
        // would also be caught.
        for (int y = 0; y < 110; ++y) {
            if (was.ColourAt(y, White) != is.ColourAt(y, White)) {
                ASSERT_TRUE(y >= top && y < bottom) << "trial " << trial << ", row " << y;
            }
        }
        // Trials divisible by both 3 and 2 hold an unmoved copy, which must give an empty range.
        if (trial % 3 == 0 && trial % 2 == 0) {
            EXPECT_EQ(top, bottom) << "the same state changes nothing";
        }
    }
    // A tall run whose end moved by one row: that row alone.
    gdi::InkMap::Extent tall{100, 0}, taller{100, 0};
    // Blue covers rows 10 to 20 and black rows 30 to 90. Moving black's top to 29 changes only row
    // 29, so the range is [29, 30).
    tall.Paint(10, 20, qRgb(0, 114, 178));
    tall.Paint(30, 90, Black);
    taller = tall;
    taller.run[1].top = 29;
    EXPECT_EQ(gdi::InkMap::Extent::Change(tall, taller), std::make_pair(29, 30));
}

// A poly-line draws what its lines drawn one by one from the same position draw, at ratio 1
// (where it takes its own path) and above; repeated points included.
TEST(Gdi, PolylineDrawsWhatItsLinesDrawOneByOne) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> x(-20, 90), y(-20, 60);
    std::vector<POINT> points(200);
    for (POINT& p : points)
        p = rng() % 8 == 0 ? POINT{30, 30} : POINT{x(rng), y(rng)};
    for (double ratio : {1.0, 2.0}) {
        QImage byPolyline(int(gdi::DeviceEdge(64, ratio)), int(gdi::DeviceEdge(48, ratio)),
                          QImage::Format_RGB32);
        byPolyline.setDevicePixelRatio(ratio);
        byPolyline.fill(White);
        QImage byLines = byPolyline.copy();
        HDC one = gdi::CreateImageDC(&byPolyline);
        HDC each = gdi::CreateImageDC(&byLines);
        MoveToEx(one, 30, 30, nullptr);
        MoveToEx(each, 30, 30, nullptr);
        ASSERT_TRUE(PolylineTo(one, points.data(), DWORD(points.size())));
        for (const POINT& p : points)
            LineTo(each, p.x, p.y);
        // Both end at the last point, still joined to it.
        LineTo(one, 10, 10);
        LineTo(each, 10, 10);
        gdi::DeleteImageDC(one);
        gdi::DeleteImageDC(each);
        EXPECT_EQ(byPolyline, byLines) << "ratio " << ratio;
        // Requiring more than 1000 inked pixels keeps two blank images from passing as equal.
        EXPECT_GT(NonWhite(byPolyline).size(), 1000u);
    }
}

TEST(ChangedArea, KeepsATallPartApartFromTheLowOnesBesideIt) {
    gdi::ChangedArea area;
    // A floor a few rows high across the width, broken by one peak reaching the top.
    for (int slice = 0; slice < 32; ++slice) {
        const int left = slice * 20;
        // Slices step 20 columns but are 22 wide, so neighbours overlap. The floor lies at rows
        // 378 to 390, while slice 5 rises over all 391 rows.
        area.Add(slice == 5 ? QRect(left, 0, 22, 391) : QRect(left, 380 - slice % 3, 22, 11));
    }
    ASSERT_LE(area.Count(), gdi::ChangedArea::Capacity);
    QRegion all;
    std::int64_t covered = 0;
    for (int i = 0; i < area.Count(); ++i) {
        all += area[i];
        covered += std::int64_t(area[i].width()) * area[i].height();
    }
    // The union must hold each slice's band: the low floor band for most slices, rows 0 to 10 for
    // the peak.
    for (int slice = 0; slice < 32; ++slice)
        EXPECT_TRUE(all.contains(QRect(slice * 20, slice == 5 ? 0 : 380 - slice % 3, 22, 11)));
    // Each rect's area is summed on its own. The sum must stay under a quarter of the 662 x 391
    // bound, which a single bounding box over floor and peak would exceed.
    EXPECT_LT(covered, 662 * 391 / 4) << "far less than the bounding box";
}

// SelectObject answers the object of the same kind it replaced. A fresh context holds the stock
// black pen and the stock white brush, and a brush selection leaves the pen in place.
TEST_F(ImageDC, SelectObjectAnswersWhatItReplaced) {
    HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    HPEN blue = CreatePen(PS_SOLID, 0, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(SelectObject(dc, red), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, blue), red);
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    MoveToEx(dc, 0, 1, nullptr);
    LineTo(dc, 2, 1);
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));

    // An object still selected in a context cannot be deleted. Once swapped out it can, and a
    // second delete of the same handle fails.
    EXPECT_FALSE(DeleteObject(blue)) << "still selected";
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), blue);
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(blue));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush)) << "already gone";
}

// Contexts, pens and brushes each count as live objects, and stock objects do not. Deleting a
// stock object reports success but leaves the same handle in use.
TEST(Gdi, LiveObjectsCountPensBrushesAndContexts) {
    const int before = gdi::LiveObjectCount();
    QImage image(4, 4, QImage::Format_RGB32);
    HDC dc = gdi::CreateImageDC(&image);
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ stock = GetStockObject(WHITE_BRUSH);
    EXPECT_EQ(gdi::LiveObjectCount(), before + 3);
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), stock) << "stock objects survive deletion";
    DeleteObject(pen);
    DeleteObject(brush);
    gdi::DeleteImageDC(dc);
    EXPECT_EQ(gdi::LiveObjectCount(), before);
}

TEST(Gdi, WindowContextDrawsOnPanelSurfaceClippedToIt) {
    TPanel panel(nullptr);
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    panel.resize(20, 10);
    const int before = gdi::LiveObjectCount();
    // A window context counts as a live object until ReleaseDC, which answers 1.
    HDC dc = GetDC(panel.Handle());
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(gdi::LiveObjectCount(), before + 1);
    // A fill far larger than the panel is clipped to its 20 x 10 surface, so every pixel turns
    // black and nothing lands outside.
    const RECT all{-50, -50, 500, 500};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(ReleaseDC(panel.Handle(), dc), 1);
    EXPECT_EQ(gdi::LiveObjectCount(), before);
    const QImage& surface = panel.Surface();
    ASSERT_EQ(surface.size(), QSize(20, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(surface.pixel(x, y), Black) << x << "," << y;
}

TEST(Gdi, WindowsWithoutSurfaceGiveNullContextsThatDoNothing) {
    // A plain widget has no drawing surface, so GetDC gives a null context. Each call on it
    // reports failure: LineTo false, FillRect 0, SelectObject nullptr and ReleaseDC 0.
    QWidget plain;
    HDC dc = GetDC(&plain);
    EXPECT_EQ(dc, nullptr);
    EXPECT_FALSE(LineTo(dc, 5, 5));
    const RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_EQ(ReleaseDC(&plain, dc), 0);
}

TEST_F(ImageDC, TextSitsOnAnOpaqueBoxPlacedByTheAlignment) {
    const UINT aligns[] = {TA_LEFT | TA_TOP, TA_RIGHT | TA_TOP, TA_CENTER | TA_TOP};
    for (UINT align : aligns) {
        // On black ground, the opaque box shows as white and the glyphs as black, which lets the
        // box be measured apart from the ink.
        image.fill(Black);
        SetTextAlign(dc, align);
        ASSERT_TRUE(TextOutA(dc, 32, 5, "12k", 3));
        // The box is where white appears on the black ground.
        int left = 1000, right = -1, top = 1000, bottom = -1, ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == White) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                ink += image.pixel(x, y) == Black;
        const int width = right - left + 1;
        EXPECT_EQ(top, 5) << align;
        EXPECT_EQ(bottom - top + 1, 13) << align;
        EXPECT_GT(width, 10) << align;
        // The box starts at 32 for left alignment and ends at 32 for right alignment. For centred
        // text it starts width / 2 before 32, using integer division.
        const int expectedLeft = align == TA_RIGHT    ? 32 - width
                                 : align == TA_CENTER ? 32 - width / 2
                                                      : 32;
        EXPECT_EQ(left, expectedLeft) << align;
        EXPECT_GT(ink, 5) << align;
    }
}

TEST_F(ImageDC, MonochromeTargetsKeepOnlyBlackAndWhite) {
    // In monochrome mode, a red pen comes out black, and no pixel of the line or the text keeps
    // any other colour than black or white.
    gdi::SetMonochrome(dc, true);
    HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    MoveToEx(dc, 0, 30, nullptr);
    LineTo(dc, 60, 30);
    TextOutA(dc, 2, 2, "22kHz", 5);
    SelectObject(dc, old);
    DeleteObject(red);
    EXPECT_EQ(image.pixel(10, 30), Black);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_TRUE(image.pixel(x, y) == Black || image.pixel(x, y) == White) << x << "," << y;
}

// Every case fits floor(v * ratio + 0.5), halves going up, which is why -1 at 1.5 gives -1. The
// last case needs a 64-bit result.
TEST(DeviceEdge, ScaledEdgeRoundsToTheNearestDevicePixel) {
    const struct {
        double ratio;
        std::int64_t v, edge;
    } cases[] = {
        {1, 0, 0},
        {1, 7, 7},
        {1, -3, -3},
        {2, 1, 2},
        {2, -3, -6},
        {1.5, 1, 2},
        {1.5, 2, 3},
        {1.5, 3, 5},
        {1.5, -1, -1},
        {1.25, 1, 1},
        {1.25, 2, 3},
        {1.25, 3, 4},
        {2, 2147483647, 4294967294LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gdi::DeviceEdge(c.v, c.ratio), c.edge) << c.v << " at " << c.ratio;
}

// A 64 x 48 logical image holding the device pixels of a finer screen.
class FinerImageDC : public ::testing::TestWithParam<double> {
protected:
    // The image holds Edge(64) x Edge(48) device pixels with the ratio set, while drawing uses 64
    // x 48 logical coordinates.
    void SetUp() override {
        r = GetParam();
        image = QImage(Edge(64), Edge(48), QImage::Format_RGB32);
        image.setDevicePixelRatio(r);
        image.fill(White);
        dc = gdi::CreateImageDC(&image);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override { gdi::DeleteImageDC(dc); }
    int Edge(int v) const { return int(gdi::DeviceEdge(v, r)); }
    // Centre gives the device row or column through the middle of logical pixel v. At 1.5, pixel 3
    // maps to floor(5.25) = 5.
    int Centre(int v) const { return int(std::floor((v + 0.5) * r)); }

    double r = 1;
    QImage image;
    HDC dc = nullptr;
};

// Reversed lines cover 2 to 6 rather than 1 to 5, because the end pixel is left out. Each covered
// logical pixel contributes all of its device pixels along the line, on one device row or column
// through the centres. At ratio 2, (1,3) to (6,3) inks columns 2 to 11 of row 7.
TEST_P(FinerImageDC, StraightLinesCoverTheirLogicalPixelsOneDevicePixelThin) {
    const struct {
        POINT from, to;
        int first, last; // logical pixels covered along the line
    } cases[] = {
        {{1, 3}, {6, 3}, 1, 5},
        {{6, 3}, {1, 3}, 2, 6},
        {{4, 2}, {4, 9}, 2, 8},
        {{4, 9}, {4, 2}, 3, 9},
    };
    for (const auto& c : cases) {
        image.fill(White);
        MoveToEx(dc, c.from.x, c.from.y, nullptr);
        LineTo(dc, c.to.x, c.to.y);
        const bool across = c.from.y == c.to.y;
        Pixels expected;
        for (int d = Edge(c.first); d < Edge(c.last + 1); ++d)
            expected.insert(across ? std::pair(d, Centre(c.from.y))
                                   : std::pair(Centre(c.from.x), d));
        EXPECT_EQ(NonWhite(image), expected)
            << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}

TEST_P(FinerImageDC, PolylineJointsMeetWhereverItTurns) {
    const POINT points[] = {{10, 40}, {11, 5},  {12, 40}, {30, 30}, {31, 30},
                            {31, 44}, {20, 44}, {20, 43}, {63, 0}};
    MoveToEx(dc, 2, 40, nullptr);
    ASSERT_TRUE(PolylineTo(dc, points, DWORD(std::size(points))));
    // Every inked device pixel is reached from the first through its eight neighbours.
    Pixels ink = NonWhite(image);
    ASSERT_TRUE(ink.count({Edge(2), Centre(40)}));
    // A flood fill over the eight neighbours, starting at the first device pixel of the line,
    // removes every pixel it reaches. Any pixel left over is a gap at a joint.
    std::vector<std::pair<int, int>> open{{Edge(2), Centre(40)}};
    ink.erase(open.front());
    while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (ink.erase({x + dx, y + dy}))
                    open.push_back({x + dx, y + dy});
    }
    EXPECT_TRUE(ink.empty()) << ink.size() << " device pixels apart from the line";
}

TEST_P(FinerImageDC, FillsCoverWholeLogicalPixels) {
    // A fill covers whole device pixels from Edge(left) up to Edge(right). At ratio 1.5, columns 5
    // up to 14 are inked, since 4.5 rounds to 5 and 13.5 to 14.
    const RECT rect{3, 4, 9, 7};
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    Pixels expected;
    for (int y = Edge(4); y < Edge(7); ++y)
        for (int x = Edge(3); x < Edge(9); ++x)
            expected.insert({x, y});
    EXPECT_EQ(NonWhite(image), expected);
}

TEST_P(FinerImageDC, LinesFromTheEndsOfTheCoordinateRangeStayOnTheImage) {
    // Scaled by the ratio, these coordinates exceed 32 bits. Some ink must still appear, and all
    // of it must lie on the image.
    MoveToEx(dc, -2147483647, 5, nullptr);
    LineTo(dc, 2147483647, 40);
    MoveToEx(dc, 30, 2147483647, nullptr);
    LineTo(dc, 31, -2147483647);
    const Pixels ink = NonWhite(image);
    EXPECT_FALSE(ink.empty());
    for (const auto& [x, y] : ink)
        ASSERT_TRUE(image.rect().contains(x, y));
}

// The ratios include 1.5 and 1.25, where logical pixels map to uneven counts of device pixels.
INSTANTIATE_TEST_SUITE_P(Ratios, FinerImageDC, ::testing::Values(2.0, 1.5, 1.25));

} // namespace
