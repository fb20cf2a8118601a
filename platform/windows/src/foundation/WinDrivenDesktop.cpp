#include "platform/WinDrivenDesktop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace windesk {

namespace {

constexpr size_t kLongestTag = 32;
constexpr int kReaderSlots = 64;
constexpr int kCursorReaderSlots = 8;  // a desktop has few pointer pollers
constexpr int kKeyWords = 256 / 32;

// A thread of any process on the desktop, as the readers' slots hold it: process id << 32 | thread id;
// 0 is a free slot. The process is kept because a thread id is reused once its thread has ended.
uint64_t ThisThread() {
    return uint64_t(GetCurrentProcessId()) << 32 | GetCurrentThreadId();
}

// A thread that reads the driven clock, with how often and when last (real milliseconds).
struct ClockReaderSlot {
    std::atomic<uint64_t> thread;
    std::atomic<uint64_t> reads;
    std::atomic<uint64_t> lastReadTick;
};

// A thread that reads the driven cursor.
struct CursorReaderSlot {
    std::atomic<uint64_t> thread;
};

bool ValidTag(const std::wstring& tag) {
    if (tag.empty() || tag.size() > kLongestTag) return false;
    return std::all_of(tag.begin(), tag.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               c == L'_' || c == L'-';
    });
}

std::wstring MappingName(const std::wstring& tag) {
    return L"Local\\DaubrixDrivenDesktop." + tag;
}

std::wstring TagOfEnvironment() {
    wchar_t buffer[kLongestTag + 2];
    const DWORD length = GetEnvironmentVariableW(kDrivenDesktopVariable, buffer, DWORD(std::size(buffer)));
    if (length == 0 || length > kLongestTag) return {};
    std::wstring tag(buffer, length);
    return ValidTag(tag) ? tag : std::wstring();
}

std::system_error LastError(const char* what) {
    return std::system_error(int(GetLastError()), std::system_category(), what);
}

int64_t PackPoint(POINT point) {
    return int64_t((uint64_t(uint32_t(point.x)) << 32) | uint32_t(point.y));
}

POINT UnpackPoint(int64_t packed) {
    return POINT{LONG(int32_t(uint32_t(uint64_t(packed) >> 32))), LONG(int32_t(uint32_t(packed)))};
}

}  // namespace

// Zero-filled when the mapping is made: clock undriven, cursor at (0, 0), nothing pressed.
struct DrivenDesktop::Shared {
    std::atomic<int64_t> clockMs;
    std::atomic<int64_t> cursor;
    std::atomic<uint32_t> keys[kKeyWords];
    std::atomic<uint64_t> cursorReads;
    ClockReaderSlot readers[kReaderSlots];
    CursorReaderSlot cursorReaders[kCursorReaderSlots];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the state is shared between modules");

namespace {

using Shared = DrivenDesktop::Shared;

// One mapped view of a driven desktop, kept while the process runs: a reader may still hold a pointer
// into it when the environment names another desktop.
struct MappedView {
    HANDLE mapping = nullptr;
    Shared* state = nullptr;
    ~MappedView() {
        if (state != nullptr) UnmapViewOfFile(state);
        if (mapping != nullptr) CloseHandle(mapping);
    }
};

Shared* MapView(HANDLE mapping) {
    return static_cast<Shared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
}

// The desktop this process's environment names, or null: none named, or its driver is gone.
Shared* NamedDesktop() {
    const std::wstring tag = TagOfEnvironment();
    if (tag.empty()) return nullptr;
    static std::mutex lock;
    static std::map<std::wstring, std::unique_ptr<MappedView>> views;
    std::lock_guard guard(lock);
    std::unique_ptr<MappedView>& view = views[tag];
    if (view == nullptr || view->state == nullptr) {
        view = std::make_unique<MappedView>();
        view->mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, MappingName(tag).c_str());
        if (view->mapping != nullptr) view->state = MapView(view->mapping);
    }
    return view->state;
}

// Whether a thread the slots hold is still there, in whichever process.
bool ThreadRuns(uint64_t thread) {
    if (thread == 0) return false;
    HANDLE handle = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, DWORD(thread));
    if (handle == nullptr) return false;
    const bool runs =
        GetProcessIdOfThread(handle) == DWORD(thread >> 32) && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    CloseHandle(handle);
    return runs;
}

// The calling thread's slot among `slots`: the one it holds, else one it takes, free or held by a thread
// that has ended. Null when every slot holds a live thread: the reader goes unnoted.
template <class Slot, size_t count>
Slot* TakeSlot(Slot (&slots)[count]) {
    const uint64_t self = ThisThread();
    for (Slot& slot : slots)
        if (slot.thread.load() == self) return &slot;
    for (Slot& slot : slots) {
        uint64_t held = slot.thread.load();
        if ((held == 0 || !ThreadRuns(held)) && slot.thread.compare_exchange_strong(held, self)) return &slot;
    }
    return nullptr;
}

