// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1, the main window: its controls and menus, the analyser state it carries, the routing
// of the block-recorded message and the handlers of every button, menu item and window event.
#pragma once

#include "app/BlockCounter.h"
#include "capture/Recorder.h"
#include "dsp/Analysis.h"
#include "dsp/TraceMemory.h"
#include "dsp/fft.h"
#include "format/AudioFormat.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QMargins>
#include <QPointer>
#include <QString>

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class SpectrogramWindow;
class TraceLegend;

class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner);
    ~TForm1() override;

    // Controls, in creation order within each parent, with their design names.
    QLabel* BandwidthLabel;       // the bandwidth note, on the bottom row
    QPushButton* StartButton;     // starts recording from the selected input
    QPushButton* StopButton;      // stops it
    QGroupBox* GroupBox4;         // the frame round the trace and its two scales
    TImage* Image2;               // the frequency scale, under the trace
    TImage* Image1;               // the amplitude scale, left of the trace
    TPanel* Panel1;               // the spectrum trace
    QGroupBox* GroupBox1;         // "Peak level": the frame round the level bar and the lamp
    QLabel* Label2;               // "0dB" under the level bar
    QLabel* Label3;               // "-48dB"
    QLabel* Label4;               // "CLIP" under the clip lamp
    QLabel* Label5;               // "-6dB"
    QLabel* Label6;               // "-24dB"
    QLabel* Label7;               // "-36dB"
    TPanel* Panel2;               // the level bar
    TPanel* Panel3;               // the clip lamp
    TComboBox* DeviceSelectCombo; // the input device list

    QMenuBar* MainMenu1;            // the menu bar
    QMenu* Scales1;                 // "&Vertical scale": one radio item per VScale code
    QAction* x1linear1;             // VScale 1
    QAction* x2linear1;             // VScale 2, checked at start
    QAction* x4linear1;             // VScale 4
    QAction* x8linear1;             // VScale 8
    QAction* x16linear1;            // VScale 16
    QAction* x32linear1;            // VScale 32
    QAction* squarerootcompressed1; // VScale -2
    QAction* N100dBlogarithmic1;    // VScale 100
    QAction* N130dBlogarithmic1;    // VScale 130
    QAction* Aweighted70dB1;        // VScale 70, relative to the threshold of hearing
    QAction* Aweighted120dB1;       // VScale 120, likewise
    QMenu* Horizontalscale1;        // "&Horizontal scale": one radio item per HScale code
    QAction* HNormal1;              // HScale 1, checked at start
    QAction* HCompressedx21;        // HScale 2
    QAction* HCompressedx31;        // HScale 3
    QAction* HLogarithmic1;         // HScale -1
    QAction* LaunchRecordingmixer1; // "&Mixer...", a command on the bar itself
    QMenu* Help1;                   // "&Help"
    QAction* Devicecapabilities1;   // the capabilities report
    QAction* Releasenotes1;         // the release notes box
    QAction* About1;                // the About box

    // The trace panel's context menu, the live spectrogram and the trace's memory.
    QMenu* TraceMenu;      // the right-click menu on the trace
    QAction* Spectrogram1; // "Spectrogram" (Ctrl+G): opens and closes it; checked while open
    QPointer<SpectrogramWindow> Spectrogram; // while it is open
    QAction* Peakhold1;                      // Ctrl+H: the held line on or off
    QAction* Average1;        // Ctrl+M: the average off, of 4, 16 or 64 blocks, in turn
    QAction* Freeze1;         // Ctrl+F: the trace keeps what it shows
    QAction* Storereference1; // Ctrl+R: what the trace shows becomes the reference
    QAction* Clearreference1; // Ctrl+Shift+R
    QAction* Loadreference1;  // a table in the form Ctrl+C copies
    QAction* Savereference1;
    TraceLegend* Legend; // the names of the lines that are on, in the trace panel's corner

    // Analyser state. Zero before the constructor's own steps, as the ring relies on.
    // The ring of four blocks, their headers and the device recording into them: the recorder
    // that the command line records through too.
    capture::Recorder Ring;
    // The blocks the device records into, queued to it in turn; header k describes block k to
    // the device; the open device, while Recording.
    std::int16_t (&WaveBuffer)[QueuedBlocks][BlockSamples] = Ring.Blocks;
    WAVEHDR (&WaveHeaders)[QueuedBlocks] = Ring.Headers;
    HWAVEIN& WaveIn = Ring.Device;
    // The older half of the next frame, kept apart from the ring: its block is queued again by
    // then, and the device may already be refilling it. The spare takes the block being handed
    // back and becomes the older half only once the hand-back succeeds.
    std::int16_t HeldBlocks[2][BlockSamples] = {};
    std::int16_t* PreviousSamples = HeldBlocks[0];
    std::int16_t* SpareSamples = HeldBlocks[1];
    std::int32_t CurrentBlock = 0;          // the block whose completion comes next
    std::int32_t HScale = 0;                // horizontal scale code
    std::int32_t PixelDivisor = 0;          // display units per pixel row of the trace
    std::int32_t VScale = 0;                // vertical scale code
    BOOL Recording = FALSE;                 // the device is open and recording
    std::unique_ptr<fft> Fft;               // the 4096-point transform
    std::int32_t Window[FrameSamples] = {}; // the Hann window table

    // The last block's analysis, in fixed storage rather than on the stack of each pass: the
    // readout on the trace and the copy of the spectrum work out levels from it when asked, so
    // keeping it costs a block nothing.
    AnalysisWork BlockWork;
    AnalysisResult BlockResult = {};
    // The mapping of a bin's power to its display value under VScale: its tables are made again
    // when the scale changes, before the next block is analysed.
    DisplayMapping Mapping;
    // Blocks drawn, for the benchmark scripts when asked for (QUORVANE_BLOCK_COUNTER).
    BlockCounter BlocksDrawn;
    bool BlockAnalysed = false;
    // The held, averaged and reference lines, per bin; and freeze, under which the trace keeps
    // the spectrum it showed while recording, the level bar, the lamp and the live spectrogram
    // go on.
    TraceMemory Memory;
    bool Frozen = false;
    FixedComplex FrozenSpectrum[BinCount] = {};
    // What the trace shows: the frozen spectrum under freeze, else the last block's.
    const FixedComplex* ShownSpectrum() const {
        return Frozen ? FrozenSpectrum : BlockWork.Spectrum;
    }

    // Message routing: MM_WIM_DATA to MMWimData, everything else to the inherited handler.
    void Dispatch(TMessage& message) override;
    void MMWimData(TMessage& message);

    // Per-block work.
    void AnalyseBlock(AnalysisWork& work, AnalysisResult& result);
    float HearingThreshold(float frequency);
    void SetClipLamp(bool Clipping);
    void DrawLevelMeter(std::int32_t SampleMax, std::int32_t SampleMin);
    void DrawTrace(const std::int32_t* DisplayValues, bool Clipping);
    void DrawAmplitudeScale();
    void DrawFrequencyScale();

    // Device list and recording control.
    void RefreshDeviceList();
    void DeviceSelectComboEnter(QObject* Sender);
    // A new selection, the user's or the constructor's: the device it names is the one followed.
    void DeviceSelectComboChange(QObject* Sender);
    // The device last chosen has left the list.
    bool ChosenDeviceGone() const;
    void DeviceSelectComboDropDown(QObject* Sender);
    void StartButtonClick(QObject* Sender);
    void StopButtonClick(QObject* Sender);
    void FormClose(QObject* Sender);

    // Layout and scale menus.
    void FormResize(QObject* Sender);
    void FormAfterMonitorDpiChanged(QObject* Sender);
    void x1linear1Click(QObject* Sender);
    void x2linear1Click(QObject* Sender);
    void x4linear1Click(QObject* Sender);
    void x8linear1Click(QObject* Sender);
    void x16linear1Click(QObject* Sender);
    void x32linear1Click(QObject* Sender);
    void squarerootcompressed1Click(QObject* Sender);
    void N100dBlogarithmic1Click(QObject* Sender);
    void N130dBlogarithmic1Click(QObject* Sender);
    void Aweighted70dB1Click(QObject* Sender);
    void Aweighted120dB1Click(QObject* Sender);
    void HNormal1Click(QObject* Sender);
    void HCompressedx21Click(QObject* Sender);
    void HCompressedx31Click(QObject* Sender);
    void HLogarithmic1Click(QObject* Sender);

    // The readout: what the pointer at column x of the trace panel stands for (the bin or bins,
    // and the last block's level there); empty right of the trace. Ctrl+C copies the last
    // block's spectrum as a table.
    QString TraceReadout(int x) const;
    void CopySpectrum();

    // The live spectrogram: opened or closed; the block's column, drawn while it is open; emptied
    // for a new recording.
    void Spectrogram1Click(QObject* Sender);
    void DrawSpectrogram();
    void ClearSpectrogram();
    // The trace's memory.
    void Peakhold1Click(QObject* Sender);
    void Average1Click(QObject* Sender);
    void Freeze1Click(QObject* Sender);
    void Storereference1Click(QObject* Sender);
    void Clearreference1Click(QObject* Sender);
    void Loadreference1Click(QObject* Sender);
    void Savereference1Click(QObject* Sender);
    // The reference from or to a file in the table's form. On failure a box says why, and the
    // reference or the file is as it was.
    bool LoadReference(const QString& path);
    bool SaveReference(const QString& path);
    // Recording started from the device chosen: another than the memory's last one clears hold
    // and average.
    void MemoryFollowsDevice();

    // Mixer and Help.
    void LaunchRecordingmixer1Click(QObject* Sender);
    void Devicecapabilities1Click(QObject* Sender);
    void Releasenotes1Click(QObject* Sender);
    void About1Click(QObject* Sender);

