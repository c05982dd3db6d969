// SPDX-License-Identifier: GPL-3.0-or-later
// The readout on the trace: a tooltip with the frequency under the pointer and the last block's
// level there, and Ctrl+C, which copies the last block's spectrum. Neither touches the panel's
// pixels nor the per-block pass: levels are worked out from the kept spectrum when asked.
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

QString TForm1::TraceReadout(int x) const {
    BinRange bins;
    if (!TraceColumnBins(x, HScale, bins))
        return {};
    QString text = bins.First == bins.Last
                       ? QStringLiteral("%1 Hz").arg(BinFrequency(bins.First), 0, 'f', 1)
                       : QStringLiteral("%1\u2013%2 Hz")
                             .arg(BinFrequency(bins.First), 0, 'f', 1)
                             .arg(BinFrequency(bins.Last), 0, 'f', 1);
    if (!BlockAnalysed)
        return text;
    // Where a column holds several bins the trace's highest point is the one that shows.
    double power = 0;
    for (int j = bins.First; j <= bins.Last; ++j)
        power = std::max(power, BinPower(BlockWork.Spectrum[j]));
    const double level = PowerDbfs(power);
    return text + (std::isinf(level) ? QStringLiteral(": -inf dBFS")
                                     : QStringLiteral(": %1 dBFS").arg(level, 0, 'f', 1));
}

void TForm1::CopySpectrum() {
    if (!BlockAnalysed)
        return;
    // One block: its mean and its maximum are the same.
    double power[BinCount];
    for (int j = 0; j < BinCount; ++j)
        power[j] = BinPower(BlockWork.Spectrum[j]);
    QGuiApplication::clipboard()->setText(QString::fromStdString(SpectrumCsv(power, power)));
}

void TForm1::FollowPointer(QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QString text = TraceReadout(int(std::floor(move->position().x())));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(move->globalPosition().toPoint(), text, Panel1);
    } else if (event->type() == QEvent::Leave) {
        QToolTip::hideText();
    }
}
