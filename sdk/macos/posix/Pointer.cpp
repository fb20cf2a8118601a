#include "macos/Pointer.h"

#include <bit>

#include "SessionState.h"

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

class SessionPointer : public PointerSource {
  public:
    PointerLocation Location() const override {
        return UnpackLocation(WithSessionState([](SharedSessionState& s) {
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

PointerLocation PointerStandIn::Location() const {
    return UnpackLocation(m_location.load());
}

void PointerStandIn::SetLocation(PointerLocation location) {
    m_location.store(PackLocation(location));
}

}  // namespace macos
