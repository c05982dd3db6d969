// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrogram's picture: exactly the size asked for; a bright bin in the row of its
// frequency under every horizontal scale and in the colour of its level; columns where their
// times fall; the colour bar and the labels where the axes' geometry puts them; the text
// readable by OCR at the default size.
#include "display/SpectrogramPicture.h"

#include "display/ColourMap.h"
#include "display/PictureText.h"
#include "display/SpectrogramRows.h"
#include "dsp/SpectrumLevels.h"
#include "format/AudioFormat.h"
#include "tests/support/Ocr.h"

#include <QFontMetrics>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float Silence = -std::numeric_limits<float>::infinity();

// A matrix of `columns` columns, one per `step` seconds, silent but where `level` says.
struct Matrix {
    Matrix(int columns, double step) : levels(std::size_t(columns) * BinCount, Silence) {
        for (int i = 0; i < columns; ++i)
            times.push_back(i * step);
        end = columns * step;
    }
    float& At(int column, int bin) { return levels[std::size_t(column) * BinCount + bin]; }
    SpectrogramInput Input(std::int32_t HScale, int range, int width, int height) const {
        SpectrogramInput in;
        in.Levels = levels.data();
        in.Columns = int(times.size());
        in.ColumnTimes = times.data();
        in.EndTime = end;
        in.Name = "chirp.wav";
        in.Length = end;
        in.HScale = HScale;
        in.Range = range;
        in.Width = width;
        in.Height = height;
        return in;
    }
    std::vector<float> levels;
    std::vector<double> times;
    double end;
};

TEST(SpectrogramRows, EveryBinHasItsRowAndGapsShowTheNearestBin) {
    for (const std::int32_t HScale : {1, 2, 3, -1})
        for (const int height : {100, 547, 897, 3000}) {
            const SpectrogramRows rows(HScale, height);
            std::int32_t covered = -1;
            for (int r = 0; r < height; ++r) {
                const SpectrogramRows::Bins b = rows.Row(r);
                ASSERT_LE(b.First, b.Last);
                ASSERT_GE(b.First, covered) << "rows rise with the bins";
                ASSERT_LE(b.First, covered + 1) << "no bin left out, row " << r;
                covered = b.Last;
            }
            EXPECT_EQ(covered, BinCount - 1);
            for (const std::int32_t k : {0, 3, 93, 1000, 2047}) {
                const SpectrogramRows::Bins b = rows.Row(rows.Axis().PixelOfBin(k));
                EXPECT_TRUE(b.First <= k && k <= b.Last) << HScale << " " << height << " " << k;
            }
        }
    // At the window's own columns, bin 2 stands in row 0 and bin 3 in row 61; between them the
    // rows up to 30 show bin 2, from 31 on bin 3.
    const SpectrogramRows log(-1, 897);
    EXPECT_EQ(log.Row(30).First, 2);
    EXPECT_EQ(log.Row(31).First, 3);
    EXPECT_EQ(log.Row(61).First, 3);
}

// The live window's column, coloured from powers, is the column the levels give.
TEST(SpectrogramRows, ColouredFromPowersAsFromTheirLevels) {
    std::vector<float> powers(BinCount), levels(BinCount);
    unsigned noise = 25;
    for (int k = 0; k < BinCount; ++k) {
        noise = noise * 1103515245u + 12345u;
        // From silence (a power of 0) up past full scale.
        const double power = k % 97 == 0 ? 0.0 : std::pow(10.0, (noise >> 8) % 17000 / 1000.0);
        powers[std::size_t(k)] = float(power);
        levels[std::size_t(k)] = float(PowerDbfs(power));
    }
    for (const std::int32_t HScale : {1, -1}) {
        for (const int range : {70, 130}) {
            const SpectrogramRows rows(HScale, 350);
            std::vector<std::uint32_t> fromLevels(350), fromPowers(350);
            rows.Colour(levels.data(), float(range), fromLevels.data(), 1);
            rows.Colour(powers.data(), PowerSteps(range), fromPowers.data(), 1);
            EXPECT_EQ(fromPowers, fromLevels) << HScale << ", " << range << " dB";
        }
    }
}

