// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/Recorder.h"

#include <thread>

namespace capture {
namespace {

using namespace std::chrono_literals;

// The window's wait usually ends at the first answer, since a block's message comes once the
// block is done: the first polls follow closely. A longer wait (the command line's, for the
// next block) polls once a millisecond, which costs little processor time and no delay that
// matters.
constexpr auto QuickPolling = 2ms;
constexpr auto QuickPoll = 250us;
constexpr auto SlowPoll = 1ms;

} // namespace

MMRESULT Recorder::Open(UINT id, HWND window) {
    WAVEFORMATEX format = RecordingFormat;
    const MMRESULT result = waveInOpen(&Device, id, &format, reinterpret_cast<DWORD_PTR>(window), 0,
                                       window ? CALLBACK_WINDOW : CALLBACK_NULL);
    open = result == MMSYSERR_NOERROR;
    return result;
}

MMRESULT Recorder::Queue(int k) {
    WAVEHDR& header = Headers[k];
    header.lpData = reinterpret_cast<LPSTR>(Blocks[k]);
    header.dwBufferLength = sizeof Blocks[k];
    header.dwBytesRecorded = 0;
    header.dwUser = 0;
    header.dwFlags = 0;
    header.dwLoops = 0;
    waveInPrepareHeader(Device, &header, sizeof header);
    return waveInAddBuffer(Device, &header, sizeof header);
}

MMRESULT Recorder::QueueAll() {
    for (int k = 0; k < QueuedBlocks; ++k)
        if (const MMRESULT refused = Queue(k))
            return refused;
    return MMSYSERR_NOERROR;
}

Recorder::Wait Recorder::WaitReleased(WAVEHDR& header, std::chrono::steady_clock::duration bound,
                                      const std::atomic<bool>* stop) {
    const auto begin = std::chrono::steady_clock::now();
    while (waveInUnprepareHeader(Device, &header, sizeof header) == WAVERR_STILLPLAYING) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Wait::Stopped;
        const auto waited = std::chrono::steady_clock::now() - begin;
        if (waited >= bound)
            return Wait::OutOfTime;
        std::this_thread::sleep_for(waited < QuickPolling ? QuickPoll : SlowPoll);
    }
    return Wait::Released;
}

void Recorder::ReleaseAndClose() {
    // Blocks come back in order, so once one has been waited for in vain the rest cannot
    // follow, and closing returns them.
    for (WAVEHDR& header : Headers)
        if (WaitReleased(header, DeliveringNothingAfter) != Wait::Released)
            break;
    Close();
}

void Recorder::Close() {
    if (!open)
        return;
    open = false;
    waveInClose(Device);
}

} // namespace capture
