#ifndef HEAPRESERVE_H
#define HEAPRESERVE_H

#include <cstddef>

// Makes the next allocations of about bytes in total come from memory that is mapped already, in huge
// pages where the kernel grants them.
//
// A freshly grown heap is mapped one page at a time, at the first write into each page; on a virtual
// machine such a fault costs tens of microseconds, and the some forty thousand nodes of a full preset
// document (each a QObject with its private part) fill about four thousand pages. Mapping that memory in
// one call before the build brings the first start of the editor down to the work of the build itself.
// Only plain malloc and free are used, and the allocator's settings are left alone: a block of that size,
// freed, teaches glibc to take such blocks from the heap; the next one is mapped there and freed again,
// and stays at the top of the heap for the allocations that follow. The first reserve of a process also
// keeps the heap up to the next 2 MiB boundary taken (address space only, never touched), so that the
// reserve is whole huge pages: a small page costs its fault at the first write even when mapped
// beforehand. Does nothing where the C library is not glibc on Linux, and under the sanitizers, whose
// allocators are their own.
void reserveHeap(std::size_t bytes);

#endif // HEAPRESERVE_H
