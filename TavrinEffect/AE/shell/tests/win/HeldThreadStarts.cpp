/*
 * Intercepts a module's thread starts by rewriting its CreateThread import slot to a replacement
 * that, when armed, either creates the thread suspended or fails it. The replacement and the class
 * methods share one static state guarded by one mutex. A test arms a start with HoldNextStart or
 * RefuseNextStart, and WaitForStart then blocks until the replacement has used that arm.
 * HeldThread returns a duplicated handle to the suspended thread. The destructor closes that
 * handle and disarms, but leaves the import slot pointing at the replacement.
 */
#include "HeldThreadStarts.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace testthreads {

namespace {

enum class Armed { kNone, kHold, kRefuse };

struct Starts {
    std::mutex mutex;
    std::condition_variable made;
    Armed armed = Armed::kNone;
    bool startMade = false;
    HANDLE held = nullptr;
};

Starts& TheStarts() {
    static Starts starts;
    return starts;
}

HANDLE WINAPI TestCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE routine,
                               LPVOID argument, DWORD flags, LPDWORD id) {
    Starts& starts = TheStarts();
    std::lock_guard<std::mutex> lock(starts.mutex);
    // The arm is read and cleared under the lock, so each arm applies to exactly one start, even
    // when several module threads start at once.
    const Armed armed = starts.armed;
    starts.armed = Armed::kNone;
    if (armed == Armed::kNone) return CreateThread(security, stack, routine, argument, flags, id);
    starts.startMade = true;
    // A waiter cannot return until this call releases the lock, so `held` is already set by the
    // time WaitForStart sees the start.
    starts.made.notify_all();
    if (armed == Armed::kRefuse) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The caller's own flags are kept; CREATE_SUSPENDED is added so the thread runs only when the
    // test resumes it.
    HANDLE thread = CreateThread(security, stack, routine, argument, flags | CREATE_SUSPENDED, id);
    // The duplicate is a separate handle owned here, so the module may close the one it gets back.
    if (thread != nullptr)
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &starts.held, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return thread;
}

// The import address slot of `function` from `library` in `module`, or null.
ULONG_PTR* ImportSlot(HMODULE module, const char* library, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0;
         ++d) {
        // Library names are compared case-insensitively, while function names are compared
        // exactly.
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), library) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Ordinal imports have no name to match, but `slots` still advances with `names`.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return &slots->u1.Function;
        }
    }
    return nullptr;
}

}  // namespace

HeldThreadStarts::HeldThreadStarts(HMODULE module) {
    ULONG_PTR* slot = ImportSlot(module, "KERNEL32.dll", "CreateThread");
    DWORD protection = 0;
    // If the slot cannot be made writable, `m_installed` stays false and no start is intercepted.
    if (slot == nullptr || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return;
    *slot = reinterpret_cast<ULONG_PTR>(&TestCreateThread);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    m_installed = true;
}

HeldThreadStarts::~HeldThreadStarts() {
    Starts& starts = TheStarts();
    std::lock_guard<std::mutex> lock(starts.mutex);
    if (starts.held != nullptr) CloseHandle(starts.held);
    starts.held = nullptr;
    starts.armed = Armed::kNone;
    starts.startMade = false;
}

void HeldThreadStarts::HoldNextStart() {
    Starts& starts = TheStarts();
    std::lock_guard<std::mutex> lock(starts.mutex);
    starts.armed = Armed::kHold;
    starts.startMade = false;
}

void HeldThreadStarts::RefuseNextStart() {
    Starts& starts = TheStarts();
    std::lock_guard<std::mutex> lock(starts.mutex);
    starts.armed = Armed::kRefuse;
    starts.startMade = false;
}

bool HeldThreadStarts::WaitForStart(std::chrono::seconds limit) {
    Starts& starts = TheStarts();
    std::unique_lock<std::mutex> lock(starts.mutex);
    // The predicate returns true at once if the start was already made before the wait began.
    return starts.made.wait_for(lock, limit, [&] { return starts.startMade; });
}

HANDLE HeldThreadStarts::HeldThread() const {
    Starts& starts = TheStarts();
    std::lock_guard<std::mutex> lock(starts.mutex);
    return starts.held;
}

}  // namespace testthreads
