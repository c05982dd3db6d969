// SPDX-License-Identifier: GPL-3.0-or-later
// The C allocation functions of the whole process, replaced by ones that count and hand on to
// the C library's own (which it exports as __libc_malloc and the like); operator new replaced
// too, so that what is noted as its caller is the code that asked, not the C++ library. Each
// allocation's caller is told apart by its return address: libxcb's, or anyone else's.
#include "tests/support/AllocationCount.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under AddressSanitizer or ThreadSanitizer the allocation functions below are not defined here;
// the runtime's hooks count instead, and they see no caller, so no allocation is put down to
// libxcb.
#define QUORVANE_SANITIZER_ALLOCATOR 1
// The sanitizer runtime's own (its header is not installed with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*,
                                                                           std::size_t),
                                                         void (*freed)(const volatile void*));
#endif

namespace {

// Note counts only while this is set; Start sets it last and Stop clears it first.
std::atomic<bool> counting{false};
// every allocation noted while counting; byXcb is the part of it whose caller lies in [xcbBegin,
// xcbEnd).
std::atomic<long> all{0};
std::atomic<long> byXcb{0};
// libxcb's code, found before counting starts.
std::uintptr_t xcbBegin = 0, xcbEnd = 0;
// The calls that led to the first allocations other than libxcb's.
constexpr int KeptStacks = 4;
constexpr int StackDepth = 12;
// Counts every allocation that is not libxcb's, not only the kept ones, so it can pass KeptStacks;
// Callers clamps it.
std::atomic<int> keptCount{0};
void* kept[KeptStacks][StackDepth];
int keptDepth[KeptStacks];
// backtrace may allocate; a nested Note on the same thread is still counted but writes no stack
// over the slot being filled.
thread_local bool inNote = false;

// With xcbBegin and xcbEnd both zero, no address falls in the range, so nothing counts as
// libxcb's. With KeptStacks 4, the fifth other allocation gets index 4 and is only counted.
void Note(void* caller) {
    if (!counting.load(std::memory_order_relaxed))
        return;
    ++all;
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    if (at >= xcbBegin && at < xcbEnd) {
        ++byXcb;
        return;
    }
    const int i = keptCount.fetch_add(1);
    if (i >= KeptStacks || inNote)
        return;
    inNote = true;
    kept[i][0] = caller;
    // Slot 0 holds the caller itself and backtrace fills at most the 11 slots after it, so a depth
    // is at most 12.
    keptDepth[i] = 1 + backtrace(&kept[i][1], StackDepth - 1);
    inNote = false;
}

} // namespace

#ifdef QUORVANE_SANITIZER_ALLOCATOR

namespace {
// The hook has no caller to give, so each allocation adds to all and only the first four are
// recorded, each stack starting with a null frame.
void Allocated(const volatile void*, std::size_t) {
    Note(nullptr);
}
void Freed(const volatile void*) {}
} // namespace

bool allocations::TellsXcbApart() {
    return false;
}

namespace {
void Prepare() {
    // A static local, so the hooks are installed only once however often Start runs.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed);
    (void)installed;
}
} // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

// Each replacement notes its own return address, which is the code that called it, then hands on
// to the C library's function.
void* malloc(std::size_t size) {
    Note(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Note(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    Note(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
// __libc_realloc takes a byte count, so the product is checked first: on 64 bits, count 2^62 and
// size 8 overflow, giving ENOMEM and null with p left as it was.
void* reallocarray(void* p, std::size_t count, std::size_t size) {
    Note(__builtin_return_address(0));
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, bytes);
}
// Freeing is not counted.
void free(void* p) {
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) {
    Note(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Note(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    Note(__builtin_return_address(0));
    // The alignment must be a power of two and a multiple of the pointer size: 24 on 64 bits
    // passes 24 % 8 but 24 & 23 is 16, so EINVAL. On failure *out is left alone and errno is not
    // set.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size) {
    Note(__builtin_return_address(0));
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) {
    Note(__builtin_return_address(0));
    return __libc_pvalloc(size);
}
} // extern "C"

namespace {
// Matches the loaded object whose path has "/libxcb.so." and takes its executable loadable segment
// (the last one if there are several); returning 1 ends the walk.
int FindXcb(dl_phdr_info* info, std::size_t, void*) {
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libxcb.so."))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            xcbBegin = info->dlpi_addr + segment.p_vaddr;
            xcbEnd = xcbBegin + segment.p_memsz;
        }
    }
    return 1;
}

// A request for zero bytes asks for one, so a valid pointer comes back; the caller is passed in
// because New's own return address would be operator new.
void* New(std::size_t size, void* caller) {
    Note(caller);
    if (void* p = __libc_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* NewAligned(std::size_t size, std::align_val_t alignment, void* caller) {
    Note(caller);
    if (void* p = __libc_memalign(std::size_t(alignment), size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return New(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return New(size, __builtin_return_address(0));
}
// The nothrow forms return null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Note(__builtin_return_address(0));
    return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Note(__builtin_return_address(0));
    return __libc_malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return NewAligned(size, alignment, __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return NewAligned(size, alignment, __builtin_return_address(0));
}
// Every delete hands on to __libc_free, since every new above takes its memory from __libc_malloc
// or __libc_memalign.
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    __libc_free(p);
}

bool allocations::TellsXcbApart() {
    return true;
}

namespace {
// Searches only while libxcb is not found; if it is not loaded, the search runs again at each
// Start.
void Prepare() {
    if (xcbEnd == 0)
        dl_iterate_phdr(&FindXcb, nullptr);
}
} // namespace

#endif

// Prepare and a first stack walk run before counting is on, so their own allocations are not
// counted; the counts are zeroed before counting is set.
void allocations::Start() {
    Prepare();
    // The first walk of a stack loads what it needs, allocating.
    void* warm[2];
    backtrace(warm, 2);
    all = byXcb = 0;
    keptCount = 0;
    counting = true;
}

allocations::Counts allocations::Stop() {
    counting = false;
    return {all.load(), byXcb.load()};
}

// The text lives in one static string, so the returned pointer holds only until the next call.
// Each frame is named by file and symbol with an offset from the symbol, or from the file's base
// when dladdr finds no symbol; anything dladdr cannot place is printed as a bare address.
const char* allocations::Callers() {
    static std::string text;
    text.clear();
    const int n = std::min(keptCount.load(), KeptStacks);
    for (int i = 0; i < n; ++i) {
        text += "allocation:\n";
        for (int f = 0; f < keptDepth[i]; ++f) {
            Dl_info where{};
            char line[512];
            const void* at = kept[i][f];
            if (at && dladdr(at, &where) && where.dli_fname)
                std::snprintf(line, sizeof line, "  %s %s+%#lx\n", where.dli_fname,
                              where.dli_sname ? where.dli_sname : "?",
                              static_cast<unsigned long>(
                                  reinterpret_cast<std::uintptr_t>(at) -
                                  reinterpret_cast<std::uintptr_t>(
                                      where.dli_sname ? where.dli_saddr : where.dli_fbase)));
            else
                std::snprintf(line, sizeof line, "  %p\n", at);
            text += line;
        }
    }
    return text.c_str();
}
