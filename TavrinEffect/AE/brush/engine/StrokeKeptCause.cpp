/*
 * Maps each stroke-kept cause to two messages, one for a stroke that was kept and one for a stroke
 * that was lost, through a fixed table searched in order. A cause absent from the table gets the
 * host-error pair.
 */
#include "brush/StrokeKeptCause.h"

namespace {

struct KeptMessages {
    StrokeKeptCause cause;
    const char* kept;
    const char* lost;
};

constexpr KeptMessages kKeptMessages[] = {
    {StrokeKeptCause::kHostStopped, kStrokeKeptHostStoppedMessage, kStrokeLostHostStoppedMessage},
    {StrokeKeptCause::kOutOfMemory, kStrokeKeptOutOfMemoryMessage, kStrokeLostOutOfMemoryMessage},
    {StrokeKeptCause::kHostError, kStrokeKeptHostErrorMessage, kStrokeLostHostErrorMessage},
    {StrokeKeptCause::kGridOutOfMemory, kStrokeKeptGridOutOfMemoryMessage, kStrokeLostGridOutOfMemoryMessage},
    {StrokeKeptCause::kKeyframesUnreadable, kStrokeKeptKeyframesUnreadableMessage,
     kStrokeLostKeyframesUnreadableMessage},
    {StrokeKeptCause::kGlimmetGrabFailed, kStrokeKeptGlimmetGrabFailedMessage,
     kStrokeLostGlimmetGrabFailedMessage},
};

}  // namespace

// The first row whose cause matches wins, and lost picks the lost message over the kept one.
const char* StrokeKeptMessage(StrokeKeptCause cause, bool lost) {
    for (const KeptMessages& row : kKeptMessages)
        if (row.cause == cause) return lost ? row.lost : row.kept;
    // A stroke kept for no cause named above failed in the host all the same.
    return lost ? kStrokeLostHostErrorMessage : kStrokeKeptHostErrorMessage;
}
