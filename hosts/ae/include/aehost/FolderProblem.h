// Telling a user why a path given for a folder cannot be one, before anything is made there.
#pragma once

#include <filesystem>
#include <string>

namespace aehost {

/// What keeps `folder` from being a folder the caller can make or use, as a sentence without a subject
/// ("'out' is a file, not a folder", "cannot make the folder 'out/a': 'out' is a FIFO, not a folder");
/// empty when it is a folder, or nothing on its way is something other than a folder (making it may still
/// fail, and then says why). Looks only: makes nothing.
std::string FolderProblem(const std::filesystem::path& folder);

}  // namespace aehost
