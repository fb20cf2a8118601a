#include "aehost/LoadedModule.h"

#include <windows.h>

#include <stdexcept>

#include "platform/OX_WideText.h"

namespace aehost {

namespace {

// The loader's own words for the error, as the system gives them.
std::string LoaderMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : WideToNarrow(message);
}

// The module's own folder is searched for what it imports, as the host loads plug-ins from their folder.
void* LoadWide(const std::string& path) {
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty()) throw ModuleNotLoaded("cannot load " + path + ": not a valid UTF-8 path");
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        throw ModuleNotLoaded("cannot load " + path + ": " + LoaderMessage(GetLastError()));
    return reinterpret_cast<void*>(module);
}

}  // namespace

LoadedModule::LoadedModule(const std::string& path) : m_path(path), m_library(LoadWide(path)) {}

LoadedModule::~LoadedModule() {
    FreeLibrary(static_cast<HMODULE>(m_library));
}

void* LoadedModule::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_library), name));
}

}  // namespace aehost
