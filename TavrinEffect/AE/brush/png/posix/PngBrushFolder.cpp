// The walk over a brush folder (POSIX: links are never walked as folders).
#include <dirent.h>
#include <sys/stat.h>

#include "PngBrush.h"

namespace tavrin {

int ParseDir(const std::string& folder, std::vector<std::string>& paths) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return -1;
    const char last = folder.empty() ? '\0' : folder.back();
    const std::string prefix = last == '/' || last == '\\' || last == ':' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = prefix + name;
        struct stat info {};
        // A link is never walked as a folder, so a link back up the tree cannot loop.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (name[0] != '(') ParseDir(path, paths);
        } else if ((S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && NamesPng(name)) {
            paths.push_back(path);
        }
    }
    ::closedir(dir);
    return 0;
}

}  // namespace tavrin
