// File-import modules in the headless host: the modules general plug-ins register, the "AEGP Footage
// Suite" that makes footage from files through them (and placeholders for missing files), and the
// "AEGP IO In Suite" through which a module fills a footage item's import record. The host keeps each
// module's options handle with its item, asks the module to flatten it when the project is saved and to
// inflate it when the project is reopened, and has the module dispose of it when the item goes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ae/AE_IO.h"
#include "aehost/MemoryBroker.h"
#include "aehost/Project.h"
#include "aehost/SuiteRegistry.h"

namespace aehost {

class ImportModules {
  public:
    struct Module {
        AEGP_PluginID plugin;
        AEIO_ModuleInfo info;
        AEIO_FunctionBlock4 block;
    };

    /// Registers the Footage and IO In suites; one instance at a time.
    ImportModules(Project& project, SuiteRegistry& registry, MemoryBroker& memory,
                  std::function<void(const std::string&)> alert);
    ~ImportModules();
    ImportModules(const ImportModules&) = delete;
    ImportModules& operator=(const ImportModules&) = delete;

    /// The Register suite's AEGP_RegisterIO.
    PF_Err Register(AEGP_PluginID plugin, const AEIO_ModuleInfo* info, const AEIO_FunctionBlock4* block);
    /// The module registered for the path's extension (exact, with the dot), else -1.
    A_long ModuleFor(const std::string& path) const;
    /// The module with the signature, else -1.
    A_long ModuleWithSignature(AEGP_FootageSignature signature) const;
    const Module& ModuleAt(A_long index) const { return m_modules.at(static_cast<std::size_t>(index)); }
    std::size_t ModuleCount() const { return m_modules.size(); }

    /// Offers the file to its module (InitInSpecFromFile); fills `source`. Returns the module's error, or
    /// 516 when no module reads the file.
    PF_Err ImportFile(const std::string& path, FootageSource& source);
    /// The module's flat copy of the source's options (FlattenOptions); empty when it gives none.
    PF_Err FlattenOptions(FootageSource& source, std::vector<std::uint8_t>& flat);
    /// Reopening: the module re-creates the options from their flat copy (InflateOptions).
    PF_Err InflateOptions(FootageSource& source, const std::vector<std::uint8_t>& flat);
    /// The module disposes of the source's options (DisposeInSpec); done once per source.
    void DisposeInSpec(FootageSource& source);
    /// Disposes the import records of every footage item and of footage never added (before the modules
    /// unload).
    void DisposeAll();
    /// Forgets the modules (they are unloading).
    void Clear();

    /// Footage made by AEGP_NewFootage and neither added nor disposed.
    long OutstandingFootage() const;

    /// Makes the named Footage suite function (for example "AEGP_AddFootageToProject") return err until
    /// cleared.
    void FailFunction(const std::string& function, PF_Err err);
    void ClearFailures();
    /// Called with the path each time AEGP_NewFootage is asked for a file, before a module reads it, on
    /// the caller's thread: a test stages there what happens while the host imports. Null: none.
    void SetImportObserver(std::function<void(const std::string&)> observer);

  private:
    friend struct ImportModuleFunctions;
    AEIO_BasicData BasicDataFor(const Module& module);
    std::unique_ptr<FootageSource> TakePending(AEGP_FootageH footage);

    Project& m_project;
    SuiteRegistry& m_registry;
    MemoryBroker& m_memory;
    std::function<void(const std::string&)> m_alert;
    mutable std::recursive_mutex m_mutex;
    std::vector<Module> m_modules;
    std::vector<std::unique_ptr<FootageSource>> m_pending;
    std::map<std::string, PF_Err> m_failures;
    std::function<void(const std::string&)> m_importObserver;
    AEGP_FootageSuite5 m_footage;
    AEGP_IOInSuite5 m_ioIn;
};

/// The UTF-16 copy of UTF-8 text in a new host memory handle (zero-terminated), as the host hands out
/// names and paths. Null when the memory cannot be had.
AEGP_MemHandle NewUtf16Handle(MemoryBroker& memory, const std::string& text);

}  // namespace aehost
