/*
 * Loads a plug-in library by path and finds its exported symbols, with one implementation on
 * Windows and one on dlopen platforms; the handle is released when the object is destroyed.
 */
#include "PluginLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace c4dhost {

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string& utf8) {
    // The first call only measures the UTF-16 length and the second fills the buffer; text that
    // fails to convert gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

}  // namespace

PluginLibrary::~PluginLibrary() {
    if (m_handle) FreeLibrary(static_cast<HMODULE>(m_handle));
}

std::string PluginLibrary::Open(const std::string& path) {
    m_handle = LoadLibraryW(Widen(path).c_str());
    return m_handle ? "" : "cannot load " + path + ": error " + std::to_string(GetLastError());
}

void* PluginLibrary::Symbol(const char* name) const {
    return m_handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name)) : nullptr;
}

#else

PluginLibrary::~PluginLibrary() {
    if (m_handle) dlclose(m_handle);
}

std::string PluginLibrary::Open(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at the first call.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_handle ? "" : std::string("cannot load ") + path + ": " + dlerror();
}

void* PluginLibrary::Symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

#endif

}  // namespace c4dhost
