#include "platform/FreedMemoryWipe.h"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstddef>
#include <cstring>

// The sanitizers replace the allocator with their own: a `free` of ours would
// stand in front of theirs. The sanitized build type defines
// BRISVANE_SANITIZED for the sanitizers that set no macro of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(BRISVANE_SANITIZED)
#define BRISVANE_WIPE_FREED_MEMORY 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRISVANE_WIPE_FREED_MEMORY 0
#endif
#endif
#ifndef BRISVANE_WIPE_FREED_MEMORY
#define BRISVANE_WIPE_FREED_MEMORY 1
#endif

namespace {

// How many scopes are open, in every thread. Constant-initialised: the
// allocator is called before any constructor runs.
constinit std::atomic<unsigned> openWipeScopes{0};

} // namespace

FreedMemoryWipe::FreedMemoryWipe()
{
    openWipeScopes.fetch_add(1, std::memory_order_acq_rel);
}

FreedMemoryWipe::~FreedMemoryWipe()
{
    openWipeScopes.fetch_sub(1, std::memory_order_acq_rel);
}

bool FreedMemoryWipe::isAvailable()
{
    return BRISVANE_WIPE_FREED_MEMORY != 0;
}

bool FreedMemoryWipe::isActive()
{
    return BRISVANE_WIPE_FREED_MEMORY != 0 && openWipeScopes.load(std::memory_order_acquire) != 0;
}

#if BRISVANE_WIPE_FREED_MEMORY

// glibc's own allocator, under the names it exports for code that stands in
// front of it.
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void __libc_free(void* block) noexcept;
}

namespace {

void wipeWhole(void* block, std::size_t length)
{
    if (length > 0)
        ::explicit_bzero(block, length);
}

// realloc while a scope is open: the bytes never stay behind in a block that
// goes back to the allocator. A block that already holds `size` bytes stays
// where it is (shrinking would hand its tail back); a larger one is copied to
// a new block and the old one wiped and freed.
[[gnu::noinline]] void* wipingRealloc(void* block, std::size_t size) noexcept
{
    if (!block)
        return __libc_malloc(size);
    const std::size_t held = ::malloc_usable_size(block);
    if (size == 0) {
        // glibc frees the block and returns no pointer.
        wipeWhole(block, held);
        __libc_free(block);
        return nullptr;
    }
    if (size <= held)
        return block;
    void* moved = __libc_malloc(size);
    if (!moved)
        return nullptr; // the old block stays as it was; errno is ENOMEM
    std::memcpy(moved, block, held);
    wipeWhole(block, held);
    __libc_free(block);
    return moved;
}

[[gnu::noinline]] void wipingFree(void* block) noexcept
{
    if (block)
        wipeWhole(block, ::malloc_usable_size(block));
    __libc_free(block);
}

} // namespace

// The process's free and realloc: the program's definitions come before the C
// library's for every library loaded (they are exported from the program).
extern "C" void free(void* block) noexcept
{
    if (openWipeScopes.load(std::memory_order_relaxed) != 0) [[unlikely]]
        return wipingFree(block);
    __libc_free(block);
}

extern "C" void* realloc(void* block, std::size_t size) noexcept
{
    if (openWipeScopes.load(std::memory_order_relaxed) != 0) [[unlikely]]
        return wipingRealloc(block, size);
    return __libc_realloc(block, size);
}

#endif
