// Plug-in modules loaded as real shared libraries, each in its own symbol scope as in After Effects.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ae/AE_Effect.h"

namespace aehost {

/// A library the system loader refused ("cannot load PATH: <the loader's words>"): missing, unreadable, or
/// not a library of this system; or one that loads but is no plug-in of the kind asked for.
class ModuleNotLoaded : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// One dlopen'ed library, closed when the object dies.
class LoadedModule {
  public:
    /// Throws ModuleNotLoaded with the loader's message when the library cannot be loaded.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    /// The exported symbol, or null.
    void* Symbol(const char* name) const;
    /// The exported function; throws std::runtime_error when it is missing.
    template <class F>
    F Function(const char* name) const {
        return reinterpret_cast<F>(RequireSymbol(name));
    }
    const std::string& Path() const { return m_path; }

  private:
    void* RequireSymbol(const char* name) const;

    std::string m_path;
    void* m_library;
};

/// An effect plug-in: its module, its entry point and the global data the host keeps for it.
class EffectModule {
  public:
    explicit EffectModule(const std::string& path);

    PF_EntryPointFunc EntryPoint() const { return m_entryPoint; }
    const LoadedModule& Module() const { return m_module; }

    /// The global-data handle the effect handed over at global setup (null before and after).
    PF_Handle globalData = nullptr;
    /// The definitions made at parameter setup; index 0 is the input layer the host adds itself.
    std::vector<PF_ParamDef> definitions;
    /// The custom UI registered at parameter setup, if any.
    bool customUiRegistered = false;
    PF_CustomUIInfo customUi{};
    /// The key of this effect among the installed ones; instances of it carry it.
    A_long installedKey = 1;

  private:
    LoadedModule m_module;
    PF_EntryPointFunc m_entryPoint;
};

}  // namespace aehost
