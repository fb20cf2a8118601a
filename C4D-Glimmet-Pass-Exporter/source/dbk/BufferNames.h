// Names of pass buffers: which names are allowed, how any text becomes a pass name, and distinct pass
// names for a whole buffer list.
#pragma once

#include <vector>

#include "c4d/c4d_container.h"

namespace dbk {

/// True when every character is a space, "_", "-", an ASCII letter or digit, or a non-ASCII letter
/// (UTF-8 decoded, Unicode letter classes). The empty name is valid.
bool ValidateBufferName(const String& name);
/// The name with every refused character (or malformed UTF-8 byte) replaced by one "_".
String CleanBufferName(const String& name);
/// Cleaned names of the entries, in order; an entry whose cleaned name an earlier entry already has (letters
/// compared by Unicode simple case folding, as file names are on Windows and macOS) gets "_" and its ID
/// appended (again, until the name is free), so no two passes of one render share a name or a file.
std::vector<String> DistinctPassNames(const std::vector<ListViewEntry>& entries);
/// True when `name` cleans to the same pass name as an entry other than `exceptId`.
bool ClashesWithBuffer(const String& name, const ListViewData& list, Int32 exceptId);

}  // namespace dbk
