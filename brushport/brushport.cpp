#include "brushport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "BrushWriter.h"
#include "FilePaths.h"
#include "Messages.h"
#include "abraxa.h"
#include "foundation/OX_DurableFile.h"
#include "foundation/OX_InputFile.h"
#include "hostfolders/HeldFolder.h"

namespace brushport {
namespace {

constexpr std::string_view kBrushExtension = ".abr";
constexpr std::string_view kPresetExtension = ".tpl";
constexpr mode_t kFolderMode = 0755;

using abraxa::Lowered;

/// Position of the later of ".abr" and ".tpl" in the lower-cased name; -1 when neither is there.
long long BrushExtensionAt(const std::string& name) {
    const std::string lower = Lowered(name);
    auto at = [&](std::string_view ext) {
        size_t p = lower.find(ext);
        return p == std::string::npos ? -1LL : static_cast<long long>(p);
    };
    return std::max(at(kBrushExtension), at(kPresetExtension));
}

bool IsDotsOnly(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '.'; });
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

unsigned EntryKind(unsigned char type) {
    switch (type) {
        case DT_REG:
            return kEntryFile;
        case DT_DIR:
            return kEntryFolder;
        case DT_LNK:
            return kEntryLink;
        case DT_UNKNOWN:
            return 0;
        default:
            return kEntryOther;
    }
}

bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

bool IsTintOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && arg.find_first_not_of("ij", 1) == std::string::npos;
}

// What is wrong with the command line: an option other than -i and -j, a tint option out of its place
// (the third argument), or an argument too many; empty when nothing is.
std::string CommandLineFault(const std::vector<std::string>& args) {
    const size_t kOptionsAt = 3;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i == kOptionsAt && IsTintOption(arg)) continue;
        if (IsTintOption(arg) && i < kOptionsAt)
            return abraxa::FormatText(abraxa::kMsgOptionBeforeFolders, arg.c_str());
        if (IsTintOption(arg)) return abraxa::FormatText(abraxa::kMsgSecondOptions, arg.c_str());
        if (IsOption(arg) || i > kOptionsAt)
            return abraxa::FormatText(abraxa::kMsgUnknownOption, arg.c_str());
    }
    return {};
}

// The outermost folder of `path` that does not stand yet, the first that making it creates; empty when it
// stands.
std::string OutermostMissing(std::string path) {
    std::string missing;
    struct stat info {};
    while (!path.empty() && lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        missing = path;
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        path.resize(slash);
    }
    return missing;
}

// Removes the folders this run made, from `path` out to `outermost`, while they are empty: a run that
// converted nothing leaves no folder behind.
void RemoveEmptyFoldersMade(std::string path, const std::string& outermost) {
    if (outermost.empty()) return;
    while (rmdir(path.c_str()) == 0 && path.size() > outermost.size()) path.resize(path.rfind('/'));
}

// Two runs into one folder would mix their brushes and undo each other's names: the later one is refused,
// named on `log`, with null.
std::unique_ptr<hostfolders::HeldFolder> HoldOutputFolder(const std::string& outFolder,
                                                          const abraxa::Log& log) {
    std::unique_ptr<hostfolders::HeldFolder> held;
    try {
        held = hostfolders::HoldFolder(outFolder);
    } catch (const std::runtime_error& error) {
        abraxa::LogError(log, abraxa::kMsgCannotCreateFolder, outFolder.c_str(), error.what());
        return nullptr;
    }
    if (!held) {
        const std::string refusal = hostfolders::FolderInUseMessage(
            abraxa::kOutputFolderWhat, "'" + outFolder + "'", abraxa::kOtherOutputFolder);
        abraxa::LogError(log, "%s\n", refusal.c_str());
    }
    return held;
}

}  // namespace

void DirParser::GetDir(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        m_error = errno;
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        unsigned kind = EntryKind(entry->d_type);
        if (kind != 0) m_entries.push_back({entry->d_name, kind});
    }
    closedir(dir);
}

bool makePath(const std::string& path) {
    if (mkdir(path.c_str(), kFolderMode) == 0) return true;
    if (errno == ENOENT || errno == EINVAL) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) return false;
        return makePath(path.substr(0, slash)) && mkdir(path.c_str(), kFolderMode) == 0;
    }
    if (errno != EEXIST) return false;
    const int exists = errno;
    const bool folder = IsFolder(path);
    errno = exists;
    return folder;
}

std::string WritableFolderProblem(const std::string& path) {
    if (!makePath(path)) return errno == EEXIST ? abraxa::kCauseNotAFolder : SystemErrorWords(errno);
    // A folder that stands read-only is found, yet no brush file's folder can be made in it.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return SystemErrorWords(errno);
    return {};
}

std::string FolderWalk::OutputFolderFor(const std::string& stem, const std::string& outFolder) {
    std::string name = abraxa::LegalizeFilePath(stem);
    // "." or ".." from a name like "...abr" would put the brushes into the output folder or its parent.
    if (IsDotsOnly(name)) std::replace(name.begin(), name.end(), '.', '_');
    std::string folder = outFolder + "/" + name;
    // Compared without case: the usual macOS volume does not tell "Set" from "set".
    for (int counter = 1; m_usedFolders.contains(Lowered(folder)); ++counter)
        folder = outFolder + "/" + name + "_" + std::to_string(counter);
    if (folder != outFolder + "/" + name)
        abraxa::LogFormat(m_log, abraxa::kMsgSharedFolder, (outFolder + "/" + name).c_str(), folder.c_str());
    m_usedFolders.insert(Lowered(folder));
    return folder;
}

