// SPDX-License-Identifier: GPL-3.0-or-later
// Recording from an input device without a window: the same wave services and ring of four
// blocks as the window's recording control, opened with no callback; each block is waited for
// by asking whether the device still holds its header, within the window's bound.
#pragma once

#include "format/AudioFormat.h"
#include "platform/mmsystem/mmsystem.h"

#include <atomic>
#include <cstdint>

namespace cli {

class LiveCapture {
public:
    LiveCapture() = default;
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    // Opens device id (WAVE_MAPPER: the default input), queues the blocks and starts.
    MMRESULT Start(UINT id);

    enum class Next {
        Block,       // the next block is in
        Gone,        // the device failed (unplugged, server gone): the block is incomplete
        Stalled,     // nothing came within the bound
        Interrupted, // stop was set while waiting
    };
    // Waits for the next block in turn; on Block, `block` points at its samples until Requeue.
    Next Wait(const std::atomic<bool>& stop, const std::int16_t*& block);
    // Hands the block back to the device; false when the device refuses it (it has failed).
    bool Requeue();
    void Close();

private:
    std::int16_t buffer[QueuedBlocks][BlockSamples] = {};
    WAVEHDR headers[QueuedBlocks] = {};
    HWAVEIN device = nullptr;
    int current = 0;
};

} // namespace cli