// This thread's clock reader slot in `state`, taken on its first read; the clock is read far more often
// than the cursor, so the slot is remembered.
ClockReaderSlot* OwnClockSlot(Shared& state) {
    thread_local Shared* slotState = nullptr;
    thread_local ClockReaderSlot* slot = nullptr;
    if (slotState == &state && slot != nullptr) return slot;
    slotState = &state;
    slot = TakeSlot(state.readers);
    return slot;
}

void CountClockRead(Shared& state) {
    ClockReaderSlot* slot = OwnClockSlot(state);
    if (slot == nullptr) return;
    slot->lastReadTick.store(GetTickCount64());
    slot->reads.fetch_add(1);
}

// One reader the driver waits for.
struct ReaderWait {
    const ClockReaderSlot* slot;
    uint64_t until;

    bool Pending(int quietMs) const {
        if (slot->reads.load() >= until) return false;
        if (GetTickCount64() - slot->lastReadTick.load() >= uint64_t(quietMs)) return false;
        return ThreadRuns(slot->thread.load());
    }
};

DrivenDesktop* currentDesktop = nullptr;

}  // namespace

bool DrivenClockMs(int64_t& milliseconds) {
    Shared* state = NamedDesktop();
    if (state == nullptr) return false;
    const int64_t driven = state->clockMs.load();
    if (driven == 0) return false;
    CountClockRead(*state);
    milliseconds = driven;
    return true;
}

bool DrivenCursor(POINT& position) {
    Shared* state = NamedDesktop();
    if (state == nullptr) return false;
    position = UnpackPoint(state->cursor.load());
    TakeSlot(state->cursorReaders);
    state->cursorReads.fetch_add(1);
    return true;
}

bool DrivenKey(int virtualKey, bool& down) {
    Shared* state = NamedDesktop();
    if (state == nullptr) return false;
    const unsigned key = unsigned(virtualKey) & 0xFF;
    down = (state->keys[key / 32].load() & (1u << (key % 32))) != 0;
    return true;
}

DrivenDesktop::DrivenDesktop(const std::string& tag) {
    const std::wstring wideTag(tag.begin(), tag.end());
    if (!ValidTag(wideTag)) throw std::invalid_argument("driven desktop tag: " + tag);
    m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(sizeof(Shared)),
                                   MappingName(wideTag).c_str());
    if (m_mapping == nullptr) throw LastError("CreateFileMappingW");
    m_state = MapView(m_mapping);
    if (m_state == nullptr) {
        const std::system_error error = LastError("MapViewOfFile");
        CloseHandle(m_mapping);
        throw error;
    }
    currentDesktop = this;
}

DrivenDesktop::~DrivenDesktop() {
    if (currentDesktop == this) currentDesktop = nullptr;
    m_state->clockMs.store(0);
    UnmapViewOfFile(m_state);
    CloseHandle(m_mapping);
}

DrivenDesktop* DrivenDesktop::Current() {
    return currentDesktop;
}

void DrivenDesktop::DriveClock(int64_t milliseconds) {
    m_state->clockMs.store(milliseconds);
}

void DrivenDesktop::DriveCursor(POINT position) {
    m_state->cursor.store(PackPoint(position));
}

void DrivenDesktop::DriveKey(int virtualKey, bool down) {
    const unsigned key = unsigned(virtualKey) & 0xFF;
    const uint32_t bit = 1u << (key % 32);
    if (down)
        m_state->keys[key / 32].fetch_or(bit);
    else
        m_state->keys[key / 32].fetch_and(~bit);
}

uint64_t DrivenDesktop::CursorReads() const {
    return m_state->cursorReads.load();
}

bool DrivenDesktop::OtherCursorReaderRuns() const {
    const uint64_t self = ThisThread();
    return std::any_of(std::begin(m_state->cursorReaders), std::end(m_state->cursorReaders),
                       [&](const CursorReaderSlot& slot) {
                           const uint64_t thread = slot.thread.load();
                           return thread != self && ThreadRuns(thread);
                       });
}

void DrivenDesktop::AwaitClockReaders(int reads, int quietMs, int limitMs) const {
    std::vector<ReaderWait> waits;
    const uint64_t self = ThisThread();
    for (const ClockReaderSlot& slot : m_state->readers) {
        const uint64_t thread = slot.thread.load();
        if (thread == 0 || thread == self) continue;
        const ReaderWait wait{&slot, slot.reads.load() + uint64_t(reads)};
        if (wait.Pending(quietMs)) waits.push_back(wait);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (const ReaderWait& wait : waits) {
        while (wait.Pending(quietMs) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace windesk
