// A stand-in "Wintab32.dll" for tests under wine (loaded with WINEDLLOVERRIDES=wintab32=n): one
// scripted device, one queue of scripted packets, the context's messages posted as WinTab posts them.

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "FakeWintabScript.h"

namespace {

// All of the driver's state, shared by the WinTab entry points and the scripting ones; the mutex
// guards every member except the two atomic counters, which ReadWitness changes before the lock is
// taken so that overlapping reads can be seen.
struct FakeTablet {
    std::mutex lock;
    // Matches the test side's default tablet, so calls made before any configure see a pressure
    // axis of 0 to 1023 and accept queues of up to 128.
    FakeWintabDevice device{TRUE, TRUE, 1023, FALSE, {}, 128};
    std::deque<std::pair<UINT, WintabPenPacket>> queue;
    // Starts at 1 and is never reset, not even by a configure, so serials stay distinct across
    // every test in one process.
    UINT nextSerial = 1;
    // The window passed to the last WTOpenA; packet messages go there, and none are posted while
    // it is null.
    HWND window = nullptr;
    int openContexts = 0;
    int queueSize = 0;
    std::string calls;  // "E1 O0 ...": each WTEnable and WTOverlap with its switch
    std::atomic<int> readsUnderWay{0};
    std::atomic<int> mostConcurrentReads{0};
};

// A function-local static, built on first use by whichever entry point comes first.
FakeTablet& Tablet() {
    static FakeTablet tablet;
    return tablet;
}

// Every open returns this same nonzero handle, and the entry points ignore the handle they are
// given.
HCTX ContextHandle() {
    return reinterpret_cast<HCTX>(static_cast<INT_PTR>(0x7AB));
}

// Reads sleep a little so that two unguarded readers overlap and are seen to.
struct ReadWitness {
    // Raises the high-water mark with a compare-exchange loop: a failed exchange reloads most, and
    // the loop stops once now no longer exceeds it. For example, two readers inside at once make
    // now 2, and the mark goes from 1 to 2.
    ReadWitness() {
        const int now = ++Tablet().readsUnderWay;
        int most = Tablet().mostConcurrentReads;
        while (now > most && !Tablet().mostConcurrentReads.compare_exchange_weak(most, now)) {
        }
        // This sleep runs before the caller takes the lock, so two readers that the client does
        // not serialize are both counted as under way at the same time.
        Sleep(2);
    }
    ~ReadWitness() { --Tablet().readsUnderWay; }
};

// Returns the size even when out is null, so a caller can ask for the answer's size first.
template <typename T>
UINT CopyOut(LPVOID out, const T& value) {
    if (out != nullptr) CopyMemory(out, &value, sizeof(T));
    return sizeof(T);
}

// Two calls, WTEnable(TRUE) and then WTOverlap(FALSE), give "E1 O0".
void RecordCall(char call, BOOL on) {
    std::lock_guard<std::mutex> guard(Tablet().lock);
    std::string& calls = Tablet().calls;
    if (!calls.empty()) calls += ' ';
    calls += call;
    calls += on ? '1' : '0';
}

}  // namespace