int FolderWalk::checkFile(const std::string& folder, const std::string& name, const std::string& outFolder) {
    const long long at = BrushExtensionAt(name);
    if (at < 1) return -1;
    // Opening a FIFO waits for a writer and a device may never end: only regular files are read.
    const std::string problem = InputFileProblem(folder + name, abraxa::kMaxBrushFileBytes, "brush file");
    if (!problem.empty()) {
        abraxa::LogError(m_log, abraxa::kMsgNotRegularFile, (folder + name).c_str(), problem.c_str());
        m_lastRefusal = problem;
        return -1;
    }
    ++m_brushFiles;
    const std::string outputFolder = OutputFolderFor(name.substr(0, static_cast<size_t>(at)), outFolder);
    const bool folderStood = IsFolder(outputFolder);
    // Named, and counted: the brushes of a file whose folder cannot be made are lost.
    if (!makePath(outputFolder)) {
        const std::string cause = errno == EEXIST ? abraxa::kCauseNotAFolder : SystemErrorWords(errno);
        abraxa::LogError(m_log, abraxa::kMsgCannotCreateFolder, outputFolder.c_str(), cause.c_str());
        ++m_unconvertedFiles;
        return 0;
    }
    std::vector<abraxa::SettingsList> settings;
    // A file of a format the reader does not know converts no brush either: that is no success.
    if (abraxa::convert_abr_to_png(folder + name, m_options, outputFolder, settings, m_log) != abraxa::kAbrOk)
        ++m_unconvertedFiles;
    // The folder this run made for it goes again when nothing went in (rmdir takes only an empty one).
    if (!folderStood) rmdir(outputFolder.c_str());
    return 0;
}

int FolderWalk::parseDir(const std::string& input, const std::string& outFolder) {
    const bool hasSeparator =
        !input.empty() && std::string_view("/:\\").find(input.back()) != std::string_view::npos;
    const std::string prefix = hasSeparator ? input : input + "/";
    DirParser listing(input);
    if (!listing.Entries().empty()) {
        for (const auto& entry : listing.Entries()) {
            if (entry.kind == kEntryFile || entry.kind == kEntryLink || entry.kind == kEntryOther)
                checkFile(prefix, entry.name, outFolder);
            else if (entry.kind == kEntryFolder && entry.name != "." && entry.name != "..")
                parseDir(prefix + entry.name, outFolder);
        }
        return 0;
    }
    const size_t slash = input.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    m_lastRefusal.clear();
    if (checkFile(folder, name, outFolder) == -1) {
        abraxa::LogError(m_log, abraxa::kMsgCannotOpenInput, input.c_str(),
                         InputProblem(listing.Error()).c_str());
        return -1;
    }
    return 0;
}

std::string FolderWalk::InputProblem(int listingError) const {
    if (!m_lastRefusal.empty()) return m_lastRefusal;
    if (listingError == ENOTDIR) return abraxa::kCauseNotABrushFile;
    // A name without a brush file's extension that is missing too is reported as missing.
    return SystemErrorWords(listingError != 0 ? listingError : ENOENT);
}

int BrushportMain(const std::vector<std::string>& args, const abraxa::Log& log) {
    abraxa::LogFormat(log, abraxa::kMsgBanner, abraxa::kVersionText);
    if (std::find(args.begin() + std::min<size_t>(args.size(), 1), args.end(), "--help") != args.end()) {
        abraxa::LogFormat(log, "%s", abraxa::kMsgUsage);
        return 0;
    }
    if (const std::string fault = CommandLineFault(args); !fault.empty()) {
        abraxa::LogError(log, "%s%s", fault.c_str(), abraxa::kMsgUsage);
        return -1;
    }
    if (args.size() < 2) {
        abraxa::LogError(log, "%s", abraxa::kMsgUsage);
        return -1;
    }
    std::string outFolder = args.size() > 2 ? args[2] : ".";
    if (!outFolder.empty() && outFolder.back() == '/') outFolder.pop_back();
    const std::string outermostMade = OutermostMissing(outFolder);
    if (const std::string problem = WritableFolderProblem(outFolder); !problem.empty()) {
        abraxa::LogError(log, abraxa::kMsgCannotCreateFolder, outFolder.c_str(), problem.c_str());
        RemoveEmptyFoldersMade(outFolder, outermostMade);
        return -1;
    }
    const std::unique_ptr<hostfolders::HeldFolder> held = HoldOutputFolder(outFolder, log);
    if (!held) return -1;
    FolderWalk walk(args.size() > 3 ? args[3] : std::string(), log);
    const int status = walk.parseDir(args[1], outFolder);
    if (status == 0 && walk.BrushFiles() == 0)
        abraxa::LogError(log, abraxa::kMsgNoBrushFiles, args[1].c_str());
    RemoveEmptyFoldersMade(outFolder, outermostMade);
    return status == 0 && walk.UnconvertedFiles() > 0 ? kExitDamagedFile : status;
}

}  // namespace brushport
