// SPDX-License-Identifier: GPL-3.0-or-later
// Sequence numbers count adds; header s lives in slot s % Capacity. head and filled belong to
// the driver thread, reaped to the caller's; tail, completed and failed are the hand-over.
#include "platform/mmsystem/HeaderRing.h"

#include <algorithm>
#include <cstring>

namespace mmsystem {
namespace {

// A statistic over all rings, so relaxed ordering is used.
std::atomic<std::uint64_t> droppedSamples{0};

} // namespace

std::uint64_t DroppedSampleCount() {
    return droppedSamples.load(std::memory_order_relaxed);
}

// Driver thread. Fills the header at head, completing it when fewer than two bytes remain.
// Example: capacity 10, filled 4, five samples: room is 3, three samples are copied, filled
// reaches 10 and the header completes. The last two samples go to the next header, or are dropped
// if none is queued.
void HeaderRing::Deliver(const std::int16_t* samples, std::size_t count) {
    while (count > 0) {
        if (failed.load(std::memory_order_acquire) ||
            head == tail.load(std::memory_order_acquire)) {
            droppedSamples.fetch_add(count, std::memory_order_relaxed);
            return;
        }
        Slot& slot = ring[head % Capacity];
        const std::size_t room = (slot.capacity - filled) / 2;
        const std::size_t n = std::min(room, count);
        std::memcpy(slot.data + filled, samples, n * sizeof(std::int16_t));
        filled += DWORD(n * sizeof(std::int16_t));
        samples += n;
        count -= n;
        if (slot.capacity - filled < sizeof(std::int16_t))
            Complete(slot);
    }
}

// Sums the free sample space of the headers from head to tail. A failed ring answers SIZE_MAX,
// since Deliver drops everything anyway.
std::size_t HeaderRing::Room() const {
    if (failed.load(std::memory_order_acquire))
        return SIZE_MAX;
    const std::uint64_t end = tail.load(std::memory_order_acquire);
    std::size_t room = 0;
    for (std::uint64_t s = head; s < end; ++s)
        room += (ring[s % Capacity].capacity - (s == head ? filled : 0)) / 2;
    return room;
}

// Holding addLock means no header can be added between setting failed and emptying the ring. Each
// queued header's unused tail is zeroed and the header completes at once.
void HeaderRing::Fail() {
    std::lock_guard lock(addLock);
    failed.store(true, std::memory_order_release);
    const std::uint64_t end = tail.load(std::memory_order_acquire);
    while (head != end) {
        Slot& slot = ring[head % Capacity];
        std::memset(slot.data + filled, 0, slot.capacity - filled);
        Complete(slot);
    }
}

// Caller's thread. The acquire on completed pairs with Complete's release, so each recorded byte
// count is visible here.
void HeaderRing::Reap() {
    const std::uint64_t done = completed.load(std::memory_order_acquire);
    for (; reaped < done; ++reaped) {
        Slot& slot = ring[reaped % Capacity];
        slot.header->dwBytesRecorded = slot.recorded.load(std::memory_order_relaxed);
        slot.header->dwFlags = (slot.header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    }
}

// Only headers not yet reaped are searched.
bool HeaderRing::IsQueued(const WAVEHDR* header) const {
    const std::uint64_t end = tail.load(std::memory_order_relaxed);
    for (std::uint64_t s = reaped; s < end; ++s)
        if (ring[s % Capacity].header == header)
            return true;
    return false;
}

// Reaping, not completion, frees a slot, because an unreaped slot still holds its header for Reap
// to finish.
MMRESULT HeaderRing::CanAdd() const {
    if (HasFailed())
        return MMSYSERR_NODRIVER;
    if (tail.load(std::memory_order_relaxed) - reaped >= Capacity)
        return MMSYSERR_NOMEM;
    return MMSYSERR_NOERROR;
}

MMRESULT HeaderRing::Add(WAVEHDR* header) {
    if (const MMRESULT refused = CanAdd())
        return refused;
    std::lock_guard lock(addLock);
    // Checked again under the lock, in case Fail ran after CanAdd.
    if (HasFailed())
        return MMSYSERR_NODRIVER;
    const std::uint64_t s = tail.load(std::memory_order_relaxed);
    Slot& slot = ring[s % Capacity];
    slot.header = header;
    slot.data = header->lpData;
    // An odd final byte is left unused, since each sample takes two bytes; for example, 1001
    // becomes 1000.
    slot.capacity = header->dwBufferLength & ~DWORD(1);
    header->dwBytesRecorded = 0;
    header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    tail.store(s + 1, std::memory_order_release);
    return MMSYSERR_NOERROR;
}

// Caller's thread, with the device closed. The partly filled header at head keeps its bytes, every
// later one reports zero, and no Completed is called.
void HeaderRing::ReturnAll() {
    Reap();
    const std::uint64_t end = tail.load(std::memory_order_relaxed);
    for (; reaped < end; ++reaped) {
        WAVEHDR* header = ring[reaped % Capacity].header;
        header->dwBytesRecorded = reaped == head ? filled : 0;
        header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    }
}

// The byte count is stored before completed is released, so Reap reads it. head then advances and
// the header is announced.
void HeaderRing::Complete(Slot& slot) {
    WAVEHDR* header = slot.header;
    slot.recorded.store(filled, std::memory_order_relaxed);
    completed.store(head + 1, std::memory_order_release);
    ++head;
    filled = 0;
    Completed(header);
}

} // namespace mmsystem
