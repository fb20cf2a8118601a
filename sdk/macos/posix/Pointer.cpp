/*
 * Exposes the pointer location, mouse buttons and modifier flags kept in shared session state, so
 * every process in the session reads and sets the same values. The location is packed into one
 * 64-bit atomic, so x and y always change together. Each read of the location is counted, and the
 * reading thread is noted in a slot. PointerPollerState uses those slots to tell whether another
 * thread is polling the pointer. PointerStandIn keeps its own location and count.
 */
#include "macos/Pointer.h"

#include <algorithm>
#include <array>
#include <bit>

#include "SessionState.h"
#include "ThreadSchedule.h"

namespace macos {
namespace {

// bit_cast keeps each float's exact bits, with x in the low 32 bits and y in the high 32.
uint64_t PackLocation(PointerLocation location) {
    return uint64_t{std::bit_cast<uint32_t>(location.x)} |
           (uint64_t{std::bit_cast<uint32_t>(location.y)} << 32);
}

PointerLocation UnpackLocation(uint64_t packed) {
    return {std::bit_cast<float>(static_cast<uint32_t>(packed)),
            std::bit_cast<float>(static_cast<uint32_t>(packed >> 32))};
}

using posix::SharedSessionState;
using posix::WithSessionState;

class SessionPointer : public PointerSource {
  public:
    // The read is counted before the location is loaded.
    PointerLocation Location() const override {
        return UnpackLocation(WithSessionState([](SharedSessionState& s) {
            posix::TakeThreadSlot(s.locationReaders);  // unnoted when every slot holds a live reader
            s.locationReads.fetch_add(1);
            return s.location.load();
        }));
    }
    uint32_t PressedMouseButtons() const override {
        return WithSessionState([](SharedSessionState& s) { return s.buttons.load(); });
    }
    uint64_t ModifierFlags() const override {
        return WithSessionState([](SharedSessionState& s) { return s.modifiers.load(); });
    }
};

}  // namespace

const PointerSource& SystemPointer() {
    static const SessionPointer pointer;
    return pointer;
}

void SetSystemPointerLocation(PointerLocation location) {
    WithSessionState([&](SharedSessionState& s) { s.location.store(PackLocation(location)); });
}

void SetSystemPressedMouseButtons(uint32_t mask) {
    WithSessionState([&](SharedSessionState& s) { s.buttons.store(mask); });
}

void SetSystemModifierFlags(uint64_t flags) {
    WithSessionState([&](SharedSessionState& s) { s.modifiers.store(flags); });
}

uint64_t SystemModifierFlags() {
    return SystemPointer().ModifierFlags();
}

uint64_t SystemPointerLocationReads() {
    return WithSessionState([](SharedSessionState& s) { return s.locationReads.load(); });
}

// Returns kRunning if any noted reader other than the calling thread passes
// ReadSessionThreadSchedule. Otherwise it returns kStarting if OtherThreadRunnable reports true,
// and kNone if not. The slots are copied inside the session-state callback and queried only after
// it returns.
PointerPoller PointerPollerState() {
    const uint64_t self = posix::CurrentSessionThread();
    std::array<uint64_t, posix::kLocationReaderSlots> readers{};
    WithSessionState([&](SharedSessionState& s) {  // the system is asked after the lock is let go
        for (std::size_t i = 0; i < readers.size(); ++i) readers[i] = s.locationReaders[i].load();
    });
    if (std::any_of(readers.begin(), readers.end(), [&](uint64_t thread) {
            return thread != self && posix::ReadSessionThreadSchedule(thread);
        }))
        return PointerPoller::kRunning;
    return posix::OtherThreadRunnable() ? PointerPoller::kStarting : PointerPoller::kNone;
}

// Counted before the value is taken, as the desktop's reads are: a read counted after a change sees it.
PointerLocation PointerStandIn::Location() const {
    m_locationReads.fetch_add(1);
    return UnpackLocation(m_location.load());
}

// A single atomic store, so a concurrent Location sees both coordinates from the same call.
void PointerStandIn::SetLocation(PointerLocation location) {
    m_location.store(PackLocation(location));
}

}  // namespace macos
