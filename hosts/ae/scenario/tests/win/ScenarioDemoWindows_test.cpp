// The demo under wine as a user runs it: daubrix-host.exe plays examples/demo with Daubrix.dll, its strokes
// on the host's driven desktop and timeline and its pen through the stand-in WinTab driver (a copy of the
// program sits beside the driver, as a tablet's driver would be found). The Windows cursor reads whole
// pixels, so the strokes lying between pixels (frames 1, 8, 9) are held to the native frames of the demo
// on whole pixels, the others to the native demo's own; all within 1/255, as other compilers and
// libraries may round otherwise.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTolerance = 1;  // of 255, per channel
const std::vector<int> kPaintedFrames = {1, 4, 8, 9};
struct StoredFrame {
    int frame;
    const char* prefix;  // of the stored frame's name
};
const std::vector<StoredFrame> kStoredFrames = {
    {1, "demo_whole_pixel_"}, {4, "demo_"}, {8, "demo_whole_pixel_"}, {9, "demo_whole_pixel_"}};
const fs::path kDemo = fs::path(DAUBRIX_SOURCE_DIR) / "examples" / "demo" / "scenario.json";
const fs::path kRefFolder =
    fs::path(DAUBRIX_SOURCE_DIR) / "hosts" / "ae" / "scenario" / "tests" / "data" / "ref";

std::wstring Quoted(const fs::path& path) {
    return L"\"" + fs::absolute(path).make_preferred().wstring() + L"\"";
}

// Runs the command line with its output (both streams) into `log`; the exit code, or -1 when it could
// not start.
int RunLogged(std::wstring commandLine, const fs::path& log) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileW(log.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    DWORD code = DWORD(-1);
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    return int(code);
}

std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScenarioDemoWindows, PlaysTheDemoToTheNativeFramesWithThePen) {
    aehost::testing::Scratch folder;
    const fs::path program = fs::path(folder.Path()) / "daubrix-host.exe";
    fs::copy_file(fs::path(DAUBRIX_BIN_DIR) / "daubrix-host.exe", program);
    fs::copy_file(fs::path(DAUBRIX_TEST_DIR) / "Wintab32.dll", fs::path(folder.Path()) / "Wintab32.dll");
    const fs::path out = fs::path(folder.Path()) / "out";
    const fs::path log = fs::path(folder.Path()) / "run.log";
    const int code =
        RunLogged(Quoted(program) + L" --plugin " + Quoted(fs::path(DAUBRIX_PLUGIN_DIR) / "Daubrix.dll") +
                      L" run " + Quoted(kDemo) + L" --out " + Quoted(out),
                  log);
    const std::string output = Text(log);
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(output.find(aehost::kMouseStrokesNote), std::string::npos) << output;
    for (const int frame : kPaintedFrames)
        EXPECT_NE(output.find("paint keyframe at frame " + std::to_string(frame) + ","), std::string::npos)
            << "no stroke painted at frame " << frame << ":\n"
            << output;
    for (const StoredFrame& stored : kStoredFrames) {
        const std::string name = aehost::FrameFileName(stored.frame, 8);
        EXPECT_EQ(aehost::testing::DifferenceBeyond(
                      aehost::testing::ReadBack((out / name).string()),
                      aehost::testing::ReadBack((kRefFolder / (stored.prefix + name)).string()), kTolerance),
                  "")
            << stored.prefix << name;
    }
}

}  // namespace
