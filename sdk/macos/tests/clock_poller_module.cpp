// A module with its own copy of the desktop library and one clock poller in it, as the effect is: the
// clock tests load it to see that a driver waits for pollers it does not share a copy with.

#include "ClockPoller.h"

extern "C" {

__attribute__((visibility("default"))) void* ClockPollerStart() {
    return new Poller;
}

__attribute__((visibility("default"))) void ClockPollerKeepBusy(void* poller) {
    static_cast<Poller*>(poller)->KeepBusy();
}

__attribute__((visibility("default"))) void ClockPollerRelease(void* poller) {
    static_cast<Poller*>(poller)->Release();
}

__attribute__((visibility("default"))) uint64_t ClockPollerReads(void* poller) {
    return static_cast<Poller*>(poller)->Reads();
}

__attribute__((visibility("default"))) void ClockPollerStop(void* poller) {
    delete static_cast<Poller*>(poller);
}
}