protected:
    void ClientResized() override { FormResize(this); }
    void AfterMonitorDpiChanged() override { FormAfterMonitorDpiChanged(this); }
    void Closing() override { FormClose(this); }
    void showEvent(QShowEvent* event) override;
    // The trace panel's pointer events for the readout, and the window's own while the window
    // manager frames it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves and sizes the window into its screen's available area, with its frame as given.
    void FitToScreen(const QMargins& frame);
    // The window's frame once known: fits again with it.
    void FitWhenFramed(QEvent* event);
    // The tooltip follows the pointer over the trace panel (or the legend on it).
    void FollowPointer(QWidget* over, QEvent* event);
    void CreateControls();
    void CreateMenus();
    void CreateReadout();
    // The trace panel's context menu, built group by group.
    void CreateTraceMenu();
    void AddSpectrogramItems();
    void AddMemoryItems();
    void AddReferenceItems();
    // The items' captions and marks, and the legend, after the memory changed.
    void MemoryChanged();
    // The block analysed, into the memory.
    void RememberBlock(const AnalysisWork& work, const AnalysisResult& result);
    void SelectVerticalScale(QAction* item, std::int32_t code);
    void SelectHorizontalScale(QAction* item, std::int32_t code);
    // The header wait: repeats while the device still owns the block, within a bound.
    void WaitForHeader(WAVEHDR& header);
    // Failure A: the system's text for code in the application object's box.
    void ReportOpenFailure(MMRESULT code);
    // Fills header k for block k and queues it; the result of the add.
    MMRESULT QueueBlock(int k);

    QString bandwidthNote; // in full; the label shortens it in a narrow window
    // The backend's name for the device chosen in the list; none while nothing is chosen or
    // the chosen one has no such name. Entries carry these names as their data.
    std::optional<std::string> chosenDevice;
    bool rebuildingDeviceList = false;
    // Under freeze, the kept spectrum's display values, the scale they are mapped under and its
    // colour.
    std::int32_t frozenValues[BinCount] = {};
    std::int32_t frozenVScale = 0;
    bool frozenClipping = false;
    std::optional<std::string> memoryDevice; // the device that last fed the memory
    bool memoryWaits = false;                // for the first block from another device
    bool placed = false;                     // fitted to the screen at the first show
    QElapsedTimer shownAt;                   // and again as the window manager frames and places it
    int framedFits = 0;
};

extern TForm1* Form1;
