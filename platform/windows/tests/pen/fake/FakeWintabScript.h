#pragma once
// The scripting side of the test driver "Wintab32.dll": a test sets the device's axes and queues
// packets; the pen client sees them through the ordinary WinTab entry points.

#include "platform/WintabApi.h"

struct FakeWintabDevice {
    BOOL available;    // the interface query answers
    BOOL hasPressure;  // the pressure axis is reported
    LONG pressureMax;
    BOOL hasOrientation;  // the orientation axes are reported
    WintabAxis orientation[3];
    int largestQueue;  // the largest queue size accepted; below 9: none
};

extern "C" {
using FakeWintabConfigureFn = void(WINAPI*)(const FakeWintabDevice*);
/// Queues a packet and posts the packet message to the context's window.
using FakeWintabPushFn = void(WINAPI*)(const WintabPenPacket*);
/// The most reads of the queue that were ever under way at once.
using FakeWintabMostConcurrentReadsFn = int(WINAPI*)();
/// The contexts open now, and the queue size last accepted.
using FakeWintabOpenContextsFn = int(WINAPI*)();
using FakeWintabQueueSizeFn = int(WINAPI*)();
/// The WTEnable and WTOverlap calls since the last take, as "E1 O0 ..." (the call and its switch).
using FakeWintabTakeContextCallsFn = void(WINAPI*)(char*, int);
}
