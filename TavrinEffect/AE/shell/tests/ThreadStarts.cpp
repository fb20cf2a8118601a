/*
 * Replaces the process's pthread_create so that a test can make the next thread start fail with
 * EAGAIN, or run the next thread under a failing heap. A single atomic fault is armed by the
 * testthreads calls and consumed by the first start that follows. Sanitizer builds leave the C
 * library's pthread_create in place.
 */
#include "ThreadStarts.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "FailingHeap.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEST_STARTS_REPLACED 0
#else
#define TEST_STARTS_REPLACED 1
#endif

namespace {

// Only one fault is armed at a time: arming again before a start overwrites the earlier one.
enum Fault { kNone, kRefuse, kStarve };
std::atomic<int> g_fault{kNone};

struct StarvedStart {
    void* (*start)(void*);
    void* argument;
};

// The routine of a starved thread: its whole life runs on a heap that refuses every block.
void* RunStarved(void* given) {
    // The block is copied and freed before the failing heap is set up, so only the start routine
    // runs under it.
    const StarvedStart start = *static_cast<StarvedStart*>(given);
    delete static_cast<StarvedStart*>(given);
    const testheap::FailingHeapOnThisThread heap(1);
    return start.start(start.argument);
}

}  // namespace

#if TEST_STARTS_REPLACED
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // RTLD_NEXT finds the definition after this one, the C library's, and the static resolves it
    // once.
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    // The exchange disarms while it reads, so of racing starts exactly one meets the fault.
    const int fault = g_fault.exchange(kNone);
    if (fault == kRefuse) return EAGAIN;
    if (fault == kStarve) return next(thread, attributes, RunStarved, new StarvedStart{start, argument});
    return next(thread, attributes, start, argument);
}
#endif

namespace testthreads {

void RefuseNextStart() {
    g_fault = kRefuse;
}

void StarveNextThread() {
    g_fault = kStarve;
}

bool FaultPending() {
    return g_fault.load() != kNone;
}

bool StartsCanFail() {
    return TEST_STARTS_REPLACED != 0 && testheap::HeapCanFail();
}

}  // namespace testthreads
