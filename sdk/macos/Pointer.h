#pragma once
// The pointer as the system reports it: where it is, which mouse buttons are down and which modifier
// keys are held. On macOS these are the current event's location, the pressed-button mask and the
// modifier flags; here a driver (a test, or the headless host replaying a scenario) sets them.

#include <atomic>
#include <cstdint>

namespace macos {

/// A location in global display points, origin at the top left of the main display.
struct PointerLocation {
    float x = 0.0f;
    float y = 0.0f;
};

/// Bits of the pressed-button mask.
inline constexpr uint32_t kPrimaryButtonBit = 1u << 0;
inline constexpr uint32_t kSecondaryButtonBit = 1u << 1;
inline constexpr uint32_t kThirdButtonBit = 1u << 2;

/// Bits of the modifier flags.
inline constexpr uint64_t kShiftKeyFlag = 1u << 0;
inline constexpr uint64_t kControlKeyFlag = 1u << 1;
inline constexpr uint64_t kOptionKeyFlag = 1u << 2;
inline constexpr uint64_t kCommandKeyFlag = 1u << 3;
inline constexpr uint64_t kCapsLockFlag = 1u << 4;

/// What a program can ask about the pointer. Implementations are thread-safe.
class PointerSource {
  public:
    virtual ~PointerSource() = default;
    /// The location a fresh event would report.
    virtual PointerLocation Location() const = 0;
    /// The mouse buttons held now, as kPrimaryButtonBit and its neighbours.
    virtual uint32_t PressedMouseButtons() const = 0;
    /// The modifier keys held now, as kShiftKeyFlag and its neighbours.
    virtual uint64_t ModifierFlags() const = 0;
};

/// The desktop's pointer. Here: the values last set through the SetSystemPointer... calls by any
/// process of this session (see Session.h), all zero until then.
const PointerSource& SystemPointer();

/// Driver side of SystemPointer. Thread-safe; throws std::system_error when the session's pointer
/// state cannot be had.
void SetSystemPointerLocation(PointerLocation location);
void SetSystemPressedMouseButtons(uint32_t mask);
void SetSystemModifierFlags(uint64_t flags);
/// The modifier keys last set through SetSystemModifierFlags.
uint64_t SystemModifierFlags();
/// How often any process of the session has read SystemPointer().Location(): a driver that waits for
/// two more reads after moving the pointer knows that a poller has seen the move whole.
uint64_t SystemPointerLocationReads();

/// Whether a poller of the pointer's location is there to wait for.
enum class PointerPoller {
    kNone,      ///< no other thread that read the location still exists
    kStarting,  ///< none either, but another thread of this process waits for a processor: perhaps a
                ///< poller just started that has not read yet (never on Windows, which does not say)
    kRunning,   ///< another thread that read it still exists, whether it reads now or not
    kUnknown,   ///< the system cannot tell (Windows without a driven desktop)
};
/// The pollers of SystemPointer().Location() in the session other than the calling thread: a driver whose
/// poller falls silent tells one the program stopped (its thread ended) from one that hangs.
PointerPoller PointerPollerState();

/// A pointer of one's own whose values a test sets directly. Thread-safe.
class PointerStandIn : public PointerSource {
  public:
    PointerLocation Location() const override;
    uint32_t PressedMouseButtons() const override { return m_buttons.load(); }
    uint64_t ModifierFlags() const override { return m_modifiers.load(); }

    void SetLocation(PointerLocation location);
    void SetPressedMouseButtons(uint32_t mask) { m_buttons.store(mask); }
    void SetModifierFlags(uint64_t flags) { m_modifiers.store(flags); }
    /// How often Location() has been read, as SystemPointerLocationReads counts the desktop's: a driver
    /// that waits for two more reads after a change knows that a poller has seen it whole.
    uint64_t LocationReads() const { return m_locationReads.load(); }

  private:
    std::atomic<uint64_t> m_location{0};  // both coordinates in one word, so a read is never torn
    mutable std::atomic<uint64_t> m_locationReads{0};
    std::atomic<uint32_t> m_buttons{0};
    std::atomic<uint64_t> m_modifiers{0};
};

}  // namespace macos
