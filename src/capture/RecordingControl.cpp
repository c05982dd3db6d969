// SPDX-License-Identifier: GPL-3.0-or-later
// The recording control: opening the selected device, the ring of four blocks handed to it,
// and stopping. Failures are reported at once in a message box and the operation abandoned.
#include "app/Form1.h"

#include "format/AudioFormat.h"
#include "platform/vcl/Dialogs.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// A working device returns a block within about 46 ms; one that has not in two seconds is
// taken as stuck, so the window is never held for good.
constexpr auto HeaderWaitBound = std::chrono::seconds(2);
// Stop and close wait for blocks that a running device returns every 46 ms. One that has
// returned none for this long is delivering nothing (a stopped server, a suspended source), and
// closing hands the rest back at once, so the window is not held for a whole header bound.
constexpr auto ReleaseWaitBound = std::chrono::milliseconds(250);
constexpr auto HeaderPollInterval = std::chrono::microseconds(250);

constexpr WAVEFORMATEX RecordingFormat = {
    WAVE_FORMAT_PCM, 1, SampleRate, BytesPerSecond, BytesPerSample, BitsPerSample, 0};

QWidget* SystemBoxOwner() {
    return Application ? Application->Handle() : nullptr;
}

bool StillQueued(HWAVEIN device, WAVEHDR& header) {
    return waveInUnprepareHeader(device, &header, sizeof header) == WAVERR_STILLPLAYING;
}

// Repeats the unprepare call while it answers 33, up to bound; false when the bound ran out.
template <class Duration> bool WaitReleased(HWAVEIN device, WAVEHDR& header, Duration bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (StillQueued(device, header)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(HeaderPollInterval);
    }
    return true;
}

} // namespace

void TForm1::WaitForHeader(WAVEHDR& header) {
    WaitReleased(WaveIn, header, HeaderWaitBound); // past the bound, as if released
}

MMRESULT TForm1::QueueBlock(int k) {
    WAVEHDR& header = WaveHeaders[k];
    header.lpData = reinterpret_cast<LPSTR>(WaveBuffer[k]);
    header.dwBufferLength = sizeof WaveBuffer[k];
    header.dwBytesRecorded = 0;
    header.dwUser = 0;
    header.dwFlags = 0;
    header.dwLoops = 0;
    waveInPrepareHeader(WaveIn, &header, sizeof header);
    return waveInAddBuffer(WaveIn, &header, sizeof header);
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
    WAVEFORMATEX format = RecordingFormat;
    const MMRESULT opened =
        waveInOpen(&WaveIn, UINT(deviceId), &format,
                   reinterpret_cast<DWORD_PTR>(static_cast<HWND>(this)), 0, CALLBACK_WINDOW);
    if (opened != MMSYSERR_NOERROR) {
        ReportOpenFailure(opened);
        return;
    }
    // The device never started, so it would fill nothing: waiting on its blocks would only
    // stall. Closing hands the queued ones back, and the next Start opens afresh.
    auto abandon = [this](const char* text) {
        waveInClose(WaveIn);
        MessageBoxA(SystemBoxOwner(), text, nullptr, MB_ICONWARNING);
    };
    // The first frame's older half is the ring's last block as it was before the device could
    // refill it.
    std::copy_n(WaveBuffer[QueuedBlocks - 1], BlockSamples, PreviousSamples);
    for (int k = 0; k < QueuedBlocks; ++k) {
        if (QueueBlock(k) != MMSYSERR_NOERROR) {
            abandon("Failed to read block from device");
            return;
        }
    }
    CurrentBlock = 0;
    if (waveInStart(WaveIn) != MMSYSERR_NOERROR) {
        abandon("Failed to start recording");
        return;
    }
    Recording = TRUE;
    DeviceSelectCombo->setEnabled(false);
    ClearSpectrogram();
}

namespace {

// Stop and close alike: the device goes on filling what is queued; each block is waited for in
// turn. Blocks come back in order, so once one has outlasted the bound the rest cannot follow,
// and closing returns them.
void ReleaseAll(HWAVEIN device, WAVEHDR (&headers)[QueuedBlocks]) {
    for (WAVEHDR& header : headers) {
        if (!WaitReleased(device, header, ReleaseWaitBound))
            break;
    }
    waveInClose(device);
}

} // namespace

void TForm1::StopButtonClick(QObject*) {
    if (!Recording)
        return;
    ReleaseAll(WaveIn, WaveHeaders);
    Recording = FALSE;
    DeviceSelectCombo->setEnabled(true);
}

void TForm1::FormClose(QObject*) {
    if (!Recording)
        return;
    ReleaseAll(WaveIn, WaveHeaders);
    Recording = FALSE;
}
