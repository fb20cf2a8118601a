#pragma once
// The brushport command: walks an input folder (or takes one file) and converts every brush (.abr)
// and tool-preset (.tpl) file into a folder of its own under the output folder.

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "Messages.h"

namespace brushport {

constexpr unsigned kEntryFile = 1;
constexpr unsigned kEntryFolder = 2;
constexpr unsigned kEntryLink = 3;
/// A FIFO, a device or a socket: listed so that one named as a brush file is reported, never opened.
constexpr unsigned kEntryOther = 4;

struct DirParserEntry {
    std::string name;
    unsigned kind = 0;
};

/// The entries of one folder in the order the system reads them: files, folders ("." and ".."
/// included), symbolic links and other kinds (kEntryOther); entries whose kind the system does not
/// report are left out. Empty when `path` is no readable folder.
class DirParser {
  public:
    explicit DirParser(const std::string& path) { GetDir(path); }
    const std::vector<DirParserEntry>& Entries() const { return m_entries; }
    /// Why the folder could not be opened (errno: ENOENT, ENOTDIR, EACCES, ...); 0 when it was.
    int Error() const { return m_error; }

  private:
    void GetDir(const std::string& path);
    std::vector<DirParserEntry> m_entries;
    int m_error = 0;
};

/// Creates a folder (mode 0755) and its missing parents; true when it exists as a folder afterwards, else
/// false with errno saying why (EEXIST: something other than a folder has that name).
bool makePath(const std::string& path);

/// Makes `path` as makePath does and checks that files can be made in it: empty when they can, else the
/// words for why not ("permission denied", "a file has that name").
std::string WritableFolderProblem(const std::string& path);

/// One run over an input tree. Remembers the output folders it gave, so that two brush files of the
/// same name in different folders do not write into one folder.
class FolderWalk {
  public:
    FolderWalk(std::string options, const abraxa::Log& log) : m_options(std::move(options)), m_log(log) {}

    /// Walks `input` (a folder, or one brush file); 0, or -1 when it is neither.
    int parseDir(const std::string& input, const std::string& outFolder);
    /// Converts the entry `name` of `folder` when it names a brush file that can be read: 0, else -1
    /// (a FIFO, device or folder with a brush file's name is reported).
    int checkFile(const std::string& folder, const std::string& name, const std::string& outFolder);
    /// The output folder for a brush file stem, kept inside `outFolder` and unused in this run.
    std::string OutputFolderFor(const std::string& stem, const std::string& outFolder);
    /// Brush files read so far.
    int BrushFiles() const { return m_brushFiles; }
    /// Brush files not converted so far: damaged, cut short, of an unknown format or unwritable (each
    /// was named).
    int UnconvertedFiles() const { return m_unconvertedFiles; }

  private:
    /// Why the input is neither a folder nor a brush file, `listingError` being why it could not be listed.
    std::string InputProblem(int listingError) const;

    int m_brushFiles = 0;
    int m_unconvertedFiles = 0;
    std::string m_options;
    abraxa::Log m_log;
    std::set<std::string> m_usedFolders;
    std::string m_lastRefusal;  // why checkFile last refused a file with a brush file's name
};

/// Exit status of a run that read its input but could not convert a brush file (damaged, cut short, of
/// an unknown format or unwritable).
constexpr int kExitDamagedFile = 1;

/// The program: arguments as given to main (the program name first), messages to `log`; the exit status.
int BrushportMain(const std::vector<std::string>& args, const abraxa::Log& log);

}  // namespace brushport
