// SPDX-License-Identifier: GPL-3.0-or-later
// Recording from a wave-input device into a ring of four blocks: the recording format, the open,
// the queueing of each block, the bounded wait for the device to release a block, and the
// release of them all at the end. The window's recording control and the command line's live
// measure both record through it; what each does with a block between its wait and its
// hand-back is its own.
#pragma once

#include "format/AudioFormat.h"
#include "platform/mmsystem/mmsystem.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace capture {

// 16-bit mono PCM at 44,100 Hz.
inline constexpr WAVEFORMATEX RecordingFormat = {
    WAVE_FORMAT_PCM, 1, SampleRate, BytesPerSecond, BytesPerSample, BitsPerSample, 0};

// A working device returns a block within about 46 ms; the window takes one that has not in two
// seconds as stuck, so that it is never held for good.
inline constexpr std::chrono::milliseconds HeaderWaitBound{2000};
// A device that has returned no block for this long, where a working one returns one every
// 46 ms, is delivering nothing (a stopped server, a suspended source): Stop and close wait no
// longer for it, and a measure counts such a wait as time the source stalled.
inline constexpr std::chrono::milliseconds DeliveringNothingAfter{250};

class Recorder {
public:
    Recorder() = default;
    ~Recorder() { Close(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Block k of the ring, described to the device by header k.
    std::int16_t Blocks[QueuedBlocks][BlockSamples] = {};
    WAVEHDR Headers[QueuedBlocks] = {};
    // The device last opened; the handle stays after it is closed.
    HWAVEIN Device = nullptr;

    // Opens device id (WAVE_MAPPER: the default input) in the recording format. Each block it
    // fills posts MM_WIM_DATA to window; with no window nothing is posted, and blocks are found
    // done by waiting for them.
    MMRESULT Open(UINT id, HWND window);
    // Sets header k up for block k afresh, prepares it and queues it: the result of the add.
    MMRESULT Queue(int k);
    // Queues blocks 0 to 3 in this order; the first refusal ends it, and is the result.
    MMRESULT QueueAll();
    MMRESULT Start() { return waveInStart(Device); }

    enum class Wait { Released, OutOfTime, Stopped };
    // Asks the device again and again whether it still holds header (waveInUnprepareHeader
    // answering 33), until it does not, bound has passed, or stop is set.
    Wait WaitReleased(WAVEHDR& header, std::chrono::steady_clock::duration bound,
                      const std::atomic<bool>* stop = nullptr);
    // Whether the device filled the block of a header it released: one that fails (unplugged,
    // server gone) hands every queued block back at once, recorded as far as it got, the rest
    // silent.
    static bool Filled(const WAVEHDR& header) {
        return header.dwBytesRecorded >= header.dwBufferLength;
    }
    // Stop and close: the device goes on filling what is queued, and each block is waited for
    // in turn; then the device is closed.
    void ReleaseAndClose();
    // Closes the device, if open: every block still queued comes back as it is.
    void Close();

private:
    bool open = false;
};

} // namespace capture
