// Project save and reopen in the headless host's own text format. A saved project holds the items,
// compositions, layers and the instances of one effect with their streams (value, renamed name, dynamic
// flags, keyframes with their times, time scales and interpolations), the effect's flattened
// arbitrary-data values (static and keyframed) and flattened sequence data. Reopening in a fresh host (a new
// process) makes the effect see them as After Effects shows a reopened project: values unflattened through
// the effect's callbacks, sequence data handed back at re-setup.
#pragma once

#include <string>

#include "aehost/AeHost.h"

namespace aehost {

/// First line of a project file.
inline constexpr const char* kProjectFileMagic = "daubrix-project 1";

/// Writes the project. The effect flattens (a flat copy of each instance's sequence data, each
/// arbitrary-data value). Returns the first effect error, or 512 with `error` set when the file
/// cannot be written.
PF_Err SaveProject(AeHost& host, EffectModule& effect, const std::string& path, std::string& error);

/// Reads a project into the host's empty project; the effect must have had global and parameter
/// setup. A damaged file gives 512 and `error`.
PF_Err OpenProject(AeHost& host, EffectModule& effect, const std::string& path, std::string& error);

}  // namespace aehost
