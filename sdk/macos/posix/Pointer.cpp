#include "macos/Pointer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>

#include "SessionState.h"
#include "ThreadSchedule.h"

namespace macos {
namespace {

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

// A thread of the session, as the readers' slots hold it; asked afresh, since a forked child's thread is
// not its parent's.
uint64_t ThisThread() {
    return uint64_t(uint32_t(getpid())) << 32 | uint32_t(posix::CurrentThreadId());
}

bool ThreadLives(uint64_t thread) {
    return thread != 0 &&
           posix::ReadThreadSchedule(pid_t(uint32_t(thread)), pid_t(uint32_t(thread >> 32))).has_value();
}

// The reading thread takes a slot unless it has one: a free one, else one whose thread has ended. With
// every slot held by a live thread it goes unnoted.
void NoteReader(SharedSessionState& s) {
    const uint64_t self = ThisThread();
    auto& slots = s.locationReaders;
    if (std::any_of(std::begin(slots), std::end(slots),
                    [&](const auto& slot) { return slot.load() == self; }))
        return;
    for (auto& slot : slots) {
        uint64_t held = slot.load();
        if ((held == 0 || !ThreadLives(held)) && slot.compare_exchange_strong(held, self)) return;
    }
}

class SessionPointer : public PointerSource {
  public:
    PointerLocation Location() const override {
        return UnpackLocation(WithSessionState([](SharedSessionState& s) {
            NoteReader(s);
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

PointerPoller PointerPollerState() {
    const uint64_t self = ThisThread();
    std::array<uint64_t, posix::kLocationReaderSlots> readers{};
    WithSessionState([&](SharedSessionState& s) {  // the system is asked after the lock is let go
        for (std::size_t i = 0; i < readers.size(); ++i) readers[i] = s.locationReaders[i].load();
    });
    if (std::any_of(readers.begin(), readers.end(),
                    [&](uint64_t thread) { return thread != self && ThreadLives(thread); }))
        return PointerPoller::kRunning;
    return posix::OtherThreadRunnable() ? PointerPoller::kStarting : PointerPoller::kNone;
}

PointerLocation PointerStandIn::Location() const {
    return UnpackLocation(m_location.load());
}

void PointerStandIn::SetLocation(PointerLocation location) {
    m_location.store(PackLocation(location));
}

}  // namespace macos
