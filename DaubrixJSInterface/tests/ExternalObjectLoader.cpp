/*
 * Opens a shared library through the platform loader and keeps its handle until destruction. The
 * constructor looks up the four lifecycle entry points there. The helpers in the anonymous
 * namespace hide the Windows and POSIX differences behind one set of calls, so each class method
 * is written once. Resolve turns a missing export into std::runtime_error, which both the
 * constructor and Function rely on. Export names come from the mapped image's export directory on
 * Windows and from running nm on the file elsewhere.
 */
#include "ExternalObjectLoader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "WideText.h"
#else
#include <dlfcn.h>
#endif

namespace {

// Casts a looked-up export address to whatever function pointer type the caller names; the
// signature is not checked against the library.
template <class Proc>
Proc AsProc(void* address) {
    return reinterpret_cast<Proc>(address);
}

#ifdef _WIN32
// The cross build hands out Unix paths; wine shows the Unix root as drive Z:.
std::wstring WindowsPath(const std::string& path) {
    // Example: "/tmp/a.dll" becomes "Z:/tmp/a.dll" and then "Z:\tmp\a.dll", while a relative or
    // drive path keeps its text and only gets backslashes.
    std::string windows = path.starts_with('/') ? "Z:" + path : path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return WideFromBytes(windows, CP_UTF8);
}

void* OpenLibrary(const std::string& path) {
    return LoadLibraryW(WindowsPath(path).c_str());
}

void* FindExport(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseLibrary(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

std::string LastLoadError() {
    // Only the numeric code is reported; no message text is looked up for it.
    return "error " + std::to_string(GetLastError());
}

// Names from the export directory of the mapped image, which the system loader has already checked.
std::vector<std::string> ExportNamesOf(void* module, const std::string& /*path*/) {
    const auto* base = static_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The module handle is the base address of the mapped image, and e_lfanew is the offset of the
    // NT headers from that base.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A library without an export directory lists no names at all.
    if (entry.Size == 0) {
        return {};
    }
    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    // AddressOfNames and each entry in it are offsets from the image base, so every one is added
    // to base before use.
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    std::vector<std::string> names;
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    }
    // One placeholder entry stands for all unnamed exports, however many there are.
    if (directory->NumberOfFunctions != directory->NumberOfNames) {
        names.emplace_back("<export by ordinal only>");
    }
    return names;
}
#else
void* OpenLibrary(const std::string& path) {
    // RTLD_NOW binds every symbol at load, so an unresolved dependency fails here and not at a
    // later call; RTLD_LOCAL keeps this library's symbols out of other libraries' lookups.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindExport(void* module, const char* name) {
    return dlsym(module, name);
}

void CloseLibrary(void* module) {
    dlclose(module);
}

std::string LastLoadError() {
    // dlerror returns the pending error and clears it, so a second call without a new failure
    // yields "unknown error".
    const char* message = dlerror();
    return message != nullptr ? message : "unknown error";
}

// The dynamic symbol table as binutils reads it: one "name type value size" line per defined symbol.
std::vector<std::string> ExportNamesOf(void* /*module*/, const std::string& path) {
    // With -P each line is "name type value size", so the name is the text before the first space.
    const std::string command = "nm -D --defined-only -P '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("cannot run " + command);
    }
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        const std::string text(line);
        // A line without a space makes find return npos, and substr then keeps the whole line,
        // newline included.
        names.push_back(text.substr(0, text.find(' ')));
    }
    return names;
}
#endif

}  // namespace

ExternalObjectLoader::ExternalObjectLoader(const std::string& path)
    : m_path(path), m_module(OpenLibrary(path)) {
    if (m_module == nullptr) {
        throw std::runtime_error("cannot load " + path + ": " + LastLoadError());
    }
    // A constructor that throws runs no destructor, so the module is closed here before the
    // exception goes on.
    try {
        m_initialize = AsProc<ScriptInitializeProc>(Resolve(kScriptInitializeExport));
        m_getVersion = AsProc<ScriptGetVersionProc>(Resolve(kScriptGetVersionExport));
        m_terminate = AsProc<ScriptTerminateProc>(Resolve(kScriptTerminateExport));
        m_freeMem = AsProc<ScriptFreeMemProc>(Resolve(kScriptFreeMemExport));
    } catch (...) {
        CloseLibrary(m_module);
        throw;
    }
}

ExternalObjectLoader::~ExternalObjectLoader() {
    // Pointers handed out by Initialize, GetVersion, Terminate, FreeMem and Function point into
    // the module and must not be called after this.
    CloseLibrary(m_module);
}

ScriptFunctionProc ExternalObjectLoader::Function(const char* name) const {
    return AsProc<ScriptFunctionProc>(Resolve(name));
}

std::vector<std::string> ExternalObjectLoader::ExportedNames() const {
    return ExportNamesOf(m_module, m_path);
}

void* ExternalObjectLoader::Resolve(const char* name) const {
    void* address = FindExport(m_module, name);
    if (address == nullptr) {
        throw std::runtime_error(m_path + " does not export " + name);
    }
    return address;
}
