// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LiveCapture.h"

#include <chrono>
#include <thread>

namespace cli {
namespace {

// As the window's header wait: a working device returns a block every 46 ms; one that has
// returned none in two seconds is taken as stuck.
constexpr auto HeaderWaitBound = std::chrono::seconds(2);
// Nothing is waiting on this thread, so a coarser poll than the window's costs no delay that
// matters and little processor time.
constexpr auto PollInterval = std::chrono::milliseconds(1);

constexpr WAVEFORMATEX RecordingFormat = {
    WAVE_FORMAT_PCM, 1, SampleRate, BytesPerSecond, BytesPerSample, BitsPerSample, 0};

} // namespace

LiveCapture::~LiveCapture() {
    Close();
}

MMRESULT LiveCapture::Start(UINT id) {
    WAVEFORMATEX format = RecordingFormat;
    if (const MMRESULT r = waveInOpen(&device, id, &format, 0, 0, CALLBACK_NULL)) {
        device = nullptr;
        return r;
    }
    current = 0;
    for (int k = 0; k < QueuedBlocks; ++k) {
        if (!Requeue()) {
            Close();
            return MMSYSERR_NODRIVER;
        }
    }
    if (const MMRESULT r = waveInStart(device)) {
        Close();
        return r;
    }
    return MMSYSERR_NOERROR;
}

LiveCapture::Next LiveCapture::Wait(const std::atomic<bool>& stop, const std::int16_t*& block) {
    WAVEHDR& header = headers[current];
    const auto deadline = std::chrono::steady_clock::now() + HeaderWaitBound;
    while (waveInUnprepareHeader(device, &header, sizeof header) == WAVERR_STILLPLAYING) {
        if (stop.load(std::memory_order_relaxed))
            return Next::Interrupted;
        if (std::chrono::steady_clock::now() >= deadline)
            return Next::Stalled;
        std::this_thread::sleep_for(PollInterval);
    }
    // A failed device hands its queued blocks back at once, short.
    if (header.dwBytesRecorded < header.dwBufferLength)
        return Next::Gone;
    block = buffer[current];
    return Next::Block;
}

bool LiveCapture::Requeue() {
    WAVEHDR& header = headers[current];
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(buffer[current]);
    header.dwBufferLength = sizeof buffer[current];
    waveInPrepareHeader(device, &header, sizeof header);
    if (waveInAddBuffer(device, &header, sizeof header) != MMSYSERR_NOERROR)
        return false;
    current = (current + 1) % QueuedBlocks;
    return true;
}

void LiveCapture::Close() {
    if (!device)
        return;
    // Closing hands back every block still queued; nothing waits on them here.
    waveInClose(device);
    device = nullptr;
}

} // namespace cli
