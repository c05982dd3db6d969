// SPDX-License-Identifier: GPL-3.0-or-later
// The report picture of a spectrum: exactly the size asked for, a tone drawn at its frequency and
// at its level on every scale, the curves reaching across the whole plot, and each axis label
// centred on its tick.
#include "display/SpectrumPicture.h"

#include "display/PictureText.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int ToneBin = 93; // 1001.3 Hz

// The power of a sine on a bin at `dbfs`: a Magnitude of 16384 is 0 dBFS, and the power is the
// Magnitude times 4096, squared.
double OnBinPower(double dbfs) {
    const double transform = 16384.0 * std::pow(10.0, dbfs / 20.0) * 4096.0;
    return transform * transform;
}

struct Spectra {
    std::vector<double> mean = std::vector<double>(BinCount, 0.0);
    std::vector<double> max = std::vector<double>(BinCount, 0.0);
};

// Silence but for the tone, louder in the maximum than in the mean.
Spectra Tone(double meanDbfs, double maxDbfs) {
    Spectra s;
    s.mean[ToneBin] = OnBinPower(meanDbfs);
    s.max[ToneBin] = OnBinPower(maxDbfs);
    return s;
}

SpectrumPictureInput Input(const Spectra& s, std::int32_t VScale, std::int32_t HScale, int width,
                           int height) {
    SpectrumPictureInput in;
    in.Title = "tone.wav (2 s)";
    in.MeanPower = s.mean.data();
    in.MaxPower = s.max.data();
    in.VScale = VScale;
    in.HScale = HScale;
    in.Width = width;
    in.Height = height;
    return in;
}

bool Near(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <
           40;
}

// The highest row of column x within the plot that holds the colour; -1 if none.
int TopmostRow(const QImage& image, const QRect& plot, int x, const QColor& colour) {
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        if (Near(image.pixel(x, y), colour))
            return y;
    return -1;
}

// Highest row of the colour in the columns x - 1 .. x + 1.
int Peak(const QImage& image, const QRect& plot, int x, const QColor& colour) {
    int best = -1;
    for (int dx = -1; dx <= 1; ++dx) {
        const int row = TopmostRow(image, plot, x + dx, colour);
        if (row >= 0 && (best < 0 || row < best))
            best = row;
    }
    return best;
}

TEST(SpectrumPicture, IsExactlyTheSizeAskedFor) {
    const Spectra s = Tone(-20, -10);
    for (const QSize size : {QSize(688, 391), QSize(1200, 600), QSize(300, 200), QSize(2600, 700),
                             QSize(60, 40), QSize(1, 1)}) {
        const SpectrumPictureInput in = Input(s, 100, 1, size.width(), size.height());
        EXPECT_EQ(SpectrumPicture(in).size(), size);
        if (size.width() >= 300) {
            const QRect plot = LayOutSpectrumPicture(in).Plot;
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(plot)) << size.width();
        }
    }
}

TEST(SpectrumPicture, AToneStandsAtItsFrequencyAndLevelOnEveryHorizontalScale) {
    const Spectra s = Tone(-20, -10);
    for (const QSize size : {QSize(688, 391), QSize(1500, 500)})
        for (const std::int32_t HScale : {1, 2, 3, -1}) {
            const SpectrumPictureInput in = Input(s, 100, HScale, size.width(), size.height());
            const QImage image = SpectrumPicture(in);
            const QRect plot = LayOutSpectrumPicture(in).Plot;
            const FrequencyAxis axis(HScale, plot.width());
            const int x = plot.left() + axis.PixelOfBin(ToneBin);
            const double rows = plot.height() - 1;
            const std::string where =
                "HScale " + std::to_string(HScale) + " at " + std::to_string(size.width());
            // -20 and -10 dB on the 100 dB scale: 80 % and 90 % of the way up.
            EXPECT_NEAR(Peak(image, plot, x, MeanColour), plot.bottom() - 0.8 * rows, 2) << where;
            EXPECT_NEAR(Peak(image, plot, x, MaxColour), plot.bottom() - 0.9 * rows, 2) << where;
            // Elsewhere the silence lies along the bottom, from the plot's left edge to its right.
            const int from = plot.left() + axis.PixelOfBin(ToneBin - 1) - 2;
            const int to = plot.left() + axis.PixelOfBin(ToneBin + 1) + 2;
            for (int column = plot.left(); column <= plot.right(); ++column) {
                if (column >= from && column <= to)
                    continue;
                const int top = TopmostRow(image, plot, column, MeanColour);
                const bool edge = column < plot.left() + 3 || column > plot.right() - 3;
                if (top >= 0) {
                    ASSERT_GE(top, plot.bottom() - 2) << where << ", column " << column;
                } else {
                    ASSERT_FALSE(edge) << where << ": the curve ends short, column " << column;
                }
            }
        }
}

