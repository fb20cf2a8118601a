// Plays the script engine's side of the external-object protocol in tests: loads a library as the engine
// does (dlopen, LoadLibrary), resolves its entry points by name and lists what it exports.
#pragma once

#include <extendscript/ScriptExternalObject.h>

#include <string>
#include <vector>

class ExternalObjectLoader {
  public:
    /// Loads the library at `path` (UTF-8; on Windows a path from / is read on wine's drive Z:) and
    /// resolves the four lifecycle exports. Throws std::runtime_error when either fails.
    explicit ExternalObjectLoader(const std::string& path);
    ~ExternalObjectLoader();
    ExternalObjectLoader(const ExternalObjectLoader&) = delete;
    ExternalObjectLoader& operator=(const ExternalObjectLoader&) = delete;

    ScriptInitializeProc Initialize() const { return m_initialize; }
    ScriptGetVersionProc GetVersion() const { return m_getVersion; }
    ScriptTerminateProc Terminate() const { return m_terminate; }
    ScriptFreeMemProc FreeMem() const { return m_freeMem; }

    /// A library function by export name. Throws std::runtime_error when the library lacks it.
    ScriptFunctionProc Function(const char* name) const;

    /// Every name the library exports, in no particular order.
    std::vector<std::string> ExportedNames() const;

  private:
    void* Resolve(const char* name) const;

    std::string m_path;
    void* m_module = nullptr;
    ScriptInitializeProc m_initialize = nullptr;
    ScriptGetVersionProc m_getVersion = nullptr;
    ScriptTerminateProc m_terminate = nullptr;
    ScriptFreeMemProc m_freeMem = nullptr;
};
