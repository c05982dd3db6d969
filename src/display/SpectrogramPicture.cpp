// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/SpectrogramPicture.h"

#include "display/ColourMap.h"
#include "display/PictureText.h"
#include "display/PlotAxes.h"
#include "display/SpectrogramRows.h"
#include "format/AudioFormat.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// The unit written above the colour bar; its measured width is held back from the title's box and
// sets the unit's own box.
const QString BarUnit = QStringLiteral("dBFS");

struct Metrics {
    QFont label, title;
    int pad, tick, lineHeight, titleHeight;
};

Metrics MetricsOf(int width, int height) {
    Metrics m;
    m.label = picture::LabelFont(width, height);
    m.title = picture::TitleFont(width, height);
    // Half the label size, never under 2 pixels: 16 gives 8.
    m.pad = std::max(2, m.label.pixelSize() / 2);
    m.tick = picture::TickLength(m.label);
    m.lineHeight = QFontMetrics(m.label).height();
    m.titleHeight = QFontMetrics(m.title).height();
    return m;
}

// Each pixel column of the plot shows the matrix row whose time span holds the column's middle;
// a run of columns on one row repeats it.
void PaintMatrix(QImage& image, const QRect& plot, const SpectrogramInput& in) {
    const SpectrogramRows rows(in.HScale, plot.height());
    // The stride is counted in pixels, not bytes, because Format_RGB32 stores one 32-bit word per
    // pixel; origin is the plot's top-left pixel.
    const std::ptrdiff_t stride = image.bytesPerLine() / std::ptrdiff_t(sizeof(std::uint32_t));
    auto* origin =
        reinterpret_cast<std::uint32_t*>(image.bits()) + plot.top() * stride + plot.left();
    const int width = plot.width();
    // With neither matrix given, or no columns, the plot shows colour step 0 throughout.
    if ((!in.Levels && !in.Powers) || in.Columns <= 0) {
        for (int y = 0; y < plot.height(); ++y)
            std::fill_n(origin + y * stride, width, ColourTable()[0]);
        return;
    }
    const double first = in.ColumnTimes ? in.ColumnTimes[0] : 0.0;
    const double span = in.EndTime - first;
    // Times are used only when given and spanning a positive time. Otherwise rows are spread
    // evenly: 3 rows over 6 pixels give rows 0, 0, 1, 1, 2, 2, and the 64-bit product cannot
    // overflow.
    const bool timed = in.ColumnTimes && span > 0;
    const PowerSteps steps(in.Range);
    int row = 0, painted = -1;
    for (int x = 0; x < width; ++x) {
        if (timed) {
            const double t = first + (x + 0.5) * span / width;
            // The row only moves forward as x grows, so ColumnTimes must be ascending. Each pixel
            // column takes the last row starting at or before its middle time.
            while (row + 1 < in.Columns && in.ColumnTimes[row + 1] <= t)
                ++row;
        } else {
            row = int(std::int64_t(x) * in.Columns / width);
        }
        // painted starts at -1, so column 0 is always coloured and the copy from x - 1 never
        // reaches outside the plot.
        if (row == painted) {
            for (int y = 0; y < plot.height(); ++y)
                origin[y * stride + x] = origin[y * stride + x - 1];
        } else {
            // The matrix holds BinCount values per row, one row after another.
            const std::size_t at = std::size_t(row) * BinCount;
            // Levels win when both matrices are given; steps is built from the range up front so
            // that Powers rows need no per-pixel logarithm.
            if (in.Levels)
                rows.Colour(in.Levels + at, float(in.Range), origin + x, stride);
            else
                rows.Colour(in.Powers + at, steps, origin + x, stride);
            painted = row;
        }
    }
}

void PaintColourBar(QImage& image, const QRect& bar) {
    const auto& table = ColourTable();
    const int rows = bar.height();
    for (int r = 0; r < rows; ++r) {
        // The top row is 0 dBFS, the bottom one -range, as the levels map.
        const int step = rows > 1 ? (ColourSteps - 1) * (rows - 1 - r) / (rows - 1) : 0;
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(bar.top() + r));
        std::fill_n(line + bar.left(), bar.width(), table[std::size_t(step)]);
    }
}

} // namespace

