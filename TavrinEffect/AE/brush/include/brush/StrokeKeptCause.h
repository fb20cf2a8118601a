// Why a closed stroke could not be stored, and what the user reads then. Host-free.
#pragma once

#include <cstdint>

/// Why a closed stroke could not be stored.
enum class StrokeKeptCause : std::int32_t {
    kNone,
    kHostStopped,          ///< the host stopped the conversion (the user's abort)
    kOutOfMemory,          ///< memory ran out
    kHostError,            ///< a host call failed
    kGridOutOfMemory,      ///< the grids of the frame's paint and fill could not be had
    kKeyframesUnreadable,  ///< the keyframes naming the frame's paint and fill could not be read
    kGlimmetGrabFailed,    ///< the host failed the glimmet grab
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
inline constexpr const char* kStrokeKeptGridOutOfMemoryMessage =
    "Daubrix:\nThe stroke could not be stored: there is not enough memory for the paint of its frame. It "
    "is kept, and stored again at your next press.";
/// Taking unreadable keyframes for a frame without paint would wipe its paint, so the stroke waits.
inline constexpr const char* kStrokeKeptKeyframesUnreadableMessage =
    "Daubrix:\nThe stroke could not be stored: the keyframes of its frame could not be read. It is kept, "
    "and stored again at your next press.";
inline constexpr const char* kStrokeKeptGlimmetGrabFailedMessage =
    "Daubrix:\nThe stroke could not be stored: the host stopped its glimmet grab. It is kept, and stored "
    "again at your next press.";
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
inline constexpr const char* kStrokeLostGridOutOfMemoryMessage =
    "Daubrix:\nThe stroke could not be stored: there is not enough memory for the paint of its frame. The "
    "brush was left, so the stroke is lost.";
inline constexpr const char* kStrokeLostKeyframesUnreadableMessage =
    "Daubrix:\nThe stroke could not be stored: the keyframes of its frame could not be read. The brush was "
    "left, so the stroke is lost.";
inline constexpr const char* kStrokeLostGlimmetGrabFailedMessage =
    "Daubrix:\nThe stroke could not be stored: the host stopped its glimmet grab. The brush was left, so "
    "the stroke is lost.";

/// The message for a stroke kept with `cause` (lost: the tool was left and it is given up).
const char* StrokeKeptMessage(StrokeKeptCause cause, bool lost);
