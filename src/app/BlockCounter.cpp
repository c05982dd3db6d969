// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BlockCounter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The file is read as little-endian, and another process reads the number while it changes.
static_assert(std::endian::native == std::endian::little);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// An unset or empty variable leaves count null, so Count does nothing and the destructor unmaps
// nothing.
BlockCounter::BlockCounter() {
    const char* path = std::getenv("QUORVANE_BLOCK_COUNTER");
    if (!path || !*path)
        return;
    // O_CREAT makes the file if it is missing, and ftruncate sets it to exactly 8 bytes,
    // shortening a longer file, so the mapped page has the file behind it.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    void* memory = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, sizeof(std::uint64_t)) == 0)
        memory = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Saved before close, which may change errno, so the message gives the reason the open,
    // truncate or map failed.
    const int error = errno;
    if (fd >= 0)
        close(fd);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "quorvane: not counting blocks in %s: %s\n", path,
                     std::strerror(error));
        return;
    }
    // The mapping outlives the closed descriptor; constructing the atomic here restarts the count
    // at zero on every run.
    count = new (memory) std::atomic<std::uint64_t>(0);
}

BlockCounter::~BlockCounter() {
    if (count)
        munmap(count, sizeof(std::uint64_t));
}
