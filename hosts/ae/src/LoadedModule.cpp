#include "aehost/LoadedModule.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include "ae/AE_PiPL.h"

namespace aehost {

// RTLD_LOCAL: like the host, keep each plug-in's symbols to itself; they meet only through suites.
LoadedModule::LoadedModule(const std::string& path)
    : m_path(path), m_library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_library == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
}

LoadedModule::~LoadedModule() {
    dlclose(m_library);
}

void* LoadedModule::Symbol(const char* name) const {
    return dlsym(m_library, name);
}

void* LoadedModule::RequireSymbol(const char* name) const {
    void* symbol = Symbol(name);
    if (symbol == nullptr) throw std::runtime_error(m_path + " exports no " + name);
    return symbol;
}

namespace {

// A module whose PiPL names another kind (a general plug-in) has an entry point of another signature:
// calling it as an effect's would crash. A module that declares no kind is taken as an effect.
const LoadedModule& RequireEffectKind(const LoadedModule& module) {
    const auto* kind = static_cast<const char*>(module.Symbol(kPiPLKindSymbol));
    if (kind != nullptr && std::strncmp(kind, kPiPLKindEffect, sizeof kPiPLKindEffect) != 0) {
        const std::string declared(kind, strnlen(kind, sizeof kPiPLKindEffect - 1));
        throw std::runtime_error(module.Path() + " is not an effect plug-in (its PiPL declares '" + declared +
                                 "', an effect declares '" + kPiPLKindEffect + "')");
    }
    return module;
}

}  // namespace

EffectModule::EffectModule(const std::string& path)
    : m_module(path),
      m_entryPoint(RequireEffectKind(m_module).Function<PF_EntryPointFunc>(kPF_EntryPointName)) {}

}  // namespace aehost
