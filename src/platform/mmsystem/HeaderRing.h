// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of wave-input headers that a capture thread fills: the one place where the caller's
// thread and a driver thread share memory. The caller adds headers and reaps completed ones; the
// driver thread delivers samples into them, oldest first, and completes each when full.
//
// Hand-over: a header's slot is published to the driver by the release store of tail and
// handed back by the release store of completed; each side reads the other's counter with
// acquire, so the slot fields and the samples are visible before the header is used. The WAVEHDR
// itself is written only on the caller's thread (Add, Reap, ReturnAll).
#pragma once

#include "platform/mmsystem/Driver.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace mmsystem {

class HeaderRing : public CaptureSink {
public:
    // More than the program ever queues (four); an add beyond it is refused, never allocated.
    static constexpr std::size_t Capacity = 32;

    // Driver thread.
    void Deliver(const std::int16_t* samples, std::size_t count) override;
    // Driver thread. A failed ring takes everything, to drop it.
    std::size_t Room() const override;
    // Driver thread: completes every queued header at once, the unfilled rest silent.
    void Fail() override;

    // Caller's thread: copies what the driver has completed into the headers.
    void Reap();
    bool IsQueued(const WAVEHDR* header) const;
    bool HasFailed() const { return failed.load(std::memory_order_acquire); }
    // Caller's thread: why an add would be refused now (a failed ring, a full one), or 0.
    MMRESULT CanAdd() const;
    // Caller's thread, after Reap and the checks of waveInAddBuffer.
    MMRESULT Add(WAVEHDR* header);
    // Caller's thread, once the driver has stopped: every header still queued comes back done,
    // with what it holds, and without Completed being called.
    void ReturnAll();

protected:
    ~HeaderRing() override = default;
    // Driver thread: header is full (or the ring failed). Runs on the per-block path, so it
    // must not allocate.
    virtual void Completed(WAVEHDR* header) = 0;

private:
    struct Slot {
        WAVEHDR* header = nullptr;
        char* data = nullptr;
        DWORD capacity = 0;
        std::atomic<DWORD> recorded{0};
    };

    void Complete(Slot& slot);

    std::array<Slot, Capacity> ring;
    std::atomic<std::uint64_t> tail{0};      // next add; written on the caller's thread
    std::atomic<std::uint64_t> completed{0}; // headers done; written by the driver
    std::atomic<bool> failed{false};
    // Keeps an add from slipping in between the failed flag and the flush of Fail.
    std::mutex addLock;
    std::uint64_t reaped = 0; // caller's thread
    std::uint64_t head = 0;   // driver thread: the header being filled
    DWORD filled = 0;         // driver thread: bytes in it
};

} // namespace mmsystem
