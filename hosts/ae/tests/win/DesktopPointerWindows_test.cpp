// The pointer of the host's driven desktop on Windows: a driver tells a poller that stopped from one that
// hangs by whether a thread that read the cursor is still there, in this process or in another one on the
// desktop; its own reads do not count.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "aehost/DesktopSession.h"
#include "macos/Pointer.h"

namespace {

using macos::PointerPoller;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// A thread of this process that reads the cursor once and stays, reading nothing, until let go. Its
// handle is held until this goes, as an owner that has not yet joined an ended sampler holds it.
class SameProcessReader {
  public:
    SameProcessReader() : m_thread(CreateThread(nullptr, 0, &SameProcessReader::Run, this, 0, nullptr)) {}
    ~SameProcessReader() { End(); }

    /// Whether it has read the cursor: false when the thread could not start.
    bool AwaitRead() {
        if (!m_thread) return false;
        m_read.get_future().wait();
        return true;
    }
    void End() {
        if (m_released) return;
        m_released = true;
        m_release.set_value();
        WaitForSingleObject(m_thread.get(), INFINITE);
    }

  private:
    static DWORD WINAPI Run(void* self) {
        auto& reader = *static_cast<SameProcessReader*>(self);
        macos::SystemPointer().Location();
        reader.m_read.set_value();
        reader.m_release.get_future().wait();
        return 0;
    }
    std::promise<void> m_read, m_release;
    bool m_released = false;
    Handle m_thread;
};

// The reader program, started on this process's desktop with its output into a pipe; ended when this
// goes.
class OtherProcessReader {
  public:
    OtherProcessReader() {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
        m_output.reset(readEnd);
        const Handle childOutput(writeEnd);
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring commandLine =
            L"\"" + std::filesystem::absolute(CURSOR_READER_PROGRAM).make_preferred().wstring() + L"\"";
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &process))
            return;
        CloseHandle(process.hThread);
        m_process.reset(process.hProcess);
    }
    ~OtherProcessReader() { End(); }

    /// Whether it has read the cursor: false when it could not start or failed.
    bool AwaitRead() {
        char byte = 0;
        DWORD got = 0;
        return m_process && ReadFile(m_output.get(), &byte, 1, &got, nullptr) && got == 1;
    }
    void End() {
        if (!m_process) return;
        TerminateProcess(m_process.get(), 0);
        WaitForSingleObject(m_process.get(), INFINITE);
        m_process.reset();
    }

  private:
    Handle m_output;
    Handle m_process;
};

// A reader that has read the cursor is a poller that runs until it ends; its handle may still be held.
template <class Reader>
void ExpectRunningUntilItEnds(Reader& reader, const std::string& what) {
    ASSERT_TRUE(reader.AwaitRead()) << what << " did not read the cursor";
    EXPECT_EQ(macos::PointerPollerState(), PointerPoller::kRunning) << what;
    reader.End();
    EXPECT_EQ(macos::PointerPollerState(), PointerPoller::kNone) << what << ", ended";
}

TEST(DesktopPointerWindows, APollerIsThereUntilItsThreadEnds) {
    aehost::DesktopSession session;
    EXPECT_EQ(macos::PointerPollerState(), PointerPoller::kNone) << "nobody has read it";
    macos::SystemPointer().Location();
    EXPECT_EQ(macos::PointerPollerState(), PointerPoller::kNone) << "only the caller has";
    {
        SameProcessReader poller;
        ExpectRunningUntilItEnds(poller, "a thread of this process");
    }
    EXPECT_EQ(macos::PointerPollerState(), PointerPoller::kNone) << "its handle closed";
    OtherProcessReader other;
    ExpectRunningUntilItEnds(other, "a thread of another process");
}

// The effect starts a new sampler at each activation: the places of readers that have ended are taken
// again, so a long play still tells a live sampler from none.
TEST(DesktopPointerWindows, EachNewPollerIsSeenAfterManyHaveEnded) {
    aehost::DesktopSession session;
    for (int poller = 0; poller < 20; ++poller) {
        SameProcessReader reader;
        ExpectRunningUntilItEnds(reader, "poller " + std::to_string(poller));
    }
}

// Without a driven desktop the real cursor is read, and nothing notes its readers.
TEST(DesktopPointerWindows, WithoutADrivenDesktopThePollersAreUnknown) {
    EXPECT_EQ(macos::PointerPollerState(), PointerPoller::kUnknown);
}

}  // namespace
