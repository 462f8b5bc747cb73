#include "heapreserve.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define TARSIN_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARSIN_OWN_ALLOCATOR 1
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(TARSIN_OWN_ALLOCATOR)

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr std::size_t kSmallest = 1024 * 1024;
// glibc's largest threshold for giving a block a mapping of its own.
constexpr std::size_t kLargest = 32 * 1024 * 1024 - 64 * 1024;
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;

} // namespace

void reserveHeap(std::size_t bytes)
{
    bytes = std::min(bytes, kLargest);
    if (bytes < kSmallest)
        return;
    // Through a volatile pointer: the compiler may otherwise drop a block that nothing uses.
    void* volatile teacher = std::malloc(bytes + kPage);
    std::free(teacher);
    void* block = std::malloc(bytes);
    if (!block)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    // A block with a mapping of its own, not below the heap's end, would be unmapped when freed: then
    // there is nothing to prepare. Memory that was used before is mapped already, and mapping it again
    // costs next to nothing.
    if (at + bytes <= reinterpret_cast<std::uintptr_t>(sbrk(0))) {
        const std::uintptr_t from = (at + kPage - 1) & ~(kPage - 1);
        const std::uintptr_t to = (at + bytes) & ~(kPage - 1);
        const std::uintptr_t hugeFrom = (from + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t hugeTo = to & ~(kHugePage - 1);
        if (hugeTo > hugeFrom)
            madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
        // A kernel without the call gets each page written once, which maps it all the same, more slowly.
        if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) {
            for (std::uintptr_t page = from; page < to; page += kPage)
                *reinterpret_cast<volatile char*>(page) = 0;
        }
    }
    std::free(block);
}

#else

void reserveHeap(std::size_t) {}

#endif
