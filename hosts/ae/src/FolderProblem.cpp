#include "aehost/FolderProblem.h"

namespace aehost {

namespace {

namespace fs = std::filesystem;

// What the entry at `path` is when it is there and no folder ("a file", "a FIFO", ...); null when it is
// a folder or not there (or cannot be looked at: making the folder then says why).
const char* NotAFolder(const fs::path& path) {
    std::error_code error;
    switch (fs::status(path, error).type()) {
        case fs::file_type::regular:
            return "a file";
        case fs::file_type::fifo:
            return "a FIFO";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return nullptr;
    }
}

// Appended piece by piece: GCC 12 warns falsely of an overlapping copy for "'" + path.string().
std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

}  // namespace

std::string FolderProblem(const fs::path& folder) {
    if (const char* kind = NotAFolder(folder)) return Quoted(folder) + " is " + kind + ", not a folder";
    // The first folder on the way that is no folder.
    for (fs::path above = folder.parent_path(); !above.empty(); above = above.parent_path()) {
        if (const char* kind = NotAFolder(above)) {
            std::string problem = "cannot make the folder ";
            problem += Quoted(folder);
            problem += ": ";
            problem += Quoted(above);
            problem += " is ";
            problem += kind;
            return problem + ", not a folder";
        }
        if (above == above.parent_path()) break;
    }
    return {};
}

}  // namespace aehost