extern "C" {

// Answers only the interface query (with the device's availability), the default context
// (value-initialized) and the pressure and orientation device indexes when the device reports
// them; anything else returns 0.
__declspec(dllexport) UINT WINAPI WTInfoA(UINT category, UINT index, LPVOID out) {
    FakeTablet& tablet = Tablet();
    std::lock_guard<std::mutex> guard(tablet.lock);
    if (category == kWtiInterface) return tablet.device.available ? 1 : 0;
    if (category == kWtiDefContext) return CopyOut(out, WintabLogContextA{});
    if (category != kWtiDevices) return 0;
    if (index == kDvcNormalPressure && tablet.device.hasPressure)
        return CopyOut(out, WintabAxis{0, tablet.device.pressureMax, 0, 0});
    if (index == kDvcOrientation && tablet.device.hasOrientation)
        return CopyOut(out, tablet.device.orientation);
    return 0;
}

// Refuses a context whose packet fields differ from kPenPacketData. Each accepted open counts one
// more context and sends later packet messages to this window.
__declspec(dllexport) HCTX WINAPI WTOpenA(HWND window, WintabLogContextA* context, BOOL) {
    if (context == nullptr || context->lcPktData != kPenPacketData) return nullptr;
    std::lock_guard<std::mutex> guard(Tablet().lock);
    Tablet().window = window;
    ++Tablet().openContexts;
    return ContextHandle();
}

// Also empties the queue, so a later open never reads packets pushed for an earlier context.
__declspec(dllexport) BOOL WINAPI WTClose(HCTX) {
    std::lock_guard<std::mutex> guard(Tablet().lock);
    --Tablet().openContexts;
    Tablet().queue.clear();
    return TRUE;
}

// With largestQueue 40, a request for 128 fails and leaves queueSize as it was, while 40 is
// accepted and recorded.
__declspec(dllexport) BOOL WINAPI WTQueueSizeSet(HCTX, int size) {
    std::lock_guard<std::mutex> guard(Tablet().lock);
    if (size > Tablet().device.largestQueue) return FALSE;
    Tablet().queueSize = size;
    return TRUE;
}

// Only reports the serials at the two ends; nothing is removed from the queue.
__declspec(dllexport) BOOL WINAPI WTQueuePacketsEx(HCTX, UINT* oldest, UINT* newest) {
    ReadWitness witness;
    std::lock_guard<std::mutex> guard(Tablet().lock);
    if (Tablet().queue.empty()) return FALSE;
    *oldest = Tablet().queue.front().first;
    *newest = Tablet().queue.back().first;
    return TRUE;
}

// Reading a packet drops it and every older one.
__declspec(dllexport) BOOL WINAPI WTPacket(HCTX, UINT serial, LPVOID out) {
    ReadWitness witness;
    std::lock_guard<std::mutex> guard(Tablet().lock);
    auto& queue = Tablet().queue;
    while (!queue.empty() && queue.front().first < serial) queue.pop_front();
    // Asked for serial 5 with a queue of 3, 4 and 6: 3 and 4 are dropped, 6 stays, and the call
    // fails.
    if (queue.empty() || queue.front().first != serial) return FALSE;
    CopyOut(out, queue.front().second);
    queue.pop_front();
    return TRUE;
}

// These remaining WinTab entry points each answer failure, null or zero and change nothing.
__declspec(dllexport) BOOL WINAPI WTGetA(HCTX, WintabLogContextA*) {
    return FALSE;
}
__declspec(dllexport) BOOL WINAPI WTSetA(HCTX, WintabLogContextA*) {
    return FALSE;
}
__declspec(dllexport) BOOL WINAPI WTEnable(HCTX, BOOL enable) {
    RecordCall('E', enable);
    return TRUE;
}
__declspec(dllexport) BOOL WINAPI WTOverlap(HCTX, BOOL toTop) {
    RecordCall('O', toTop);
    return TRUE;
}
__declspec(dllexport) BOOL WINAPI WTSave(HCTX, LPVOID) {
    return FALSE;
}
__declspec(dllexport) BOOL WINAPI WTConfig(HCTX, HWND) {
    return FALSE;
}
__declspec(dllexport) HCTX WINAPI WTRestore(HWND, LPVOID, BOOL) {
    return nullptr;
}
__declspec(dllexport) BOOL WINAPI WTExtSet(HCTX, UINT, LPVOID) {
    return FALSE;
}
__declspec(dllexport) BOOL WINAPI WTExtGet(HCTX, UINT, LPVOID) {
    return FALSE;
}
__declspec(dllexport) int WINAPI WTDataPeek(HCTX, UINT, UINT, int, LPVOID, LPINT) {
    return 0;
}
__declspec(dllexport) int WINAPI WTPacketsGet(HCTX, int, LPVOID) {
    return 0;
}

// Keeps the open-context count, the recorded calls, the queue size, the window and the serial
// counter.
__declspec(dllexport) void WINAPI FakeWintabConfigure(const FakeWintabDevice* device) {
    std::lock_guard<std::mutex> guard(Tablet().lock);
    Tablet().device = *device;
    Tablet().queue.clear();
    Tablet().mostConcurrentReads = 0;
}

// The serial and window are taken under the lock, but the message is posted after it is released;
// wParam is the serial that WTPacket will be asked for.
__declspec(dllexport) void WINAPI FakeWintabPush(const WintabPenPacket* packet) {
    HWND window;
    UINT serial;
    {
        std::lock_guard<std::mutex> guard(Tablet().lock);
        serial = Tablet().nextSerial++;
        Tablet().queue.emplace_back(serial, *packet);
        window = Tablet().window;
    }
    if (window != nullptr) PostMessageW(window, kWtPacket, serial, 0);
}

__declspec(dllexport) int WINAPI FakeWintabMostConcurrentReads() {
    return Tablet().mostConcurrentReads;
}
__declspec(dllexport) int WINAPI FakeWintabOpenContexts() {
    return Tablet().openContexts;
}
// Copies the context calls made since the last take (cut to the buffer) and forgets them.
__declspec(dllexport) void WINAPI FakeWintabTakeContextCalls(char* out, int size) {
    std::lock_guard<std::mutex> guard(Tablet().lock);
    // lstrcpynA writes at most size - 1 characters plus the terminator; the log is cleared even
    // when out is null.
    if (out != nullptr && size > 0) lstrcpynA(out, Tablet().calls.c_str(), size);
    Tablet().calls.clear();
}
__declspec(dllexport) int WINAPI FakeWintabQueueSize() {
    return Tablet().queueSize;
}

}  // extern "C"
