#include "hostfolders/HeldFolder.h"

#include <windows.h>

#include <stdexcept>
#include <system_error>

#include "platform/OX_WideText.h"

namespace hostfolders {

// A folder handle takes no lock, so a file in the folder stands for it: opened shared with nobody, it
// cannot be opened again while held, and the system deletes it when its handle closes, also when the
// process is killed.
constexpr wchar_t kHoldFileName[] = L".daubrix-held";

HeldFolder::~HeldFolder() {
    Release();
}

void HeldFolder::Release() {
    if (m_handle != 0) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = 0;
}

std::unique_ptr<HeldFolder> HoldFolder(const std::string& folder) {
    const std::wstring path = (std::filesystem::path(Utf8ToWide(folder)) / kHoldFileName).wstring();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        return std::make_unique<HeldFolder>(reinterpret_cast<std::intptr_t>(file));
    const DWORD cause = GetLastError();
    if (cause == ERROR_SHARING_VIOLATION) return nullptr;
    throw std::runtime_error("cannot hold the folder " + folder + ": " +
                             std::system_category().message(int(cause)));
}

// The hold's file keeps a held folder from being removed, so the hold ends first; a run that holds the
// folder after that has its own hold file in it, which keeps the folder.
void RemoveHeldFolder(std::unique_ptr<HeldFolder> hold, const std::filesystem::path& folder) {
    if (hold) hold->Release();
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);
}

}  // namespace hostfolders
