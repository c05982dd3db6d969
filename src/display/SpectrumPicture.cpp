// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/SpectrumPicture.h"

#include "display/PictureText.h"
#include "dsp/DisplayMapping.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <memory>

namespace {

const QString MeanText = QStringLiteral("mean");
const QString MaxText = QStringLiteral("maximum");

// The widest frequency label there is, for the room the last one needs right of the plot.
const std::string WidestFrequency = "22kHz";

// Fonts and spacings are derived from the picture's size, and both the layout and the drawing take
// them from here, so the rectangles match the text drawn in them.
struct Metrics {
    QFont label, title;
    int pad, tick, lineHeight, titleHeight;
};

Metrics MetricsOf(const SpectrumPictureInput& in) {
    Metrics m;
    m.label = picture::LabelFont(in.Width, in.Height);
    m.title = picture::TitleFont(in.Width, in.Height);
    m.pad = std::max(2, m.label.pixelSize() / 2);
    m.tick = picture::TickLength(m.label);
    m.lineHeight = QFontMetrics(m.label).height();
    m.titleHeight = QFontMetrics(m.title).height();
    return m;
}

// The four spaces are the half space after each of the two samples plus the three after the first
// entry. DrawLegend advances by the same amounts, so its last text ends at the box's right edge.
int LegendWidth(const QFont& font, int sample) {
    const QFontMetrics metrics(font);
    return 2 * sample + metrics.horizontalAdvance(MeanText) + metrics.horizontalAdvance(MaxText) +
           4 * metrics.horizontalAdvance(' ');
}

void DrawLegend(QPainter& p, const QRect& box) {
    const QFontMetrics metrics(p.font());
    // Each sample line is 1.5 label lines long and drawn one pixel below the box's middle.
    const int sample = box.height() * 3 / 2;
    const int y = box.center().y() + 1;
    int x = box.right() + 1 - LegendWidth(p.font(), sample);
    for (const auto& [colour, text] : {std::pair{MeanColour, MeanText}, {MaxColour, MaxText}}) {
        p.setPen(QPen(colour, std::max(2, box.height() / 6)));
        p.drawLine(x, y, x + sample - 2, y);
        x += sample + metrics.horizontalAdvance(' ') / 2;
        p.setPen(picture::Ink);
        p.drawText(QRect(x, box.top(), box.right() - x + 1, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text) + 3 * metrics.horizontalAdvance(' ');
    }
}

} // namespace

SpectrumPictureLayout LayOutSpectrumPicture(const SpectrumPictureInput& in) {
    const Metrics m = MetricsOf(in);
    SpectrumPictureLayout layout;
    layout.Title = QRect(m.pad, m.pad / 2, std::max(1, in.Width - 2 * m.pad), m.titleHeight);
    const int unitTop = layout.Title.bottom() + 1;
    // The unit and legend line sits between the title and the plot, and the plot starts one label
    // line and one pad below the title.
    const int top = unitTop + m.lineHeight + m.pad;
    // The bottom margin leaves room for a tick, 2 pixels, one line of frequency labels and half a
    // pad.
    const int bottom = in.Height - 1 - (m.tick + 2 + m.lineHeight + m.pad / 2);
    const int height = std::max(2, bottom - top + 1);
    // The level ticks depend on the plot's height, and the left margin depends on the widest of
    // their labels, so the height must be known before left is computed.
    const auto levelTicks = LevelTicks(in.VScale, height - 1, picture::HeightIn(m.label));
    const int left = m.pad + picture::WidestLabel(m.label, levelTicks) + m.tick + 4;
    // The right margin is at least half the widest frequency label plus 2, so a label centred on
    // the plot's right edge still fits in the picture.
    const int right =
        in.Width - 1 - std::max(m.pad, int(picture::WidthIn(m.label)(WidestFrequency) / 2) + 2);
    layout.Plot = QRect(left, top, std::max(2, right - left + 1), height);
    // The legend is capped at the plot's width and right-aligned to the plot on the unit line. The
    // unit gets whatever is left to its left.
    const int legend = std::min(LegendWidth(m.label, m.lineHeight * 3 / 2), layout.Plot.width());
    layout.Legend = QRect(layout.Plot.right() + 1 - legend, unitTop, legend, m.lineHeight);
    layout.Unit =
        QRect(m.pad, unitTop, std::max(1, layout.Legend.left() - 2 * m.pad), m.lineHeight);
    return layout;
}

std::vector<QPointF> SpectrumCurve(const double* power, std::int32_t VScale,
                                   const FrequencyAxis& axis, int plotHeight) {
    std::vector<QPointF> points;
    points.reserve(std::size_t(std::min(axis.Length(), BinCount)));
    const int length = plotHeight - 1;
    // Starting at -1 makes the first bin always open a new column and makes the first flush emit
    // nothing.
    int pixel = -1;
    double highest = 0;
    auto flush = [&] {
        if (pixel >= 0)
            points.emplace_back(pixel + 0.5, length - LevelAxisAt(highest, length) + 0.5);
    };
    // Large for the stack, and a picture is no block: made once per curve.
    auto mapping = std::make_unique<DisplayMapping>();
    mapping->Prepare(VScale);
    // Consecutive bins that fall in the same pixel column merge into one point at their highest
    // display value. For example, bins 10 and 11 both at pixel 5 give one point at x 5.5.
    for (int k = 0; k < BinCount; ++k) {
        const double v = mapping->Value(k, power[k]);
        const int at = axis.PixelOfBin(k);
        if (at != pixel) {
            flush();
            pixel = at;
            highest = v;
        } else {
            highest = std::max(highest, v);
        }
    }
    flush();
    // The first and last columns reach the plot's edges, stretched over several pixels or not.
    points.insert(points.begin(), QPointF(0, points.front().y()));
    points.emplace_back(axis.Length(), points.back().y());
    return points;
}

QImage SpectrumPicture(const SpectrumPictureInput& in) {
    const Metrics m = MetricsOf(in);
    const SpectrumPictureLayout layout = LayOutSpectrumPicture(in);
    const QRect& plot = layout.Plot;
    QImage image(in.Width, in.Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(m.title);
    p.setPen(picture::Ink);
    picture::DrawFitted(p, layout.Title, Qt::AlignLeft | Qt::AlignVCenter, in.Title);

    p.setFont(m.label);
    // This is the same axis, one pixel per plot column, that SpectrumCurve places its points on.
    const FrequencyAxis axis(in.HScale, plot.width());
    picture::DrawBottomAxis(p, plot, FrequencyTicks(axis, picture::WidthIn(m.label)), true);
    picture::DrawLeftAxis(
        p, plot, LevelTicks(in.VScale, plot.height() - 1, picture::HeightIn(m.label)), true);
    p.setPen(picture::Ink);
    picture::DrawFitted(p, layout.Unit, Qt::AlignLeft | Qt::AlignVCenter,
                        QString::fromStdString(LevelAxisTitle(in.VScale)));
    DrawLegend(p, layout.Legend);

    // Translating makes the curve's plot-relative points land in the plot, and clipping hides the
    // parts above the top that SpectrumCurve leaves with negative y. Restoring afterwards lets the
    // frame be drawn outside the clip.
    p.save();
    p.setClipRect(plot);
    p.translate(plot.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(1.5, m.label.pixelSize() / 8.0);
    // The maximum is drawn first so the mean lies over it; a null array is skipped.
    for (const auto& [power, colour] :
         {std::pair{in.MaxPower, MaxColour}, {in.MeanPower, MeanColour}}) {
        if (!power)
            continue;
        const std::vector<QPointF> curve = SpectrumCurve(power, in.VScale, axis, plot.height());
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(curve.data(), int(curve.size()));
    }
    p.restore();
    p.setPen(picture::Frame);
    // The rectangle is widened up and left by one pixel so the frame's lines sit just outside the
    // plot's top and left edges.
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    return image;
}