TEST(SpectrumPicture, AToneStandsAtItsLevelOnEveryVerticalScale) {
    const Spectra s = Tone(-20, -20);
    struct Case {
        std::int32_t VScale;
        double height; // of the plot, from the bottom
    };
    // x2: 2 * 1638.4 of 16384; square root: sqrt(1638.4) * 128 of 16384; dB HL: 3.37 dB the
    // threshold at 1 kHz.
    const Case cases[] = {
        {100, 0.8},
        {130, 1 - 20.0 / 130},
        {2, 0.2},
        {4, 0.4},
        {-2, std::sqrt(1638.4) / 128},
        {70, 1 - 23.37 / 70},
        {120, 1 - 23.37 / 120},
    };
    for (const Case& c : cases) {
        const SpectrumPictureInput in = Input(s, c.VScale, 1, 688, 391);
        const QImage image = SpectrumPicture(in);
        const QRect plot = LayOutSpectrumPicture(in).Plot;
        const int x = plot.left() + FrequencyAxis(1, plot.width()).PixelOfBin(ToneBin);
        EXPECT_NEAR(Peak(image, plot, x, MeanColour),
                    plot.bottom() - c.height * (plot.height() - 1), 2)
            << "VScale " << c.VScale;
    }
}

// The ink of the label band between two horizontal bounds.
QRect InkBox(const QImage& image, int left, int right, int top, int bottom) {
    QRect box;
    for (int y = top; y <= bottom; ++y)
        for (int x = std::max(0, left); x <= std::min(image.width() - 1, right); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

TEST(SpectrumPicture, LabelsAreCentredOnTheirTicks) {
    const Spectra s = Tone(-20, -10);
    for (const std::int32_t HScale : {1, -1}) {
        const SpectrumPictureInput in = Input(s, 100, HScale, 688, 391);
        const QImage image = SpectrumPicture(in);
        const QRect plot = LayOutSpectrumPicture(in).Plot;
        const QFont font = picture::LabelFont(in.Width, in.Height);
        const int lineHeight = QFontMetrics(font).height();
        const int labelTop = plot.bottom() + 1 + picture::TickLength(font) + 1;

        std::vector<AxisTick> labelled;
        for (const AxisTick& t :
             FrequencyTicks(FrequencyAxis(HScale, plot.width()), picture::WidthIn(font)))
            if (t.Major)
                labelled.push_back(t);
        ASSERT_GE(labelled.size(), 3u);
        for (std::size_t i = 0; i < labelled.size(); ++i) {
            const double x = plot.left() + std::floor(labelled[i].At) + 0.5;
            // Half-way to the neighbours on either side.
            const double left = i ? (x + plot.left() + labelled[i - 1].At) / 2 : x - 60;
            const double right =
                i + 1 < labelled.size() ? (x + plot.left() + labelled[i + 1].At) / 2 : x + 60;
            const QRect ink = InkBox(image, int(left), int(right), labelTop, labelTop + lineHeight);
            ASSERT_FALSE(ink.isEmpty()) << labelled[i].Label;
            EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, x, 2.0) << labelled[i].Label;
            const double width = picture::WidthIn(font)(labelled[i].Label);
            EXPECT_NEAR(ink.width(), width, 3.0) << labelled[i].Label;
        }

        // The dB labels: right of them the tick, their ink centred on its row.
        for (const AxisTick& t : LevelTicks(100, plot.height() - 1, picture::HeightIn(font))) {
            if (!t.Major)
                continue;
            const int y = plot.bottom() - int(std::floor(t.At));
            const QRect ink = InkBox(image, 0, plot.left() - picture::TickLength(font) - 2,
                                     y - lineHeight / 2, y + lineHeight / 2);
            ASSERT_FALSE(ink.isEmpty()) << t.Label;
            EXPECT_NEAR((ink.top() + ink.bottom() + 1) / 2.0, y + 0.5, 2.0) << t.Label;
        }
    }
}

} // namespace
