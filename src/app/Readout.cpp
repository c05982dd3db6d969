// SPDX-License-Identifier: GPL-3.0-or-later
// The readout on the trace: a tooltip with the frequency under the pointer, the last block's
// level there and each memory line's, and Ctrl+C, which copies the last block's spectrum with
// the memory's lines. Neither touches the panel's pixels nor the per-block pass: levels are
// worked out from the kept spectrum and the memory's powers when asked.
#include "app/Form1.h"

#include "display/Trace.h"
#include "dsp/SpectrumLevels.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolTip>

#include <algorithm>
#include <cmath>

void TForm1::CreateReadout() {
    Panel1->setMouseTracking(true);
    Panel1->installEventFilter(this);
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] { CopySpectrum(); });
}

namespace {

QString Level(double power) {
    const double level = PowerDbfs(power);
    return std::isinf(level) ? QStringLiteral("-inf dBFS")
                             : QStringLiteral("%1 dBFS").arg(level, 0, 'f', 1);
}

// Where a column holds several bins the trace's highest point is the one that shows.
double Highest(const double* power, const BinRange& bins) {
    return *std::max_element(power + bins.First, power + bins.Last + 1);
}

} // namespace

QString TForm1::TraceReadout(int x) const {
    BinRange bins;
    if (!TraceColumnBins(x, HScale, bins))
        return {};
    QString text = bins.First == bins.Last
                       ? QStringLiteral("%1 Hz").arg(BinFrequency(bins.First), 0, 'f', 1)
                       : QStringLiteral("%1\u2013%2 Hz")
                             .arg(BinFrequency(bins.First), 0, 'f', 1)
                             .arg(BinFrequency(bins.Last), 0, 'f', 1);
    double live = 0;
    if (BlockAnalysed) {
        for (int j = bins.First; j <= bins.Last; ++j)
            live = std::max(live, BinPower(ShownSpectrum()[j]));
        text += QStringLiteral(": ") + Level(live);
    }
    // A line for each of the memory's that is on.
    double power[BinCount];
    if (Memory.HoldPowers(power))
        text += QStringLiteral("\nPeak hold: ") + Level(Highest(power, bins));
    if (Memory.AveragePowers(power))
        text += QStringLiteral("\nAverage: ") + Level(Highest(power, bins));
    if (Memory.ReferencePowers(power)) {
        const double reference = Highest(power, bins);
        text += QStringLiteral("\nReference: ") + Level(reference);
        const double difference = PowerDbfs(live) - PowerDbfs(reference);
        if (BlockAnalysed && std::isfinite(difference))
            text += QStringLiteral(", live %1%2 dB")
                        .arg(difference >= 0 ? QStringLiteral("+") : QString())
                        .arg(difference, 0, 'f', 1);
    }
    return text;
}

void TForm1::CopySpectrum() {
    if (!BlockAnalysed)
        return;
    // One block: its mean and its maximum are the same. Beside them, each memory line on.
    double power[BinCount], hold[BinCount], average[BinCount], reference[BinCount];
    for (int j = 0; j < BinCount; ++j)
        power[j] = BinPower(ShownSpectrum()[j]);
    MemoryColumns memory;
    if (Memory.HoldPowers(hold))
        memory.Hold = hold;
    if (Memory.AveragePowers(average))
        memory.Average = average;
    if (Memory.ReferencePowers(reference))
        memory.Reference = reference;
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(SpectrumCsv(power, power, memory)));
}

void TForm1::FollowPointer(QWidget* over, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QPointF at =
            over == Panel1 ? move->position() : over->mapTo(Panel1, move->position());
        const QString text = TraceReadout(int(std::floor(at.x())));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(move->globalPosition().toPoint(), text, Panel1);
    } else if (event->type() == QEvent::Leave) {
        QToolTip::hideText();
    }
}
