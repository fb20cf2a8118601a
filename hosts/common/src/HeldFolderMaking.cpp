/*
 * Creates a folder along with any missing parents, then takes the hold on it; `made` lists only
 * the folders this call created, outermost first. If anything fails, the made folders that are
 * empty are removed and the error is thrown. TakeBackFolder undoes a held result. When
 * MadeItself() is true, it empties the folder and removes it while still held. It then ends the
 * hold and removes the made parents that are left empty.
 */
#include <stdexcept>
#include <system_error>

#include "hostfolders/HeldFolder.h"

namespace hostfolders {

namespace fs = std::filesystem;

namespace {

// The folders from the outermost missing one down to `folder`.
std::vector<fs::path> MissingFolders(const fs::path& folder) {
    // Walks up from the absolute path while each folder is missing, inserting at the front so the
    // list runs outermost first: with /a present, /a/b/c gives {/a/b, /a/b/c}. An error ends the
    // walk with what was found so far.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path p = fs::absolute(folder, error); !error && !p.empty() && !fs::exists(p, error);
         p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        // At the root, parent_path returns the path itself, so the loop stops there.
        if (p == p.parent_path()) break;
    }
    return missing;
}

// Removes the folders, innermost first, that are empty.
void RemoveEmptyFolders(const std::vector<fs::path>& folders) {
    std::error_code ignored;
    // fs::remove fails on a folder that still has entries, so only empty folders go; any error is
    // ignored.
    for (auto p = folders.rbegin(); p != folders.rend(); ++p) fs::remove(*p, ignored);
}

}  // namespace

MadeFolder MakeAndHoldFolder(const fs::path& folder, const std::string& what) {
    MadeFolder result;
    std::error_code error;
    result.folder = fs::absolute(folder, error);
    // One at a time: a folder another run made in between is that run's, and never noted as ours.
    for (const fs::path& p : MissingFolders(result.folder)) {
        // create_directory returns false for a folder that already exists, so that folder is not
        // added to `made`.
        if (fs::create_directory(p, error)) result.made.push_back(p);
        if (error) break;
    }
    // The path may exist as a file, which is reported as not_a_directory.
    if (!error && !fs::is_directory(result.folder, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        RemoveEmptyFolders(result.made);
        throw std::runtime_error("cannot make the " + what + " " + folder.string() + ": " + error.message());
    }
    try {
        result.hold = HoldFolder(result.folder.string());
    } catch (...) {
        RemoveEmptyFolders(result.made);
        throw;
    }
    return result;
}

void TakeBackFolder(MadeFolder folder) {
    if (!folder.hold) return;
    std::error_code ignored;
    if (folder.MadeItself()) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.folder, ignored))
            fs::remove_all(entry.path(), ignored);
        // The folder itself is the last entry of `made`; dropping it leaves only its parents for
        // RemoveEmptyFolders below.
        folder.made.pop_back();
        RemoveHeldFolder(std::move(folder.hold), folder.folder);
    }
    folder.hold.reset();
    RemoveEmptyFolders(folder.made);
}

std::string FolderInUseMessage(const std::string& what, const std::string& folder,
                               const std::string& option) {
    return "the " + what + " " + folder +
           " is in use by another run, whose files this run would mix with its "
           "own: give it " +
           option;
}

}  // namespace hostfolders
