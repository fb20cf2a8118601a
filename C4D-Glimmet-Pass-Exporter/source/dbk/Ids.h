// Plug-in IDs, messages and parameter IDs of the pass exporter. The IDs are stored in scene files.
#pragma once

#include "c4d/c4d_math.h"

namespace dbk {

// Plug-ins.
inline constexpr Int32 kVideoPostId = 1036641;
inline constexpr Int32 kTagId = 1036642;  // Tdaubrix
inline constexpr Int32 kCommandId = 1036947;
inline constexpr Int32 kHookId = 1037021;
inline constexpr char kPluginName[] = "Daubrix";

// Messages crossing the plug-ins: colour IDs at render start (also the container slot of a generated
// object's colour ID) and the buffer list's change.
inline constexpr Int32 kMsgColorIds = 1036884;
inline constexpr Int32 kColorIdSlot = 1036884;
inline constexpr Int32 kMsgBufferListChanged = 1037028;

// Resource strings.
inline constexpr Int32 kStrCommandName = 1036947;
inline constexpr Int32 kStrCommandHelp = 1036948;
inline constexpr Int32 kStrDefaultBuffer = 1036949;
inline constexpr Int32 kStrPassOnlySetting = 1036950;
inline constexpr Int32 kStrBadBufferName = 1036951;
inline constexpr Int32 kStrDeleteAllTags = 1036952;

// Per-buffer switches: membership (tags, video post) and matte (tags).
inline constexpr Int32 kBufferSwitchBase = 10000;
inline constexpr Int32 kMatteSwitchBase = 20000;

// Tag parameters.
namespace tag {
inline constexpr Int32 kColorId = 1000;
inline constexpr Int32 kColor = 1002;
inline constexpr Int32 kUpdateButton = 1006;
inline constexpr Int32 kReference = 1007;
inline constexpr Int32 kAutoUpdate = 1008;
inline constexpr Int32 kMappingMode = 1009;
inline constexpr Int32 kRangeText = 1018;
inline constexpr Int32 kIdMode = 1019;
inline constexpr Int32 kRanges = 1020;
inline constexpr Int32 kBufferGroup = 1022;
inline constexpr Int32 kOldLevel0Id = 1015;
inline constexpr Int32 kOldLevel0Matte = 1016;
inline constexpr Int32 kOldLevel1Hidden = 1017;
}  // namespace tag

// Mapping modes and ID modes of a tag.
inline constexpr Int32 kMapBoxObject = 0;
inline constexpr Int32 kMapBoxPerPolygonObject = 1;
inline constexpr Int32 kMapPosition = 2;
inline constexpr Int32 kMapUvw = 3;
inline constexpr Int32 kIdManual = 1;
inline constexpr Int32 kIdAutomatic = 2;
inline constexpr Int32 kIdPerObject = 3;

// Video-post parameters.
namespace vp {
inline constexpr Int32 kRenderImage = 1000;
inline constexpr Int32 kTraceTransparency = 1001;
inline constexpr Int32 kUvPass = 1002;
inline constexpr Int32 kIdPass = 1003;
inline constexpr Int32 kStatus = 1006;
inline constexpr Int32 kNoAutoDialog = 1018;
inline constexpr Int32 kReferenceScale = 1031;
inline constexpr Int32 kBufferGroup = 1029;
}  // namespace vp

// Scene-hook parameters.
namespace hook {
inline constexpr Int32 kStatus = 1001;
inline constexpr Int32 kBufferList = 1002;
inline constexpr Int32 kAdd = 1003;
inline constexpr Int32 kRename = 1004;
inline constexpr Int32 kRemove = 1005;
}  // namespace hook

// Colour ID of a generated object whose tag ran out of IDs.
inline constexpr Int32 kNoColorId = 0xffff;

}  // namespace dbk
