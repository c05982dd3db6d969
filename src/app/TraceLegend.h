// SPDX-License-Identifier: GPL-3.0-or-later
// The legend in the trace panel's top right corner: each line of the trace's memory that is on,
// in its colour, with the average's count while it fills, and whether the trace is frozen.
// Hidden while none is, so the panel is then as it always was. A control over the panel: on X11
// a window of its own, which the trace's pixels, put straight into the panel's window, leave
// alone.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class TraceMemory;

struct LegendEntry {
    QString Text;
    QColor Colour; // of the line; invalid for what has no line
};

// What the legend names, top to bottom: the held, averaged and reference lines as they are
// drawn from the top, then freeze.
QList<LegendEntry> LegendEntries(const TraceMemory& memory, bool frozen);

class TraceLegend : public QWidget {
    Q_OBJECT
public:
    // On the panel, naming what memory holds.
    TraceLegend(QWidget* panel, const TraceMemory& memory);

    // After a command: shows what is on, sized for it, or hides.
    void Refresh(bool frozen);
    // After a block: repainted only when the average's count moved since, as it does while the
    // average fills; otherwise nothing at all.
    void Follow();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    const TraceMemory& memory;
    bool frozen = false;
    int countShown = -1;
};
