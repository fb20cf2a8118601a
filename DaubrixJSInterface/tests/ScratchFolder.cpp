/*
 * Creates a uniquely named empty directory under the temporary folder when constructed, and
 * deletes the files in it and then the directory when destroyed. The class methods sit on four
 * platform helpers. On Windows they use the wide-character API with UTF-8 conversions; elsewhere
 * they use mkdtemp, readdir, unlink and rmdir. Only the top level is cleared: each listed name is
 * removed with a file call, so a subfolder stays and keeps the folder itself from being removed.
 * Removal failures are ignored.
 */
#include "ScratchFolder.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <atomic>

#include "WideText.h"
#else
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#endif

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';

std::wstring WidePath(const std::string& path) {
    return WideFromBytes(path, CP_UTF8);
}

// Under wine's temporary folder, unique per process and per folder.
std::string MakeFolder() {
    // Shared by every instance in the process, so two folders made in one process get different
    // names, while the process id keeps separate test runs apart.
    static std::atomic<unsigned> serial{0};
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns the required size when the buffer is too small, so a result above
    // MAX_PATH means the path did not fit.
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("no temporary folder");
    }
    // GetTempPathW's result ends in a backslash, so the name is appended with no separator.
    const std::wstring path = std::wstring(temp, length) + L"daubrix_jsi_" +
                              std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(serial++);
    // Creation fails if the name already exists, for example a folder left behind by an earlier
    // process that had the same id.
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        throw std::runtime_error("cannot make a scratch folder: error " + std::to_string(GetLastError()));
    }
    return Utf8FromWide(path);
}

std::vector<std::string> NamesIn(const std::string& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(WidePath(folder + "\\*").c_str(), &entry);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(Utf8FromWide(name));
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

void RemoveFile(const std::string& path) {
    DeleteFileW(WidePath(path).c_str());
}

void RemoveFolder(const std::string& path) {
    RemoveDirectoryW(WidePath(path).c_str());
}
#else
constexpr char kSeparator = '/';

std::string MakeFolder() {
    const char* temp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern =
        std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/daubrix_jsi_XXXXXX";
    // mkdtemp replaces the six X's in place and creates the directory, so pattern afterwards holds
    // the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder from " + pattern);
    }
    return pattern;
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
    std::vector<std::string> names;
    if (!directory) {
        return names;
    }
    // readdir returns null both at the end and on a read error, so an error simply ends the list.
    while (const dirent* entry = readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    return names;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

void RemoveFolder(const std::string& path) {
    rmdir(path.c_str());
}
#endif

}  // namespace

ScratchFolder::ScratchFolder() : m_path(MakeFolder()) {}

ScratchFolder::~ScratchFolder() {
    // Listing and UTF-8 conversion can throw, and a destructor is noexcept by default, so an
    // escaping exception would terminate the program.
    try {
        for (const std::string& name : FileNames()) {
            RemoveFile(PathOf(name));
        }
        RemoveFolder(m_path);
    } catch (...) {
        // A folder left in the temporary folder is better than ending the test run here.
    }
}

std::string ScratchFolder::PathOf(const std::string& name) const {
    // Plain concatenation: a name that contains separators reaches below the folder.
    return m_path + kSeparator + name;
}

std::vector<std::string> ScratchFolder::FileNames() const {
    return NamesIn(m_path);
}
