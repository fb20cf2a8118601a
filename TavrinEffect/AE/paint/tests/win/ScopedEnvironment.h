// Test helper: a process environment variable set (or removed) for one scope and put back afterwards,
// through the wide calls that the Windows bodies read it with.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tavrin::testing {

class ScopedEnvironment {
  public:
    /// Sets `name` to `value`, or removes it when `value` is null.
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : m_name(name), m_old(Read(name)) {
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(m_name, m_old ? m_old->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    static std::optional<std::wstring> Read(const wchar_t* name) {
        const DWORD units = GetEnvironmentVariableW(name, nullptr, 0);
        if (units == 0) return std::nullopt;
        std::wstring value(units, L'\0');
        value.resize(GetEnvironmentVariableW(name, value.data(), units));
        return value;
    }

    const wchar_t* m_name;
    std::optional<std::wstring> m_old;
};

}  // namespace tavrin::testing
