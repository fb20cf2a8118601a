#include "foundation/OX_Environment.h"

#include <windows.h>

#include "platform/OX_WideText.h"

std::optional<std::string> OX_GetEnvironment(const char* name) {
    const std::wstring wideName = Utf8ToWide(name);
    SetLastError(ERROR_SUCCESS);
    const DWORD units = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (units == 0) return std::nullopt;
    std::wstring value(units, L'\0');
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), units);
    // An empty value writes nothing and leaves no error behind; a missing one sets the error.
    if (written == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (written >= units) return std::nullopt;
    value.resize(written);
    return WideToNarrow(value);
}
