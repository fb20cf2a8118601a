#include "FailingHeap.h"

#include <atomic>
#include <cerrno>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEST_HEAP_REPLACED 0
#else
#define TEST_HEAP_REPLACED 1
#endif

namespace {

// Plain thread-local data: reading it allocates nothing, which malloc itself relies on.
thread_local std::size_t t_refuseFrom = 0;
std::atomic<std::size_t> g_refuseExactly{0};
std::atomic<long> g_refused{0};

}  // namespace

#if TEST_HEAP_REPLACED
extern "C" void* __libc_malloc(std::size_t size);

extern "C" void* malloc(std::size_t size) {
    if ((t_refuseFrom != 0 && size >= t_refuseFrom) ||
        (size != 0 && size == g_refuseExactly.load(std::memory_order_relaxed))) {
        g_refused.fetch_add(1, std::memory_order_relaxed);
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
#endif

namespace testheap {

FailingHeapOnThisThread::FailingHeapOnThisThread(std::size_t size) {
    t_refuseFrom = size;
}

FailingHeapOnThisThread::~FailingHeapOnThisThread() {
    t_refuseFrom = 0;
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
