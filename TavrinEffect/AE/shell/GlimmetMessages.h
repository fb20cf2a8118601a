// The texts the glue and glimmet operations leave in the host's return message when they make no glimmet
// paint: the user would otherwise see an undo step that changed nothing, or nothing at all.
#pragma once

namespace tavrin {

inline constexpr const char* kGlimmetNeedsPassMessage =
    "Daubrix:\nTo glimmet paint, a \"Glimmet Pass\" layer must be selected.";
inline constexpr const char* kGlimmetLiveLayerMessage =
    "Daubrix:\nTo glimmet a Live Glimmet layer, please select layers for \"Glimmet Pass\", \"Glimmet ID "
    "pass\", and \"Live Glimmet Layer\".";
inline constexpr const char* kGlimmetNoSurfaceMessage =
    "Daubrix:\nNo glimmet paint was made: the \"Glimmet Pass\" layer shows no surface under the paint.";
inline constexpr const char* kGlimmetNoObjectMessage =
    "Daubrix:\nNo glimmet paint was made: the \"Glimmet ID\" layer shows no object under the paint.";
inline constexpr const char* kGlueNothingUnderMessage =
    "Daubrix:\nNothing was glued: the glue brush glues the frame paint under it, and there is none.";
inline constexpr const char* kGlimmetNotKeptMessage =
    "Daubrix:\nNo glimmet paint was made: it could not be kept (the Daubrix monitor plug-in is not loaded "
    "or its store gave no room for it). The frame paint stays as it was.";
inline constexpr const char* kGlimmetOperationMessage =
    "Daubrix:\nExpand, Contract, Stitch and Fill make no glimmet paint.";

}  // namespace tavrin
