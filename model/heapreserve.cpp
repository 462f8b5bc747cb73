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

#include <malloc.h>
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
// glibc keeps two words in front of each block: the size of the block before and its own.
constexpr std::uintptr_t kBlockHeader = 2 * sizeof(std::size_t);

// The block that keeps the heap's top on a huge-page boundary; never freed.
void* keptBelowBoundary = nullptr;

// Where the next block taken from the top of the heap starts: glibc reports the size of the free block at
// the top, which ends at the heap's end.
std::uintptr_t nextTopBlock()
{
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::size_t top = mallinfo2().keepcost;
    return top >= kBlockHeader && top < end ? end - top + kBlockHeader : 0;
}

// Takes the memory up to the next huge-page boundary for good, once in a process, so that the reserve
// and everything allocated after it begin on that boundary. An unaligned reserve begins with up to 2 MiB
// of small pages, the ones the first nodes land on, and on a virtual machine each small page costs a
// fault of tens of microseconds when it is first touched, mapped beforehand or not; aligned, the whole
// reserve lies in huge pages. The memory taken is never touched: it costs address space only.
void alignHeapTop()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Found without allocating: a trial block would leave the header of the free rest at its end, and
    // a page touched there could no longer be mapped huge.
    const std::uintptr_t at = nextTopBlock();
    if (!at)
        return;
    std::uintptr_t boundary = (at + kHugePage - 1) & ~(kHugePage - 1);
    if (boundary - at < 2 * kBlockHeader)
        boundary += kHugePage;
    // A request of n bytes takes a block of n plus one word, rounded up to 16: this one ends right where
    // the next block's header lies below the boundary.
    void* filler = std::malloc(boundary - at - sizeof(std::size_t));
    if (reinterpret_cast<std::uintptr_t>(filler) == at)
        keptBelowBoundary = filler;
    else
        std::free(filler);
}

} // namespace

void reserveHeap(std::size_t bytes)
{
    bytes = std::min(bytes, kLargest - kHugePage);
    if (bytes < kSmallest)
        return;
    // Whole huge pages, and room for the header of the block that follows them.
    bytes = ((bytes + kHugePage - 1) & ~(kHugePage - 1)) + sizeof(std::size_t);
    // Through a volatile pointer: the compiler may otherwise drop a block that nothing uses.
    void* volatile teacher = std::malloc(bytes + kPage);
    std::free(teacher);
    alignHeapTop();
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
