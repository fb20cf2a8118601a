// The library as the script engine meets it: loaded from the plug-in folder, entry points resolved by
// name, called with tagged values. Codes are written out (20 wrong arguments, 4 string, 123 integer) so
// that a changed constant in our declarations shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "ExternalObjectLoader.h"
#include "ScratchFolder.h"

#ifdef _WIN32
#include <windows.h>

#include "WideText.h"
#endif

namespace {

constexpr char kLibraryPath[] = DAUBRIX_PLUGIN_DIR "/" DAUBRIX_JSI_LIBRARY;
constexpr char kExecuteSystemCall[] = "executeSystemCall";
constexpr char kExecuteSystemCallUtf8[] = "executeSystemCallUTF8";
constexpr char kSignatures[] = "executeSystemCall_s, executeSystemCallUTF8_s";
const std::vector<const char*> kFunctions = {kExecuteSystemCall, kExecuteSystemCallUtf8};

// What a normal exit with code n gives: cmd.exe's return code as it is; the raw wait status on POSIX.
ScriptLong ExitStatus(ScriptLong code) {
#ifdef _WIN32
    return code;
#else
    return code * 256;
#endif
}

// The same text writes the file in sh and in cmd.exe.
std::string WriteFileCommand(const ScratchFolder& folder, const std::string& name) {
    return "echo x > \"" + folder.PathOf(name) + "\"";
}

ScriptTaggedValue StringValue(const char* text) {
    ScriptTaggedValue value{};
    value.value.text = text;
    value.type = 4;
    return value;
}

ScriptTaggedValue IntegerValue(ScriptLong integer) {
    ScriptTaggedValue value{};
    value.value.integer = integer;
    value.type = 123;
    return value;
}

// A pattern that no call writes, padding included, so any byte the library touches shows.
ScriptTaggedValue UntouchedResult() {
    ScriptTaggedValue value;
    std::memset(&value, 0xA5, sizeof value);
    return value;
}

bool SameBytes(const ScriptTaggedValue& a, const ScriptTaggedValue& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string FunctionName(const testing::TestParamInfo<const char*>& info) {
    return info.param;
}

// Names a case of a table run through both functions: "<function>_<row name>".
template <class Row>
std::string FunctionAndCaseName(const testing::TestParamInfo<std::tuple<const char*, Row>>& info) {
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

class ScriptLibraryTest : public testing::Test {
  protected:
    ExternalObjectLoader m_library{kLibraryPath};
};

TEST_F(ScriptLibraryTest, InitializeAnnouncesBothFunctionsWithOneStringEach) {
    const char* signatures = m_library.Initialize()(nullptr, 0);
    ASSERT_NE(signatures, nullptr);
    EXPECT_STREQ(signatures, kSignatures);
    // Whatever the engine passes is ignored, and the text is the library's constant, not a copy to free.
    const ScriptTaggedValue ignored = IntegerValue(7);
    EXPECT_EQ(m_library.Initialize()(&ignored, 1), signatures);
}

TEST_F(ScriptLibraryTest, VersionIsOne) {
    EXPECT_EQ(m_library.GetVersion()(), 1);
}

TEST_F(ScriptLibraryTest, ExportsExactlyTheSixEntryPoints) {
    std::vector<std::string> names = m_library.ExportedNames();
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"ESFreeMem",   "ESGetVersion",      "ESInitialize",
                                               "ESTerminate", "executeSystemCall", "executeSystemCallUTF8"};
    EXPECT_EQ(names, expected);
}

class ScriptFunctionTest : public ScriptLibraryTest {
  protected:
    ScriptFunctionProc Function(const char* name) const { return m_library.Function(name); }

    ScratchFolder m_folder;
};

// The order an engine goes through: announce, call, release, end. Releasing null must be harmless, and
// memory of the C allocator goes back to it (under the address sanitizer a foreign free or a leak fails).
TEST_F(ScriptFunctionTest, EngineSessionFromInitializeToTerminate) {
    ASSERT_STREQ(m_library.Initialize()(nullptr, 0), kSignatures);
    ASSERT_EQ(m_library.GetVersion()(), 1);
    const std::string command = WriteFileCommand(m_folder, "session.txt");
    ScriptTaggedValue argument = StringValue(command.c_str());
    ScriptTaggedValue result = UntouchedResult();
    ASSERT_EQ(Function(kExecuteSystemCall)(&argument, 1, &result), 0);
    EXPECT_EQ(result.value.integer, ExitStatus(0));

    m_library.FreeMem()(nullptr);
    m_library.FreeMem()(std::malloc(32));
    m_library.Terminate()();

    EXPECT_EQ(m_folder.FileNames(), std::vector<std::string>{"session.txt"});
}

// ---- wrong argument lists: 20, no command run, result untouched

enum class ArgumentKind { Command, Integer, StringWithoutText };

struct WrongArguments {
    const char* name;
    ScriptLong count;
    bool listGiven;
    std::array<ArgumentKind, 2> kinds;
    bool resultGiven;
};

const WrongArguments kWrongArguments[] = {
    {"NoArgument", 0, false, {ArgumentKind::Command, ArgumentKind::Command}, true},
    {"CountZeroWithAList", 0, true, {ArgumentKind::Command, ArgumentKind::Command}, true},
    {"TwoStrings", 2, true, {ArgumentKind::Command, ArgumentKind::Command}, true},
    {"OneInteger", 1, true, {ArgumentKind::Integer, ArgumentKind::Command}, true},
    {"NegativeCount", -1, true, {ArgumentKind::Command, ArgumentKind::Command}, true},
    // Guards a crash: a string tag over a null text must not reach the command processor.
    {"StringWithoutText", 1, true, {ArgumentKind::StringWithoutText, ArgumentKind::Command}, true},
    // Guards a write through null: without a result slot nothing is run.
    {"NoResultSlot", 1, true, {ArgumentKind::Command, ArgumentKind::Command}, false},
};

ScriptTaggedValue ArgumentOf(ArgumentKind kind, const std::string& command) {
    switch (kind) {
        case ArgumentKind::Command:
            return StringValue(command.c_str());
        case ArgumentKind::Integer:
            return IntegerValue(3);
        case ArgumentKind::StringWithoutText:
            return StringValue(nullptr);
    }
    return {};
}

class WrongArgumentTest : public ScriptFunctionTest,
                          public testing::WithParamInterface<std::tuple<const char*, WrongArguments>> {};

TEST_P(WrongArgumentTest, Returns20RunsNothingAndLeavesTheResult) {
    const auto& [function, shape] = GetParam();
    const std::string command = WriteFileCommand(m_folder, "ran.txt");
    std::array<ScriptTaggedValue, 2> arguments = {ArgumentOf(shape.kinds[0], command),
                                                  ArgumentOf(shape.kinds[1], command)};
    ScriptTaggedValue result = UntouchedResult();

    const ScriptLong status = Function(function)(shape.listGiven ? arguments.data() : nullptr, shape.count,
                                                 shape.resultGiven ? &result : nullptr);

    EXPECT_EQ(status, 20);
    EXPECT_TRUE(SameBytes(result, UntouchedResult()));
    EXPECT_TRUE(m_folder.FileNames().empty()) << "the command ran";
}

INSTANTIATE_TEST_SUITE_P(Shapes, WrongArgumentTest,
                         testing::Combine(testing::ValuesIn(kFunctions), testing::ValuesIn(kWrongArguments)),
                         FunctionAndCaseName<WrongArguments>);

// ---- statuses: 0 returned, an integer result with the platform's meaning

struct StatusCase {
    const char* name;
    const char* command;
    ScriptLong expected;
};

const StatusCase kStatusCases[] = {
    {"Exit0", "exit 0", ExitStatus(0)},
    {"Exit3", "exit 3", ExitStatus(3)},
    {"EmptyCommand", "", ExitStatus(0)},
#ifndef _WIN32
    // The raw wait status also carries a signal: a shell killed by SIGKILL gives 9, not an exit code.
    {"KilledBySignal", "kill -KILL $$", 9},
#endif
};

class StatusTest : public ScriptFunctionTest,
                   public testing::WithParamInterface<std::tuple<const char*, StatusCase>> {};

TEST_P(StatusTest, ResultIsTheSystemCallStatus) {
    const auto& [function, row] = GetParam();
    ScriptTaggedValue argument = StringValue(row.command);
    ScriptTaggedValue result = UntouchedResult();

    ASSERT_EQ(Function(function)(&argument, 1, &result), 0);

    EXPECT_EQ(result.type, 123);
    EXPECT_EQ(result.value.integer, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, StatusTest,
                         testing::Combine(testing::ValuesIn(kFunctions), testing::ValuesIn(kStatusCases)),
                         FunctionAndCaseName<StatusCase>);

// ---- non-ASCII command text

// "Daubrix_ñü€_日本.txt" in UTF-8. None of its bytes is undefined in code page 1252, so the narrow path
// names the file too, though differently.
constexpr char kNonAsciiName[] = "Daubrix_\xC3\xB1\xC3\xBC\xE2\x82\xAC_\xE6\x97\xA5\xE6\x9C\xAC.txt";

// executeSystemCall hands Windows the text as UTF-16, so the name survives; executeSystemCallUTF8 hands
// it the bytes, which it reads in the current code page. POSIX passes the bytes either way.
std::string NameTheFileGets(const std::string& function, const std::string& name) {
#ifdef _WIN32
    if (function == kExecuteSystemCallUtf8) {
        return Utf8FromWide(WideFromBytes(name, GetACP()));
    }
#endif
    return name;
}

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class NonAsciiTest : public ScriptFunctionTest, public testing::WithParamInterface<const char*> {};

TEST_P(NonAsciiTest, CommandWritesTheFileUnderTheNameThePlatformReads) {
    if (!IsAscii(m_folder.Path())) {
        GTEST_SKIP() << "the temporary folder's own name is not ASCII: " << m_folder.Path();
    }
    const std::string command = WriteFileCommand(m_folder, kNonAsciiName);
    ScriptTaggedValue argument = StringValue(command.c_str());
    ScriptTaggedValue result = UntouchedResult();

    ASSERT_EQ(Function(GetParam())(&argument, 1, &result), 0);

    EXPECT_EQ(result.type, 123);
    EXPECT_EQ(result.value.integer, ExitStatus(0));
    const std::vector<std::string> expected = {NameTheFileGets(GetParam(), kNonAsciiName)};
    EXPECT_EQ(m_folder.FileNames(), expected);
}

INSTANTIATE_TEST_SUITE_P(Functions, NonAsciiTest, testing::ValuesIn(kFunctions), FunctionName);

}  // namespace
