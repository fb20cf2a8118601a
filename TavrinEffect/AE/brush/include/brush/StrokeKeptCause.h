// Why a closed stroke could not be stored, and what the user reads then. Host-free.
#pragma once

#include <cstdint>

/// Why a closed stroke could not be stored.
enum class StrokeKeptCause : std::int32_t {
    kNone,
    kHostStopped,  ///< the host stopped the conversion (the user's abort)
    kOutOfMemory,  ///< memory ran out
    kHostError,    ///< a host call failed
};

/// What the user reads when a stroke could not be stored: it is kept and stored again at the next press.
inline constexpr const char* kStrokeKeptHostStoppedMessage =
    "Daubrix:\nThe stroke could not be stored: the host stopped its conversion. It is kept, and stored "
    "again at your next press.";
inline constexpr const char* kStrokeKeptOutOfMemoryMessage =
    "Daubrix:\nThe stroke could not be stored: there was not enough memory. It is kept, and stored again "
    "at your next press.";
inline constexpr const char* kStrokeKeptHostErrorMessage =
    "Daubrix:\nThe stroke could not be stored: the host reported an error. It is kept, and stored again at "
    "your next press.";
/// What the user reads when the tool is left while a kept stroke still cannot be stored.
inline constexpr const char* kStrokeLostHostStoppedMessage =
    "Daubrix:\nThe stroke could not be stored: the host stopped its conversion. The brush was left, so the "
    "stroke is lost.";
inline constexpr const char* kStrokeLostOutOfMemoryMessage =
    "Daubrix:\nThe stroke could not be stored: there was not enough memory. The brush was left, so the "
    "stroke is lost.";
inline constexpr const char* kStrokeLostHostErrorMessage =
    "Daubrix:\nThe stroke could not be stored: the host reported an error. The brush was left, so the "
    "stroke is lost.";

/// The message for a stroke kept with `cause` (lost: the tool was left and it is given up).
const char* StrokeKeptMessage(StrokeKeptCause cause, bool lost);
