// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/PictureText.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace picture {
namespace {

// The smaller of width / 43 and height / 24 is rounded, then held to 10..18 pixels; at 688 x 391
// both give 16 (16.0 and 16.3).
int LabelPixels(int width, int height) {
    return std::clamp(int(std::lround(std::min(width / 43.0, height / 24.0))), 10, 18);
}

QFont Sized(int pixels, bool bold) {
    // DejaVu Sans comes with the program's dependencies; the toolkit falls back to what it finds.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace

QFont LabelFont(int width, int height) {
    return Sized(LabelPixels(width, height), false);
}

QFont TitleFont(int width, int height) {
    // Integer arithmetic truncates the title size: 16 gives 20 and 10 gives 12 (not 12.5).
    return Sized(LabelPixels(width, height) * 5 / 4, true);
}

LabelExtent WidthIn(const QFont& font) {
    // The lambda keeps its own copy of the metrics, made once, so each label is measured without
    // rebuilding them and the lambda does not depend on `font` staying alive.
    return [metrics = QFontMetricsF(font)](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    };
}

LabelExtent HeightIn(const QFont& font) {
    // Every label gets the same extent, the font's line height, whatever its text, because on a
    // vertical axis only a label's height matters.
    return [height = QFontMetricsF(font).height()](const std::string&) { return height; };
}

int TickLength(const QFont& font) {
    // A third of the pixel size with a floor of 3, so 16 gives 5 and 18 gives 6; minor ticks use
    // half of this.
    return std::max(3, font.pixelSize() / 3);
}

int WidestLabel(const QFont& font, const std::vector<AxisTick>& ticks) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const AxisTick& t : ticks)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(t.Label)));
    // Rounded up so that a margin built from it is never a fraction narrower than the label.
    return int(std::ceil(widest));
}

void DrawBottomAxis(QPainter& p, const QRect& plot, const std::vector<AxisTick>& ticks, bool grid) {
    const int tick = TickLength(p.font());
    const QFontMetricsF metrics(p.font());
    const int bottom = plot.bottom() + 1; // the row under the plot
    for (const AxisTick& t : ticks) {
        // At is floored to a whole column and held at plot.right(), so a tick at the axis's full
        // length lands on the last column rather than outside the plot.
        const int x = std::min(plot.right(), plot.left() + int(std::floor(t.At)));
        if (grid && t.Major) {
            p.setPen(Grid);
            p.drawLine(x, plot.top(), x, plot.bottom());
        }
        p.setPen(Ink);
        p.drawLine(x, bottom, x, bottom + (t.Major ? tick : tick / 2));
        if (t.Label.empty())
            continue;
        const QString text = QString::fromStdString(t.Label);
        const double w = metrics.horizontalAdvance(text);
        // x + 0.5 is the middle of the tick's pixel column, and the baseline sits one ascent below
        // the tick plus a 2-pixel gap.
        p.drawText(QPointF(x + 0.5 - w / 2, bottom + tick + 2 + metrics.ascent()), text);
    }
}

void DrawLeftAxis(QPainter& p, const QRect& plot, const std::vector<AxisTick>& ticks, bool grid) {
    const int tick = TickLength(p.font());
    const QFontMetricsF metrics(p.font());
    const int left = plot.left() - 1; // the column left of the plot
    for (const AxisTick& t : ticks) {
        // At counts upwards from the bottom edge, so it is subtracted from bottom() and held at
        // top() for a tick at the full length.
        const int y = std::max(plot.top(), plot.bottom() - int(std::floor(t.At)));
        if (grid && t.Major) {
            p.setPen(Grid);
            p.drawLine(plot.left(), y, plot.right(), y);
        }
        p.setPen(Ink);
        p.drawLine(left - (t.Major ? tick : tick / 2), y, left, y);
        if (t.Label.empty())
            continue;
        const QString text = QString::fromStdString(t.Label);
        const double w = metrics.horizontalAdvance(text);
        // Shifting the baseline by half of ascent minus descent centres the glyphs vertically on
        // the tick's row; the label's right edge ends 3 pixels short of the tick's outer end.
        p.drawText(
            QPointF(left - tick - 3 - w, y + 0.5 + (metrics.ascent() - metrics.descent()) / 2),
            text);
    }
}

void DrawRightAxis(QPainter& p, const QRect& plot, const std::vector<AxisTick>& ticks) {
    const int tick = TickLength(p.font());
    const QFontMetricsF metrics(p.font());
    const int right = plot.right() + 1;
    p.setPen(Ink);
    for (const AxisTick& t : ticks) {
        const int y = std::max(plot.top(), plot.bottom() - int(std::floor(t.At)));
        p.drawLine(right, y, right + (t.Major ? tick : tick / 2), y);
        if (!t.Label.empty())
            p.drawText(
                QPointF(right + tick + 3, y + 0.5 + (metrics.ascent() - metrics.descent()) / 2),
                QString::fromStdString(t.Label));
    }
}

void DrawFitted(QPainter& p, const QRect& box, int flags, const QString& text) {
    // Uses integer metrics, so the cut is made against the box's whole-pixel width.
    const QString shown = QFontMetrics(p.font()).elidedText(text, Qt::ElideMiddle, box.width());
    p.drawText(box, flags, shown);
}

QString FileTitle(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    // A path with no file name, such as one ending in a separator or an empty one, falls back to
    // the whole path; decodeName reads the bytes in the locale's file encoding.
    return QFile::decodeName(QByteArray::fromStdString(name.empty() ? path : name));
}

} // namespace picture
