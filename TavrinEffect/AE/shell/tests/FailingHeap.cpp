/*
 * Replaces the process's malloc and calloc with wrappers that pass each request to the C library's
 * own __libc_malloc and __libc_calloc unless Refuses turns it down. A refused request returns null
 * with errno set to ENOMEM, and the refusal is counted. The guard objects set the refusal rules: a
 * per-thread size window from `from` up to below `below`, and a process-wide exact size. Each
 * destructor resets its rule to the neutral value rather than restoring the previous one, which is
 * why the guards do not nest. In sanitizer builds the wrappers are not compiled, and HeapCanFail
 * reports false.
 */
#include "FailingHeap.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEST_HEAP_REPLACED 0
#else
#define TEST_HEAP_REPLACED 1
#endif

namespace {

// Plain thread-local data: reading it allocates nothing, which malloc itself relies on.
thread_local std::size_t t_refuseFrom = 0;
thread_local std::size_t t_refuseBelow = SIZE_MAX;
thread_local bool t_callocToo = false;
std::atomic<std::size_t> g_refuseExactly{0};
std::atomic<long> g_refused{0};

bool Refuses(std::size_t size) {
    const bool exact = size != 0 && size == g_refuseExactly.load(std::memory_order_relaxed);
    // The exact size applies on every thread; the window applies only when this thread set a
    // nonzero start. With from 64 and below SIZE_MAX, a request of 100 is refused and one of 32 is
    // given.
    if (!exact && (t_refuseFrom == 0 || size < t_refuseFrom || size >= t_refuseBelow)) return false;
    g_refused.fetch_add(1, std::memory_order_relaxed);
    errno = ENOMEM;
    return true;
}

}  // namespace

#if TEST_HEAP_REPLACED
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

extern "C" void* malloc(std::size_t size) {
    return Refuses(size) ? nullptr : __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    // A product that wraps is refused by the C library itself.
    if (t_callocToo && (size == 0 || count <= SIZE_MAX / size) && Refuses(count * size)) return nullptr;
    return __libc_calloc(count, size);
}
#endif

namespace testheap {

FailingHeapOnThisThread::FailingHeapOnThisThread(std::size_t size) {
    t_refuseFrom = size;
}

FailingHeapOnThisThread::FailingHeapOnThisThread(std::size_t from, std::size_t below) {
    t_refuseFrom = from;
    t_refuseBelow = below;
    t_callocToo = true;
}

FailingHeapOnThisThread::~FailingHeapOnThisThread() {
    t_refuseFrom = 0;
    t_refuseBelow = SIZE_MAX;
    t_callocToo = false;
}

FailingHeapForSize::FailingHeapForSize(std::size_t size) {
    g_refuseExactly.store(size);
}

FailingHeapForSize::~FailingHeapForSize() {
    g_refuseExactly.store(0);
}

bool HeapCanFail() {
    return TEST_HEAP_REPLACED != 0;
}

long RefusedBlocks() {
    return g_refused.load(std::memory_order_relaxed);
}

}  // namespace testheap
