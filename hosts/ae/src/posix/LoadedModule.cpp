#include "aehost/LoadedModule.h"

#include <dlfcn.h>

#include <stdexcept>

namespace aehost {

// RTLD_LOCAL: like the host, keep each plug-in's symbols to itself; they meet only through suites.
LoadedModule::LoadedModule(const std::string& path)
    : m_path(path), m_library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_library == nullptr) throw ModuleNotLoaded("cannot load " + path + ": " + dlerror());
}

LoadedModule::~LoadedModule() {
    dlclose(m_library);
}

void* LoadedModule::Symbol(const char* name) const {
    return dlsym(m_library, name);
}

}  // namespace aehost