// The command line paints a file's picture straight from the columns' powers: the same picture,
// pixel for pixel, as from their levels.
TEST(SpectrogramPicture, PaintedFromPowersAsFromTheirLevels) {
    Matrix m(37, 0.25);
    std::vector<float> powers(m.levels.size());
    unsigned noise = 7;
    for (std::size_t i = 0; i < powers.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        const double power = i % 89 == 0 ? 0.0 : std::pow(10.0, (noise >> 8) % 17000 / 1000.0);
        powers[i] = float(power);
        m.levels[i] = float(PowerDbfs(power));
    }
    for (const std::int32_t HScale : {3, -1})
        for (const int range : {100, 130}) {
            SpectrogramInput in = m.Input(HScale, range, 640, 360);
            const QImage fromLevels = SpectrogramPicture(in);
            in.Levels = nullptr;
            in.Powers = powers.data();
            const QImage fromPowers = SpectrogramPicture(in);
            EXPECT_EQ(fromPowers, fromLevels) << HScale << ", " << range << " dB";
            const QRect plot = LayOutSpectrogram(640, 360, HScale, range).Plot;
            EXPECT_NE(fromPowers.pixel(plot.center()), ColourTable()[0]) << "something painted";
        }
}

TEST(SpectrogramRows, ARowShowsTheLoudestOfItsBins) {
    std::vector<float> levels(BinCount, Silence);
    // At HScale 2, bins 92 and 93 share a column.
    levels[92] = -60.0f;
    levels[93] = -10.0f;
    levels[200] = std::numeric_limits<float>::quiet_NaN();
    levels[201] = -40.0f;
    const SpectrogramRows rows(2, 1024);
    const std::ptrdiff_t stride = 3;
    std::vector<std::uint32_t> out(std::size_t(1024 * stride), 0);
    rows.Colour(levels.data(), 100.0f, out.data(), stride);
    auto shown = [&](std::int32_t k) {
        return out[std::size_t((1023 - rows.Axis().PixelOfBin(k)) * stride)];
    };
    EXPECT_EQ(shown(92), LevelColour(-10.0f, 100.0f));
    EXPECT_EQ(shown(200), LevelColour(-40.0f, 100.0f)) << "NaN is never the loudest";
    EXPECT_EQ(shown(1000), ColourTable()[0]);
    EXPECT_EQ(out[1], 0u) << "only every stride-th entry is written";
}

TEST(SpectrogramPicture, IsExactlyTheSizeAskedFor) {
    const Matrix m(20, 0.1);
    for (const QSize size : {QSize(1200, 600), QSize(688, 391), QSize(300, 150), QSize(3000, 1000),
                             QSize(40, 30), QSize(1, 1)}) {
        const QImage image = SpectrogramPicture(m.Input(-1, 100, size.width(), size.height()));
        EXPECT_EQ(image.size(), size);
        if (size.width() >= 300) {
            const auto layout = LayOutSpectrogram(size.width(), size.height(), -1, 100);
            EXPECT_TRUE(image.rect().contains(layout.Plot));
            EXPECT_TRUE(image.rect().contains(layout.ColourBar));
            EXPECT_LT(layout.Plot.right(), layout.ColourBar.left());
        }
    }
}

TEST(SpectrogramPicture, ABrightBinShowsInTheRowOfItsFrequencyInTheColourOfItsLevel) {
    for (const std::int32_t HScale : {1, 2, 3, -1})
        for (const int range : {100, 130}) {
            const auto layout = LayOutSpectrogram(1200, 600, HScale, range);
            const QRect plot = layout.Plot;
            Matrix m(plot.width(), 0.05);
            for (int c = 0; c < plot.width(); ++c)
                m.At(c, 500) = -30.0f; // 5383 Hz
            const QImage image = SpectrogramPicture(m.Input(HScale, range, 1200, 600));
            const SpectrogramRows rows(HScale, plot.height());
            const int row = rows.Axis().PixelOfBin(500);
            const int y = plot.bottom() - row;
            const std::string where = "HScale " + std::to_string(HScale);
            for (int x = plot.left(); x <= plot.right(); ++x) {
                ASSERT_EQ(image.pixel(x, y), LevelColour(-30.0f, float(range)))
                    << where << " x " << x;
                for (const int away : {-3, 3})
                    if (rows.Row(row + away).Last < 500 || rows.Row(row + away).First > 500) {
                        ASSERT_EQ(image.pixel(x, y - away), ColourTable()[0]) << where;
                    }
            }
        }
}

