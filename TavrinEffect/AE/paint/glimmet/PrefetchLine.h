// Asking the memory for a cache line ahead of its use, where the lookups know their next reads before they
// can make them.
#pragma once

/// Asks for the cache line at `address`; reads nothing and cannot fault. Written out on x86, since the
/// compiler drops a loop whose only work is __builtin_prefetch (such a loop has no effect it must keep).
inline void PrefetchLine(const void* address) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}
