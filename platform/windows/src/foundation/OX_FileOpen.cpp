#include "foundation/OX_FileOpen.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <string>
#include <vector>

#include "platform/OX_WideText.h"

// A path or mode that is not valid UTF-8 converts to nothing, and nothing is opened or removed.
std::FILE* fopenUTF(const char* path, const char* mode) {
    const std::wstring widePath = Utf8ToWide(path);
    const std::wstring wideMode = Utf8ToWide(mode);
    if (widePath.empty() || wideMode.empty()) return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool removeUTF(const char* path) {
    const std::wstring widePath = Utf8ToWide(path);
    return !widePath.empty() && DeleteFileW(widePath.c_str()) != 0;
}

// MoveFileEx with REPLACE_EXISTING replaces the target in one step on the same volume.
bool renameUTF(const char* from, const char* to) {
    const std::wstring wideFrom = Utf8ToWide(from);
    const std::wstring wideTo = Utf8ToWide(to);
    if (wideFrom.empty() || wideTo.empty()) return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

namespace {

// The user this process runs as; empty when it cannot be told.
std::vector<BYTE> ProcessUser() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0;
    CloseHandle(token);
    return read ? user : std::vector<BYTE>{};
}

}  // namespace

// The link is opened as itself (a reparse point), and its owner compared with the process's user.
bool IsOwnLinkUTF(const char* path) {
    const std::wstring widePath = Utf8ToWide(path);
    if (widePath.empty()) return false;
    const HANDLE link =
        CreateFileW(widePath.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (link == INVALID_HANDLE_VALUE) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool read = GetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                      nullptr, nullptr, &descriptor) == ERROR_SUCCESS;
    CloseHandle(link);
    const std::vector<BYTE> user = ProcessUser();
    const bool own = read && owner != nullptr && !user.empty() &&
                     EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid) != 0;
    if (descriptor != nullptr) LocalFree(descriptor);
    return own;
}
