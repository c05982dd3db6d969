// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a measured spectrum for a report: the mean and the greatest level of every bin
// over the blocks analysed, on the window's vertical scale (DisplayMapping) and along its
// horizontal one, stretched to fill the plot at any size; both axes marked as the window marks
// them, with their units, a title and a legend. Needs an application object for its fonts.
#pragma once

#include "display/PlotAxes.h"
#include "format/AudioFormat.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

struct SpectrumPictureInput {
    QString Title;
    // BinCount bin powers each, as BinPower gives them: the mean and the greatest over the blocks.
    const double* MeanPower = nullptr;
    const double* MaxPower = nullptr;
    std::int32_t VScale = 100;
    std::int32_t HScale = 1;
    int Width = 688;
    int Height = 391;
};

inline const QColor MeanColour{31, 87, 165};
inline const QColor MaxColour{240, 140, 40};

// Where the parts stand in the picture.
struct SpectrumPictureLayout {
    QRect Title;
    QRect Unit;   // the level axis's unit, from above the level labels to the legend
    QRect Legend; // over the plot's right end
    QRect Plot;
};
SpectrumPictureLayout LayOutSpectrumPicture(const SpectrumPictureInput& in);

// The curve of one spectrum in the plot's pixels (x from its left edge, y down from its top
// edge, both at the middle of a pixel): one point for each pixel column that bins fall in, at
// the highest of their display values, and the first and last held out to the plot's edges;
// unclamped, so that points above the top have a negative y.
std::vector<QPointF> SpectrumCurve(const double* power, std::int32_t VScale,
                                   const FrequencyAxis& axis, int plotHeight);

QImage SpectrumPicture(const SpectrumPictureInput& in);
