// SPDX-License-Identifier: GPL-3.0-or-later
// The live spectrogram: a window of its own beside the main one, one new column a block from
// the analysis the trace already did, the newest on the right. Its frequency axis follows the
// main window's horizontal scale and its colour range the vertical one; a tooltip reads time,
// frequency and level under the pointer; Ctrl+S saves the picture, Space freezes it.
#pragma once

#include "display/ColourMap.h"
#include "display/PlotAxes.h"
#include "display/SpectrogramRows.h"
#include "dsp/SpectrogramColumns.h"
#include "dsp/fft.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QPainter;
class SpectrogramView;

class SpectrogramWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window over `owner`, closed with it; gone once closed.
    explicit SpectrogramWindow(QWidget* owner, std::int32_t VScale, std::int32_t HScale);
    ~SpectrogramWindow() override;

    // The main window's scales: the frequency axis follows HScale, the colour range VScale.
    void SetScales(std::int32_t VScale, std::int32_t HScale);
    // One analysed block, from the transform's output: its column becomes the newest.
    // Nothing while frozen or once closed. Allocates nothing, unless the picture's size has just
    // changed.
    void AddFrame(const FixedComplex* spectrum);
    // Empty again, for a new recording.
    void Clear();
    bool Frozen() const { return frozen; }
    void SetFrozen(bool value);

    // What the picture reads at a point of it (logical pixels): seconds before the newest
    // column, the frequency or frequencies of the bins there, and their greatest level where a
    // block has been drawn. Empty outside the picture.
    QString Readout(QPointF at) const;
    // The window as it looks now, axes and all.
    QImage Picture();
    // Writes a picture as PNG, the whole file or nothing; false with why in error.
    static bool SavePicture(const QImage& picture, const QString& path, QString& error);

    SpectrogramView* View() const { return view; }
    const SpectrogramColumns& Columns() const { return columns; }
    int Range() const { return steps.Range; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The picture's place, its columns, the bins of its rows and the axes' ticks, after a
    // change of size, ratio or scale; then the whole picture drawn again from the columns.
    void Layout();
    void DrawAll();
    void SaveAs();
    void PaintFrequencyAxis(QPainter& painter) const;
    void PaintTimeAxis(QPainter& painter) const;
    void PaintColourBar(QPainter& painter) const;

    SpectrogramView* view;
    SpectrogramColumns columns = SpectrogramColumns::Live(1);
    SpectrogramRows rows{1, 1}; // the bins of each device row
    std::int32_t vscale;
    std::int32_t hscale;
    PowerSteps steps;
    bool frozen = false;
    bool closed = false; // its work has stopped; it goes at the next turn of the loop
    std::vector<AxisTick> frequencyTicks, timeTicks, colourTicks;
    QString timeTitle;
};
