// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a sound file's spectrogram: time from left to right, frequency from bottom to
// top along the window's horizontal scale (filling the plot's height), each bin's level in
// dBFS in the colour map over a range below full scale; a colour bar labelled in dBFS, the time
// axis in s or m:ss, the frequency axis in Hz and kHz, and a title with the file's name and
// length. The picture is exactly the size asked for, axes and colour bar included. The matrix
// is written straight into the image's lines through a table of colours; the painter draws only
// the text and the axes. Needs an application object for its fonts.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>

struct SpectrogramInput {
    // Columns rows of BinCount levels in dBFS, row i the picture's column i in time; -infinity
    // for silence. Make LayOutSpectrogram(...).Plot.width() of them for one per pixel column;
    // any other number is spread over the plot's width.
    const float* Levels = nullptr;
    // Or, where Levels is null, the same rows as bin powers (BinPower's scale, as
    // SpectrogramColumns keeps them): coloured through the range's steps, with no logarithm.
    const float* Powers = nullptr;
    int Columns = 0;
    // The start of each column in seconds, rising, and the end of the last.
    const double* ColumnTimes = nullptr;
    double EndTime = 0;
    QString Name;      // the file's, as the title shows it (picture::FileTitle)
    double Length = 0; // the file's length in seconds
    std::int32_t HScale = -1;
    int Range = 100; // dB below full scale, at the bottom of the colours
    int Width = 1200;
    int Height = 600;
};

struct SpectrogramLayout {
    QRect Title;
    QRect Plot;
    QRect ColourBar;
    QRect BarUnit; // "dBFS", above the colour bar's labels
    QRect TimeTitle;
};
SpectrogramLayout LayOutSpectrogram(int width, int height, std::int32_t HScale, int range);

QImage SpectrogramPicture(const SpectrogramInput& in);