TEST(SpectrogramPicture, ColumnsStandWhereTheirTimesFall) {
    // Six columns of unequal length over 3 s; the one from 1.3 s to 2.0 s loud.
    Matrix m(6, 0.5);
    m.times = {0.0, 0.4, 1.0, 1.3, 2.0, 2.6};
    for (int k = 0; k < BinCount; ++k)
        m.At(3, k) = 0.0f;
    const QImage image = SpectrogramPicture(m.Input(1, 100, 1200, 600));
    const QRect plot = LayOutSpectrogram(1200, 600, 1, 100).Plot;
    const int y = plot.center().y();
    int loudColumns = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        const double t = (x - plot.left() + 0.5) * 3.0 / plot.width();
        // A column at an edge may go either way, as floating point has it.
        if (std::abs(t - 1.3) < 0.005 || std::abs(t - 2.0) < 0.005)
            continue;
        const bool loud = t >= 1.3 && t < 2.0;
        loudColumns += loud;
        ASSERT_EQ(image.pixel(x, y), ColourTable()[loud ? ColourSteps - 1 : 0]) << "t " << t;
    }
    EXPECT_NEAR(loudColumns, 0.7 / 3.0 * plot.width(), 3) << "the edges left out";
}

// The bounding box of the dark pixels in a rectangle.
QRect InkBox(const QImage& image, const QRect& area) {
    QRect box;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

TEST(SpectrogramPicture, TheColourBarAndTheLabelsStandWhereTheAxesSay) {
    const Matrix m(100, 0.7); // 70 s: m:ss
    const QImage image = SpectrogramPicture(m.Input(-1, 130, 1200, 600));
    const auto layout = LayOutSpectrogram(1200, 600, -1, 130);
    const QRect bar = layout.ColourBar, plot = layout.Plot;
    EXPECT_EQ(image.pixel(bar.center().x(), bar.top()), ColourTable()[ColourSteps - 1]);
    EXPECT_EQ(image.pixel(bar.center().x(), bar.bottom()), ColourTable()[0]);
    const QFont font = picture::LabelFont(1200, 600);
    const int line = QFontMetrics(font).height();
    const int tick = picture::TickLength(font);

    // Right of the bar, each dB label centred on its row.
    for (const AxisTick& t : DecibelTicks(130, bar.height() - 1, picture::HeightIn(font))) {
        if (!t.Major)
            continue;
        const int y = bar.bottom() - int(std::floor(t.At));
        const QRect ink = InkBox(image, QRect(bar.right() + tick + 3, y - line / 2, 200, line));
        ASSERT_FALSE(ink.isEmpty()) << t.Label;
        EXPECT_NEAR((ink.top() + ink.bottom() + 1) / 2.0, y + 0.5, 2.0) << t.Label;
    }
    // Left of the plot, each frequency label centred on its row.
    for (const AxisTick& t :
         FrequencyTicks(FrequencyAxis(-1, plot.height()), picture::HeightIn(font))) {
        if (!t.Major)
            continue;
        const int y = plot.bottom() - int(std::floor(t.At));
        const QRect ink = InkBox(image, QRect(0, y - line / 2, plot.left() - tick - 2, line));
        ASSERT_FALSE(ink.isEmpty()) << t.Label;
        EXPECT_NEAR((ink.top() + ink.bottom() + 1) / 2.0, y + 0.5, 2.0) << t.Label;
    }
    // Under the plot, each time label centred on its column.
    const auto times = TimeTicks(0, 70, plot.width(), picture::WidthIn(font));
    ASSERT_EQ(times.front().Label, "0:00");
    for (std::size_t i = 1; i + 1 < times.size(); ++i) {
        const int x = plot.left() + int(std::floor(times[i].At));
        const int half = int(times[i].At - times[i - 1].At) / 2;
        const QRect ink = InkBox(image, QRect(x - half, plot.bottom() + tick + 2, 2 * half, line));
        ASSERT_FALSE(ink.isEmpty()) << times[i].Label;
        EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, x + 0.5, 2.0) << times[i].Label;
    }
}

TEST(SpectrogramPicture, TheTextReadsBackByOcrAtTheDefaultSize) {
    Matrix m(200, 0.9); // three minutes
    for (int c = 0; c < 200; ++c)
        m.At(c, 10 + c * 9) = -20.0f;
    QTemporaryDir dir;
    const QString path = dir.filePath("spectrogram.png");
    ASSERT_TRUE(SpectrogramPicture(m.Input(-1, 100, 1200, 600)).save(path));
    const std::string text = testsupport::ReadByOcr(path.toStdString());
    ASSERT_NE(text, "") << "tesseract-ocr is needed (scripts/setup installs it)";
    for (const char* expected : {"chirp.wav (3:00)", "dBFS", "1kHz", "-50", "time (m:ss)", "1:30"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
}

} // namespace
