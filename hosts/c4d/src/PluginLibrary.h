// A plug-in library loaded into the host's process (dlopen natively, LoadLibrary on Windows) and one of
// its exported functions; the library is unloaded with the object.
#pragma once

#include <string>

namespace c4dhost {

class PluginLibrary {
  public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    /// Loads the library at the UTF-8 path; returns "" or why it could not be loaded.
    std::string Open(const std::string& path);
    /// The exported function of that name, or null.
    void* Symbol(const char* name) const;

  private:
    void* m_handle = nullptr;
};

}  // namespace c4dhost
