/*
 * Interposes getaddrinfo so that lookups of kUnansweredHost block until the test releases them,
 * then fail with EAI_AGAIN. A mutex and condition variable shared with the test count the started
 * lookups and carry the release.
 */
#include "UnansweredResolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <mutex>

namespace {

struct UnansweredLookups {
    std::mutex mutex;
    std::condition_variable changed;
    // Counts blocked lookups; WaitForUnansweredLookup waits on it becoming positive.
    int started = 0;
    // Once set, it is never cleared, so later lookups of the name fail at once.
    bool released = false;
};

UnansweredLookups& Lookups() {
    static UnansweredLookups lookups;
    return lookups;
}

}  // namespace

bool WaitForUnansweredLookup(std::chrono::seconds limit) {
    UnansweredLookups& lookups = Lookups();
    std::unique_lock<std::mutex> lock(lookups.mutex);
    return lookups.changed.wait_for(lock, limit, [&] { return lookups.started > 0; });
}

void ReleaseUnansweredLookups() {
    UnansweredLookups& lookups = Lookups();
    std::lock_guard<std::mutex> lock(lookups.mutex);
    lookups.released = true;
    lookups.changed.notify_all();
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** found) {
    // node converts to a string_view, so this compares the text and not the pointer.
    if (node != nullptr && node == kUnansweredHost) {
        UnansweredLookups& lookups = Lookups();
        std::unique_lock<std::mutex> lock(lookups.mutex);
        ++lookups.started;
        lookups.changed.notify_all();
        lookups.changed.wait(lock, [&] { return lookups.released; });
        return EAI_AGAIN;
    }
    using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, found);
}
