// Supervisors of the paint and fill keyframe streams: they notice when something outside the effect
// moved, added, deleted or re-timed a keyframe (undo, the timeline, a script) and make the host drop
// the instance's cached frames, which were rendered from the old keys.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "ae/AE_Effect.h"
#include "foundation/OXLD_Utilities.h"

/// What a supervisor compares of one key: its time and its interpolation types.
struct KeyframeRecord {
    std::int32_t timeValue = 0;
    std::uint32_t timeScale = 0;
    std::int32_t inInterpolation = 0;
    std::int32_t outInterpolation = 0;

    friend bool operator==(const KeyframeRecord&, const KeyframeRecord&) = default;
};
static_assert(sizeof(KeyframeRecord) == 16, "one cache record is 16 bytes");

/// The watched stream during one check.
class KeyframeSource {
  public:
    virtual ~KeyframeSource() = default;
    /// The stream's number of keys (0 when it cannot be read).
    virtual std::int32_t KeyCount() = 0;
    /// The key at the index, in key order.
    virtual KeyframeRecord GetKeyData(std::int32_t index) = 0;
    /// Makes the host discard the instance's cached frames.
    virtual void InvalidateCache() = 0;
};

/// One watched keyframe stream. Checks run on the host's UI thread; the mutex serialises a check with
/// the supervisor's destruction.
class KeyframeSupervisor {
  public:
    using Clock = std::function<OX_ClockSeconds()>;
    /// Checks run at most this often.
    static constexpr OX_ClockSeconds kCheckInterval = 0.1;
    /// A check spends at most this long comparing keys.
    static constexpr OX_ClockSeconds kCheckBudget = 0.02;

    /// Watches the stream of the parameter at `paramIndex`; `clock` defaults to the wall clock.
    explicit KeyframeSupervisor(std::int32_t paramIndex, Clock clock = {});
    /// Waits for a check in progress.
    ~KeyframeSupervisor();
    KeyframeSupervisor(const KeyframeSupervisor&) = delete;
    KeyframeSupervisor& operator=(const KeyframeSupervisor&) = delete;

    /// One check against the stream (see the rules in the unit). With `suppress` a difference refills
    /// the cache without invalidating the host's frames.
    void LaunchCheck(KeyframeSource& source, bool suppress);
    /// The same on the watched stream of the calling effect, through the host's suites.
    void LaunchCheck(PF_InData* in_data, bool suppress);

    /// Whether a check would run now (the last one is more than `kCheckInterval` ago).
    bool IsDue();

    std::int32_t ParamIndex() const { return m_paramIndex; }
    std::size_t CachedKeyCount() const { return m_cache.size(); }
    std::int32_t Cursor() const { return m_cursor; }

  private:
    void CheckKeyframes(KeyframeSource& source, OX_ClockSeconds start);
    void FoundDifference(KeyframeSource& source);

    std::mutex m_mutex;
    std::vector<KeyframeRecord> m_cache;
    std::int32_t m_paramIndex;
    Clock m_clock;
    OX_ClockSeconds m_lastCheck = 0;
    std::int32_t m_cursor = 0;
    std::int32_t m_startMark = 0;
    bool m_suppress = false;
    bool m_differenceFound = false;
    bool m_wrapped = false;
    std::int32_t m_keyCount = 0;
};

/// The supervisor of "Paint Keyframes".
class PaintKeysSupervisor : public KeyframeSupervisor {
  public:
    explicit PaintKeysSupervisor(Clock clock = {});
};

/// The supervisor of "Fill Keyframes".
class FillKeysSupervisor : public KeyframeSupervisor {
  public:
    explicit FillKeysSupervisor(Clock clock = {});
};
