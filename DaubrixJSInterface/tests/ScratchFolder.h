// A fresh, empty folder in the system's temporary folder for commands under test to write into; removed,
// with the files in it, when the owner goes.
#pragma once

#include <string>
#include <vector>

class ScratchFolder {
  public:
    /// Throws std::runtime_error when the folder cannot be made.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// The folder's path in UTF-8, with the platform's separators.
    const std::string& Path() const { return m_path; }

    /// The path of `name` inside the folder.
    std::string PathOf(const std::string& name) const;

    /// The names of the files in the folder, in UTF-8 (on Windows read through the wide-character calls).
    std::vector<std::string> FileNames() const;

  private:
    std::string m_path;
};
