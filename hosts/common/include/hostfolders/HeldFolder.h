// A folder a run holds for its own writes, so that two runs into one folder cannot mix their files. Shared
// by the tools that write a folder of outputs (daubrix-host, daubrix-c4d-host, brushport).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hostfolders {

/// A folder held by this process for its own writes. While it lives, no other hold of the folder is had,
/// in this process or another; it ends when dropped or when the process ends, however it ends (killed
/// included), and leaves nothing behind in the folder.
class HeldFolder {
  public:
    explicit HeldFolder(std::intptr_t handle) : m_handle(handle) {}
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

  private:
    friend void RemoveHeldFolder(std::unique_ptr<HeldFolder>, const std::filesystem::path&);
    void Release();
    std::intptr_t m_handle;
};

/// Holds `folder` (UTF-8; it exists) at once, without waiting: null when another hold has it. Throws
/// std::runtime_error, naming the folder and the cause, when it cannot be opened to be held.
std::unique_ptr<HeldFolder> HoldFolder(const std::string& folder);

/// A folder made where missing and held, with the folders this process made for it.
struct MadeFolder {
    std::filesystem::path folder;             ///< absolute
    std::unique_ptr<HeldFolder> hold;         ///< null when another run holds the folder
    std::vector<std::filesystem::path> made;  ///< made by this process, outermost first
    /// Whether this process made the folder itself, not only folders above it.
    bool MadeItself() const { return !made.empty() && made.back() == folder; }
};

/// Makes `folder` and the folders above it that are missing, one at a time, noting each that this process
/// made (not one another process made in between), then holds it. Throws std::runtime_error ("cannot make
/// the <what> FOLDER: <cause>") when it cannot be made or opened; folders made before the failure are
/// taken back when empty.
MadeFolder MakeAndHoldFolder(const std::filesystem::path& folder, const std::string& what);

/// Takes back what this process made of a folder it holds: when it made the folder, the folder with all in
/// it; then the made folders above it that are empty (another run may have put its own folder beside it).
/// The hold ends in the way that lets no other run take the folder in between. A folder another run holds
/// (the hold was refused) is left as it is.
void TakeBackFolder(MadeFolder folder);

/// Removes `folder`, which `hold` holds and which holds nothing else, then ends the hold (or the other way
/// round where a held folder cannot be removed); a folder that is not empty stays.
void RemoveHeldFolder(std::unique_ptr<HeldFolder> hold, const std::filesystem::path& folder);

/// The sentence that refuses a run the folder another run holds: "the output folder DIR is in use by
/// another run, whose files this run would mix with its own: give it another --out folder".
std::string FolderInUseMessage(const std::string& what, const std::string& folder, const std::string& option);

}  // namespace hostfolders
