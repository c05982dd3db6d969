// SPDX-License-Identifier: GPL-3.0-or-later
// The blocks the window has drawn, counted where another process can read them: the benchmark
// scripts divide the CPU the program spends by them, since a steady signal changes nothing on
// screen and so shows no frames to count. Opt-in: only when QUORVANE_BLOCK_COUNTER names a file
// does the window keep its count there, as an unsigned 64-bit little-endian number in the file's
// first 8 bytes, mapped into memory so that a block costs one increment and no call.
#pragma once

#include <atomic>
#include <cstdint>

class BlockCounter {
public:
    // Reads QUORVANE_BLOCK_COUNTER; a file that cannot be made or mapped leaves the count off,
    // with a line on standard error.
    BlockCounter();
    ~BlockCounter();
    BlockCounter(const BlockCounter&) = delete;
    BlockCounter& operator=(const BlockCounter&) = delete;

    void Count() {
        if (count)
            count->fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::atomic<std::uint64_t>* count = nullptr;
};
