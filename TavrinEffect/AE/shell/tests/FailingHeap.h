// The C heap of the test program, made to refuse blocks from a size up on one thread, as an exhausted heap
// does. With the host's memory suite refusing the same sizes, a test reaches what the plug-ins do when
// memory cannot be had at all (host memory refused, and the heap they fall back to as well). The program's
// malloc stands in for the C library's for every module of the process, the plug-ins included.
#pragma once

#include <cstddef>

namespace testheap {

/// While it lives, malloc on the constructing thread refuses `size` bytes and more; other threads are not
/// touched. Not nestable.
class FailingHeapOnThisThread {
  public:
    explicit FailingHeapOnThisThread(std::size_t size);
    /// Refuses malloc and calloc blocks of `from` bytes up to below `below` on the constructing thread: a
    /// block of one size can be refused while a larger one asked before it was given.
    FailingHeapOnThisThread(std::size_t from, std::size_t below);
    ~FailingHeapOnThisThread();
    FailingHeapOnThisThread(const FailingHeapOnThisThread&) = delete;
    FailingHeapOnThisThread& operator=(const FailingHeapOnThisThread&) = delete;
};

/// While it lives, malloc on every thread refuses blocks of exactly `size` bytes: a growth of one known
/// buffer fails on whatever thread makes it. Not nestable.
class FailingHeapForSize {
  public:
    explicit FailingHeapForSize(std::size_t size);
    ~FailingHeapForSize();
    FailingHeapForSize(const FailingHeapForSize&) = delete;
    FailingHeapForSize& operator=(const FailingHeapForSize&) = delete;
};

/// False in the sanitizer builds, whose runtimes own malloc: there the heap never refuses.
bool HeapCanFail();

/// The blocks refused so far, on every thread.
long RefusedBlocks();

}  // namespace testheap
