// The Windows build of the effect, loaded as the host loads it: LoadLibrary and its one export.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ae/AE_Effect.h"

namespace {

A_long PlainSprintf(A_char* buffer, const A_char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vsprintf(buffer, format, args);
    va_end(args);
    return written;
}

class DllTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_library = LoadLibraryA(DAUBRIX_PLUGIN_DIR "/Daubrix.dll");
        ASSERT_NE(m_library, nullptr) << "error " << GetLastError();
        // The export is looked up untyped and cast back to the type it was defined with.
        m_entry = reinterpret_cast<PF_EntryPointFunc>(
            reinterpret_cast<void*>(GetProcAddress(m_library, kPF_EntryPointName)));
        ASSERT_NE(m_entry, nullptr);
        m_utils.ansi.sprintf = PlainSprintf;
        m_in.utils = &m_utils;
        m_in.appl_id = PF_ApplId_AFTER_EFFECTS;
    }
    void TearDown() override {
        if (m_library != nullptr) FreeLibrary(m_library);
    }
    HMODULE m_library = nullptr;
    PF_EntryPointFunc m_entry = nullptr;
    PF_UtilCallbacks m_utils{};
    PF_InData m_in{};
    PF_OutData m_out{};
};

TEST_F(DllTest, AnswersAboutAndGlobalSetup) {
    ASSERT_EQ(m_entry(PF_Cmd_ABOUT, &m_in, &m_out, nullptr, nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(std::string(m_out.return_msg).rfind("Daubrix, v2.1.2\rBuild: 20190102_175146\r", 0), 0u)
        << m_out.return_msg;
    // Without a host there is no handle suite for the global data: refused, after the declarations.
    EXPECT_EQ(m_entry(PF_Cmd_GLOBAL_SETUP, &m_in, &m_out, nullptr, nullptr, nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(m_out.my_version, 0x108402u);
    EXPECT_EQ(m_out.global_data, nullptr);
}

TEST_F(DllTest, EventWithoutAHostIsRefusedNotCrashed) {
    // No basic suite: the free-memory probe cannot run, so the event ends with out-of-memory.
    PF_EventExtra event{};
    EXPECT_EQ(m_entry(PF_Cmd_EVENT, &m_in, &m_out, nullptr, nullptr, &event), PF_Err_OUT_OF_MEMORY);
}

}  // namespace
