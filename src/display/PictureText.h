// SPDX-License-Identifier: GPL-3.0-or-later
// What the pictures of a spectrum and of a spectrogram share in painting: a font sized to the
// picture, ticks and labels along the edges of a plot (where PlotAxes says), and a title.
// Painting with QPainter onto a QImage: an application object must exist (the command line makes
// one on the offscreen platform).
#pragma once

#include "display/PlotAxes.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

class QPainter;

namespace picture {

inline const QColor Ink{0, 0, 0};
inline const QColor Frame{120, 120, 120};
inline const QColor Grid{224, 224, 224};

// The labels' font for a picture of this size: 16 pixels at 688 x 391, large enough for OCR to
// read back, up to 18 on larger pictures and never under 10. A bold one for the title, a little
// larger.
QFont LabelFont(int width, int height);
QFont TitleFont(int width, int height);

// Label widths and heights in a font, for PlotAxes.
LabelExtent WidthIn(const QFont& font);
LabelExtent HeightIn(const QFont& font);

// How far the ticks reach out of the plot, and the space between a tick and its label.
int TickLength(const QFont& font);

// Ticks below the plot, pointing down, labels centred under them; grid lines up through the plot
// at the major ones when grid is true.
void DrawBottomAxis(QPainter& p, const QRect& plot, const std::vector<AxisTick>& ticks, bool grid);
// Ticks left (or right) of a plot (At measured upwards from its bottom edge), labels beside them,
// centred on the tick's height.
void DrawLeftAxis(QPainter& p, const QRect& plot, const std::vector<AxisTick>& ticks, bool grid);
void DrawRightAxis(QPainter& p, const QRect& plot, const std::vector<AxisTick>& ticks);

// The widest label of ticks in the painter's font, for the margin beside a vertical axis.
int WidestLabel(const QFont& font, const std::vector<AxisTick>& ticks);

// Text within a box, cut short with an ellipsis in its middle where it is too wide.
void DrawFitted(QPainter& p, const QRect& box, int flags, const QString& text);

// A name for a title: the file's name without its folders, as the file system spells it
// (bytes that are not UTF-8 shown as the locale would, never dropped).
QString FileTitle(const std::string& path);

} // namespace picture
