// SPDX-License-Identifier: GPL-3.0-or-later
// The trace's memory in the window: its commands, the reference to and from a file, and what a
// block does with it. The memory is kept per bin, so a change of scale keeps it; Stop and Start
// keep it; recording from another device empties the held and averaged lines.
#include "app/Form1.h"

#include "app/TraceLegend.h"
#include "display/Trace.h"
#include "display/TraceMemoryLines.h"
#include "dsp/ReferenceSpectrum.h"
#include "dsp/SpectrumLevels.h"
#include "platform/vcl/Dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

#include <algorithm>
#include <string>

namespace {

const char* const LoadCaption = "Load reference";
const char* const SaveCaption = "Save reference";
const char* const TableFilter = "Spectrum tables (*.csv);;All files (*)";

void ReportFileFailure(const char* caption, const QString& path, const std::string& reason) {
    const std::string text = path.toStdString() + ":\n" + reason;
    if (Application)
        Application->MessageBox(text, caption, MB_ICONERROR);
    else
        PresentMessageBox({TMessageBoxKind::Application, text, caption, MB_ICONERROR});
}

} // namespace

void TForm1::DrawTrace(const std::int32_t* DisplayValues, bool Clipping) {
    Mapping.Prepare(VScale);
    if (Frozen) {
        // The trace keeps what it showed, mapped anew after a change of scale, in its colour.
        if (frozenVScale != VScale) {
            Mapping.MapSpectrum(FrozenSpectrum, frozenValues);
            frozenVScale = VScale;
        }
        DisplayValues = frozenValues;
        Clipping = frozenClipping;
    }
    // Only the bins the painter reads are mapped: a third of them on the design panel.
    const TraceMemory::DisplayLines lines =
        Memory.Lines(Mapping, TraceBinsDrawn(HScale, Panel1->width()));
    DrawTraceWithMemory(*Panel1, DisplayValues, Clipping, HScale, PixelDivisor,
                        {lines.Hold, lines.Average, lines.Reference});
    Legend->Follow();
}

void TForm1::RememberBlock(const AnalysisWork& work, const AnalysisResult& result) {
    // The first frame from another device holds the last block of the one before; under
    // freeze the memory, being part of the trace, waits.
    if (memoryWaits)
        memoryWaits = false;
    else if (!Frozen)
        Memory.AddBlock(work.Spectrum, result.DisplayValues, VScale);
}

void TForm1::Peakhold1Click(QObject*) {
    Memory.SetHold(!Memory.HoldOn());
    MemoryChanged();
}

void TForm1::Average1Click(QObject*) {
    Memory.SetAverage(TraceMemory::NextAverage(Memory.AverageLength()));
    MemoryChanged();
}

void TForm1::Freeze1Click(QObject*) {
    Frozen = !Frozen;
    if (Frozen) {
        // What the trace shows now: the last block's spectrum, in its colour.
        std::copy_n(BlockWork.Spectrum, BinCount, FrozenSpectrum);
        Mapping.Prepare(VScale);
        Mapping.MapSpectrum(FrozenSpectrum, frozenValues);
        frozenVScale = VScale;
        frozenClipping = BlockResult.Clipping;
    }
    MemoryChanged();
}

void TForm1::Storereference1Click(QObject*) {
    // What the trace shows: the average where it is on, else the last block.
    double power[BinCount];
    if (!Memory.AveragePowers(power)) {
        if (!BlockAnalysed)
            return;
        for (int j = 0; j < BinCount; ++j)
            power[j] = BinPower(ShownSpectrum()[j]);
    }
    Memory.SetReference(power);
    MemoryChanged();
}

void TForm1::Clearreference1Click(QObject*) {
    Memory.ClearReference();
    MemoryChanged();
}

void TForm1::Loadreference1Click(QObject*) {
    const QString path = QFileDialog::getOpenFileName(this, QString::fromUtf8(LoadCaption),
                                                      QString(), QString::fromUtf8(TableFilter));
    if (!path.isEmpty())
        LoadReference(path);
}

void TForm1::Savereference1Click(QObject*) {
    const QString path = QFileDialog::getSaveFileName(this, QString::fromUtf8(SaveCaption),
                                                      QStringLiteral("reference.csv"),
                                                      QString::fromUtf8(TableFilter));
    if (!path.isEmpty())
        SaveReference(path);
}

bool TForm1::LoadReference(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportFileFailure(LoadCaption, path, file.errorString().toStdString());
        return false;
    }
    // One byte past the largest table tells a longer file, whatever its kind.
    const QByteArray text = file.read(qint64(SpectrumCsvMaxBytes) + 1);
    std::string error;
    if (file.error() != QFileDevice::NoError)
        error = file.errorString().toStdString();
    else if (std::size_t(text.size()) > SpectrumCsvMaxBytes)
        error = "larger than any spectrum's table";
    double power[BinCount];
    if (error.empty() &&
        ReadSpectrumCsv(std::string_view(text.constData(), std::size_t(text.size())), power,
                        error)) {
        Memory.SetReference(power);
        MemoryChanged();
        return true;
    }
    ReportFileFailure(LoadCaption, path, error);
    return false;
}

bool TForm1::SaveReference(const QString& path) {
    double power[BinCount];
    if (!Memory.ReferencePowers(power)) {
        ReportFileFailure(SaveCaption, path, "there is no reference to save");
        return false;
    }
    // One spectrum: its mean and its maximum are the same.
    const std::string table = SpectrumCsv(power, power);
    // Written whole under another name and renamed into place, or not at all.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(table.data(), qint64(table.size())) == qint64(table.size()) && file.commit())
        return true;
    ReportFileFailure(SaveCaption, path, file.errorString().toStdString());
    return false;
}

void TForm1::MemoryFollowsDevice() {
    // The device by the backend's name for it where it has one, else by its place in the list.
    const std::string device =
        chosenDevice ? *chosenDevice : "#" + std::to_string(DeviceSelectCombo->ItemIndex());
    if (memoryDevice && *memoryDevice != device) {
        Memory.Restart();
        memoryWaits = true;
        MemoryChanged();
    }
    memoryDevice = device;
}
