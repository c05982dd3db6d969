// SPDX-License-Identifier: GPL-3.0-or-later
// The recording control: opening the selected device, the ring of four blocks handed to it,
// and stopping, through the recorder (capture/Recorder.h). Failures are reported at once in a
// message box and the operation abandoned.
#include "app/Form1.h"

#include "platform/vcl/Dialogs.h"

#include <algorithm>

namespace {

QWidget* SystemBoxOwner() {
    return Application ? Application->Handle() : nullptr;
}

} // namespace

void TForm1::WaitForHeader(WAVEHDR& header) {
    Ring.WaitReleased(header, capture::HeaderWaitBound); // past the bound, as if released
}

MMRESULT TForm1::QueueBlock(int k) {
    return Ring.Queue(k);
}

void TForm1::ReportOpenFailure(MMRESULT code) {
    char text[MAXERRORLENGTH] = {};
    waveInGetErrorTextA(code, text, sizeof text);
    const char* caption = "Failed to open waveform input device.";
    if (Application)
        Application->MessageBox(text, caption, MB_ICONWARNING);
    else
        PresentMessageBox({TMessageBoxKind::Application, text, caption, MB_ICONWARNING});
}

void TForm1::StartButtonClick(QObject*) {
    if (Recording)
        return;
    RefreshDeviceList();
    // The device chosen is gone: said as a device that does not open, and nothing is recorded,
    // not the default nor another in its place.
    if (ChosenDeviceGone()) {
        ReportOpenFailure(MMSYSERR_NODRIVER);
        return;
    }
    const int deviceId = DeviceSelectCombo->ItemIndex(); // -1 (WAVE_MAPPER) on an empty list
    if (const MMRESULT opened = Ring.Open(UINT(deviceId), this)) {
        ReportOpenFailure(opened);
        return;
    }
    // The device never started, so it would fill nothing: waiting on its blocks would only
    // stall. Closing hands the queued ones back, and the next Start opens afresh.
    auto abandon = [this](const char* text) {
        Ring.Close();
        MessageBoxA(SystemBoxOwner(), text, nullptr, MB_ICONWARNING);
    };
    // The first frame's older half is the ring's last block as it was before the device could
    // refill it.
    std::copy_n(WaveBuffer[QueuedBlocks - 1], BlockSamples, PreviousSamples);
    if (Ring.QueueAll() != MMSYSERR_NOERROR) {
        abandon("Failed to read block from device");
        return;
    }
    CurrentBlock = 0;
    if (Ring.Start() != MMSYSERR_NOERROR) {
        abandon("Failed to start recording");
        return;
    }
    Recording = TRUE;
    DeviceSelectCombo->setEnabled(false);
    ClearSpectrogram();
    MemoryFollowsDevice();
}

void TForm1::StopButtonClick(QObject*) {
    if (!Recording)
        return;
    Ring.ReleaseAndClose();
    Recording = FALSE;
    DeviceSelectCombo->setEnabled(true);
}

void TForm1::FormClose(QObject*) {
    if (!Recording)
        return;
    Ring.ReleaseAndClose();
    Recording = FALSE;
}
