// Environment variables: a variable set to the empty text is set (the headless host switches the update
// check off that way), an unset one is not, and values come back whole.
#include "foundation/OX_Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr char kName[] = "DAUBRIX_ENVIRONMENT_TEST";

// As a host sets it: on Windows the C runtime drops an empty value, the process block keeps it.
void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(kName, value);
    SetEnvironmentVariableA(kName, value);
#else
    setenv(kName, value, 1);
#endif
}

void Unset() {
#ifdef _WIN32
    _putenv_s(kName, "");
    SetEnvironmentVariableA(kName, nullptr);
#else
    unsetenv(kName);
#endif
}

TEST(OX_Environment, EmptyIsSetAndUnsetIsNot) {
    Unset();
    EXPECT_EQ(OX_GetEnvironment(kName), std::nullopt);
    Set("");
    EXPECT_EQ(OX_GetEnvironment(kName), std::optional<std::string>(""));
    Set("http://127.0.0.1:8080/x y");
    EXPECT_EQ(OX_GetEnvironment(kName), std::optional<std::string>("http://127.0.0.1:8080/x y"));
    Unset();
    EXPECT_EQ(OX_GetEnvironment(kName), std::nullopt);
}

}  // namespace
