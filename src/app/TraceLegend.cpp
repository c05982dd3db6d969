// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TraceLegend.h"

#include "display/TraceMemoryLines.h"
#include "dsp/TraceMemory.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int Margin = 4;      // from the panel's edges
constexpr int Padding = 3;     // inside the frame
constexpr int LineHeight = 13; // the form's text lines
constexpr int Swatch = 14;     // the length of a line's sample
constexpr int Gap = 4;         // between the sample and the name

QColor LineColour(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QString AverageText(int count, int length) {
    return count < length ? QStringLiteral("Average %1/%2 blocks").arg(count).arg(length)
                          : QStringLiteral("Average %1 blocks").arg(length);
}

} // namespace

QList<LegendEntry> LegendEntries(const TraceMemory& memory, bool frozen) {
    QList<LegendEntry> entries;
    if (memory.HoldOn())
        entries.append({QStringLiteral("Peak hold"), LineColour(HoldLineColour)});
    if (memory.AverageLength())
        entries.append({AverageText(memory.AverageCount(), memory.AverageLength()),
                        LineColour(AverageLineColour)});
    if (memory.HasReference())
        entries.append({QStringLiteral("Reference"), LineColour(ReferenceLineColour)});
    if (frozen)
        entries.append({QStringLiteral("Frozen"), QColor()});
    return entries;
}

TraceLegend::TraceLegend(QWidget* panel, const TraceMemory& memory)
    : QWidget(panel), memory(memory) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The panel's window takes the trace's pixels directly; a window of its own is left
        // out of them by the server.
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
    }
    // The pointer over it is the pointer over the trace: the window follows it from here too.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    panel->installEventFilter(this);
    hide();
}

void TraceLegend::Refresh(bool frozenNow) {
    frozen = frozenNow;
    const QList<LegendEntry> entries = LegendEntries(memory, frozen);
    if (entries.isEmpty()) {
        hide();
        return;
    }
    // As wide as the average's longest text, so that it keeps its size while the count runs.
    const QFontMetrics metrics = fontMetrics();
    int text = metrics.horizontalAdvance(
        AverageText(TraceMemory::LongestAverage - 1, TraceMemory::LongestAverage));
    for (const LegendEntry& e : entries)
        text = std::max(text, metrics.horizontalAdvance(e.Text));
    resize(2 * Padding + Swatch + Gap + text, 2 * Padding + LineHeight * int(entries.size()));
    countShown = memory.AverageCount();
    Place();
    show();
    raise();
    update();
}

void TraceLegend::Follow() {
    if (memory.AverageLength() == 0 || memory.AverageCount() == countShown)
        return;
    countShown = memory.AverageCount();
    update();
}

void TraceLegend::Place() {
    if (const QWidget* panel = parentWidget())
        move(std::max(0, panel->width() - width() - Margin), Margin);
}

bool TraceLegend::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        Place();
    return QWidget::eventFilter(watched, event);
}

void TraceLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    int y = Padding;
    for (const LegendEntry& e : LegendEntries(memory, frozen)) {
        if (e.Colour.isValid()) {
            painter.setPen(QPen(e.Colour, 2));
            const int middle = y + LineHeight / 2;
            painter.drawLine(Padding, middle, Padding + Swatch, middle);
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(Padding + Swatch + Gap, y, width(), LineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, e.Text);
        y += LineHeight;
    }
}