SpectrogramLayout LayOutSpectrogram(int width, int height, std::int32_t HScale, int range) {
    const Metrics m = MetricsOf(width, height);
    SpectrogramLayout layout;
    const int barUnitWidth = QFontMetrics(m.label).horizontalAdvance(BarUnit);
    layout.Title =
        QRect(m.pad, m.pad / 2, std::max(1, width - 3 * m.pad - barUnitWidth), m.titleHeight);
    const int top = layout.Title.bottom() + 1 + m.pad;
    // Below the plot there is room for the ticks, a 2-pixel gap, one line of time labels, one line
    // of axis title and half a pad.
    const int bottom = height - 1 - (m.tick + 2 + 2 * m.lineHeight + m.pad / 2);
    const int plotHeight = std::max(2, bottom - top + 1);
    const auto frequencyTicks =
        FrequencyTicks(FrequencyAxis(HScale, plotHeight), picture::HeightIn(m.label));
    // The ticks span plotHeight - 1, so the 0 dBFS tick floors to the bar's top row rather than
    // one above it.
    const auto barTicks = DecibelTicks(range, plotHeight - 1, picture::HeightIn(m.label));
    // The left margin is the widest frequency label, the tick, the 3-pixel label gap and one
    // column for the frame.
    const int left = m.pad + picture::WidestLabel(m.label, frequencyTicks) + m.tick + 4;
    const int barWidth = std::max(8, m.label.pixelSize());
    const int barLabels = picture::WidestLabel(m.label, barTicks) + m.tick + 4;
    // The plot ends early enough to leave a gap of one label size, then the bar, then the bar's
    // ticks and labels, then the pad.
    const int right = width - 1 - m.pad - barLabels - barWidth - m.label.pixelSize();
    layout.Plot = QRect(left, top, std::max(2, right - left + 1), plotHeight);
    layout.ColourBar =
        QRect(layout.Plot.right() + 1 + m.label.pixelSize(), top, barWidth, plotHeight);
    layout.BarUnit =
        QRect(width - m.pad - barUnitWidth, top - m.pad - m.lineHeight, barUnitWidth, m.lineHeight);
    layout.TimeTitle =
        QRect(left, bottom + m.tick + 2 + m.lineHeight + 1, layout.Plot.width(), m.lineHeight);
    return layout;
}

QImage SpectrogramPicture(const SpectrogramInput& in) {
    const Metrics m = MetricsOf(in.Width, in.Height);
    const SpectrogramLayout layout = LayOutSpectrogram(in.Width, in.Height, in.HScale, in.Range);
    const QRect& plot = layout.Plot;
    QImage image(in.Width, in.Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Parts that do not fit a very small picture are left out rather than written outside it.
    const QRect whole = image.rect();
    // A plot or bar reaching outside a very small image would write past its pixel rows, so those
    // parts are skipped.
    if (whole.contains(plot))
        PaintMatrix(image, plot, in);
    if (whole.contains(layout.ColourBar))
        PaintColourBar(image, layout.ColourBar);

    QPainter p(&image);
    p.setPen(picture::Ink);
    p.setFont(m.title);
    picture::DrawFitted(p, layout.Title, Qt::AlignLeft | Qt::AlignVCenter,
                        in.Name + " (" + QString::fromStdString(Duration(in.Length)) + ")");
    p.setFont(m.label);
    const auto label = picture::HeightIn(m.label);
    // The same ticks the layout measured, since plot.height() equals the plotHeight it used, so
    // the labels fit the margin.
    picture::DrawLeftAxis(p, plot, FrequencyTicks(FrequencyAxis(in.HScale, plot.height()), label),
                          false);
    picture::DrawRightAxis(p, layout.ColourBar,
                           DecibelTicks(in.Range, layout.ColourBar.height() - 1, label));
    const double first = in.ColumnTimes && in.Columns > 0 ? in.ColumnTimes[0] : 0.0;
    picture::DrawBottomAxis(
        p, plot, TimeTicks(first, in.EndTime, plot.width(), picture::WidthIn(m.label)), false);
    p.setPen(picture::Ink);
    p.drawText(layout.BarUnit, Qt::AlignRight | Qt::AlignVCenter, BarUnit);
    p.drawText(layout.TimeTitle, Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromStdString(TimeAxisTitle(first, in.EndTime)));
    p.setPen(picture::Frame);
    // Grown by one pixel at the top and left, the 1-pixel outline runs just outside the plot on
    // all four sides and leaves the plot's pixels alone.
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    p.drawRect(layout.ColourBar.adjusted(-1, -1, 0, 0));
    return image;
}
