// Scoped owners of the host resources that stream and keyframe access makes: a parameter's stream, a
// stream value read from it, and a value handle made to be written. Each is released on every path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ae/AE_GeneralPlug.h"
#include "foundation/OXLD_Memory_Handler.h"

/// Plug-in ID passed with stream calls: the effect has none of its own.
inline constexpr AEGP_PluginID kTavrinPluginId = 0;

/// The stream of one parameter position of an effect; disposed with the owner.
template <class StreamSuite>
class ScopedParamStream {
  public:
    explicit ScopedParamStream(const StreamSuite& suite) : m_suite(suite) {}
    ~ScopedParamStream() {
        if (m_stream != nullptr) m_suite.AEGP_DisposeStream(m_stream);
    }
    ScopedParamStream(const ScopedParamStream&) = delete;
    ScopedParamStream& operator=(const ScopedParamStream&) = delete;

    PF_Err Open(AEGP_EffectRefH effect, A_long position) {
        if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        return m_suite.AEGP_GetNewEffectStreamByIndex(kTavrinPluginId, effect, position, &m_stream);
    }
    AEGP_StreamRefH Get() const { return m_stream; }

  private:
    const StreamSuite& m_suite;
    AEGP_StreamRefH m_stream = nullptr;
};

/// A stream value read at a layer time; disposed with the owner.
template <class StreamSuite>
class ScopedStreamValue {
  public:
    explicit ScopedStreamValue(const StreamSuite& suite) : m_suite(suite) {}
    ~ScopedStreamValue() {
        if (m_held) m_suite.AEGP_DisposeStreamValue(&m_value);
    }
    ScopedStreamValue(const ScopedStreamValue&) = delete;
    ScopedStreamValue& operator=(const ScopedStreamValue&) = delete;

    PF_Err Read(AEGP_StreamRefH stream, const A_Time& time, bool preExpression = false) {
        const PF_Err err = m_suite.AEGP_GetNewStreamValue(kTavrinPluginId, stream, AEGP_LTimeMode_LayerTime,
                                                          &time, preExpression ? 1 : 0, &m_value);
        m_held = err == PF_Err_NONE;
        return err;
    }
    const AEGP_StreamValue2& Value() const { return m_value; }

  private:
    const StreamSuite& m_suite;
    AEGP_StreamValue2 m_value{};
    bool m_held = false;
};

/// A value handle made through the "PF Handle Suite", locked while held; disposed with the owner.
class ScopedValueHandle {
  public:
    explicit ScopedValueHandle(SPBasicSuite* basicSuite) : m_info{basicSuite} {}
    ~ScopedValueHandle();
    ScopedValueHandle(const ScopedValueHandle&) = delete;
    ScopedValueHandle& operator=(const ScopedValueHandle&) = delete;

    /// A new handle of `size` bytes, all zero, locked; null when the host gives none.
    uint8_t* Allocate(std::size_t size);
    PF_Handle Handle() const { return m_handle; }

  private:
    OX_MemoryAccessInfo m_info;
    PF_Handle m_handle = nullptr;
    bool m_locked = false;
};

/// Copies at most `capacity` bytes of a value handle into `out` (locking it for the copy); returns the
/// bytes copied, 0 when the handle is null or cannot be locked.
std::size_t CopyValueHandle(SPBasicSuite* basicSuite, PF_Handle handle, uint8_t* out, std::size_t capacity);
