// Windows: the writer's handle, opened without sharing, is what holds its temporary file: no other writer can
// open it meanwhile (so none can empty it), and a sweep cannot delete it. It is closed before the rename,
// which writes through to the disk, as an open file cannot be renamed.
//
// As on POSIX, a temporary name is never trusted: a link (reparse point) there is opened as itself, never
// followed, and refused; the file is emptied only once this writer holds it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "foundation/OX_DurableFile.h"
#include "foundation/OX_FileOpen.h"
#include "platform/OX_WideText.h"

namespace {

// errno for a Win32 error of the open: another writer holding the file reads as a busy file.
int OpenErrno(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
            return ENOENT;
        default:
            return EIO;
    }
}

// The held handle, emptied for this writer's bytes; INVALID_HANDLE_VALUE with errno set when refused.
HANDLE OpenHeld(const std::wstring& temp) {
    const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = OpenErrno(GetLastError());
        return handle;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plainFile =
        GetFileInformationByHandle(handle, &info) != 0 &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (plainFile && SetEndOfFile(handle) != 0) return handle;
    CloseHandle(handle);
    errno = plainFile ? EIO : EEXIST;
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::FILE* OpenHeldTempFile(const std::string& temp) {
    const std::wstring wide = Utf8ToWide(temp);
    if (wide.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    const HANDLE handle = OpenHeld(wide);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

int CommitTempFile(std::FILE* file, const std::string& temp, const std::string& path) {
    errno = 0;
    const bool synced = std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    const int failed = synced ? 0 : (errno != 0 ? errno : EIO);
    if (!synced) {
        AbandonHeldTempFile(file, temp);
        return failed;
    }
    if (std::fclose(file) != 0) return errno != 0 ? errno : EIO;
    // The rename's own error is the system's, not the C runtime's: it counts as an input/output error.
    if (renameUTF(temp.c_str(), path.c_str())) return 0;
    removeUTF(temp.c_str());
    return EIO;
}

void AbandonHeldTempFile(std::FILE* file, const std::string& temp) {
    // Marked for deletion through the handle that holds it, so the name goes with this writer's file only.
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), FileDispositionInfo,
                               &disposition, sizeof disposition);
    std::fclose(file);
    (void)temp;
}

bool RemoveAbandonedTempFile(const std::string& temp) {
    // A held file cannot be deleted; a link is deleted as itself, never its target.
    return removeUTF(temp.c_str());
}
