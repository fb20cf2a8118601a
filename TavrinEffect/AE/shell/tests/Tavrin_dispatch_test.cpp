/*
 * Checks the shell's command dispatch by running the effect's own route table with every handler
 * and the session step swapped for seams that return marker values. The tests cover which
 * selectors reach a handler, how thrown values become host error codes, the memory probe made
 * before events and smart renders, and the debug log lines. The seams share the global
 * `handlerCalls` counter and two throw hooks, and `DispatchTest::SetUp` resets all three before
 * each test. `DispatchLogTest` sends `TLog` to a temporary file for each process and reads back
 * each line without its prefix.
 */
#include "shell/Tavrin_dispatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "AeHostTest.h"
#include "foundation/OX_Exception.h"
#include "foundation/TLog.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_ram_check.h"

namespace {

// The entry point has C linkage: nothing may be thrown out of the dispatch or its log line.
static_assert(noexcept(DispatchCommand(std::declval<const ShellRoutes&>(), std::declval<CommandCall&>())));
static_assert(noexcept(LogCommand(std::declval<const CommandCall&>())));

// The two markers keep the outcomes apart: a handled selector 5 returns 2005, while a selector
// passed through returns 1005.
constexpr PF_Err kSessionMarker = 1000;  // the session step answers 1000 + selector
constexpr PF_Err kHandledMarker = 2000;  // a handler answers 2000 + selector

// Counts handler runs within one test; the throw hooks, when set, make the matching seam throw
// instead of returning.
int handlerCalls = 0;
std::function<void()> handlerThrows;
std::function<void()> sessionThrows;

// The hook runs before the return, so a throw leaves the dispatcher without any session result.
PF_Err SessionSeam(CommandCall& call) {
    if (sessionThrows) sessionThrows();
    return kSessionMarker + call.cmd;
}

// The count goes up before the hook runs, so a handler that throws is still counted.
PF_Err HandlerSeam(CommandCall& call) {
    ++handlerCalls;
    if (handlerThrows) handlerThrows();
    return kHandledMarker + call.cmd;
}

// The effect's own route table with every handler replaced by the seam; selectors and probes kept.
class SeamRoutes {
  public:
    // Each route is copied by value, so the default table keeps its real handlers; the
    // `ShellRoutes` is built only after the loop has filled `m_routes`.
    SeamRoutes() {
        for (CommandRoute route : DefaultShellRoutes().routes) {
            route.handler = HandlerSeam;
            m_routes.push_back(route);
        }
        m_shell = ShellRoutes{SessionSeam, m_routes};
    }
    const ShellRoutes& Get() const { return m_shell; }

  private:
    std::vector<CommandRoute> m_routes;
    ShellRoutes m_shell{};
};

class DispatchTest : public aehost::AeHostTest {
  protected:
    // Clearing the globals keeps one test's hooks and counts out of the next; the in data gets the
    // test host's basic suite and utils, so dispatch code that acquires host suites reaches them.
    void SetUp() override {
        handlerCalls = 0;
        handlerThrows = nullptr;
        sessionThrows = nullptr;
        m_in.pica_basicP = m_host.Basic();
        m_in.utils = m_host.Utils();
    }
    void TearDown() override {
        handlerThrows = nullptr;
        sessionThrows = nullptr;
        AeHostTest::TearDown();
    }
    // Builds a fresh call for every dispatch, with no error set, the given selector and extra, and
    // null extra by default.
    PF_Err Dispatch(PF_Cmd cmd, void* extra = nullptr) {
        CommandCall call{cmd, &m_in, &m_out, nullptr, &m_output, extra, PF_Err_NONE};
        return DispatchCommand(m_routes.Get(), call);
    }

    SeamRoutes m_routes;
    PF_InData m_in{};
    PF_OutData m_out{};
    PF_LayerDef m_output{};
    PF_EventExtra m_event{};
};

TEST_F(DispatchTest, HandledSelectorsAnswerThemselvesAndTheRestGiveTheSessionResult) {
    const std::set<PF_Cmd> handled = {PF_Cmd_ABOUT,
                                      PF_Cmd_GLOBAL_SETUP,
                                      PF_Cmd_GLOBAL_SETDOWN,
                                      PF_Cmd_PARAMS_SETUP,
                                      PF_Cmd_USER_CHANGED_PARAM,
                                      PF_Cmd_UPDATE_PARAMS_UI,
                                      PF_Cmd_EVENT,
                                      PF_Cmd_COMPLETELY_GENERAL,
                                      PF_Cmd_ARBITRARY_CALLBACK,
                                      PF_Cmd_SMART_PRE_RENDER,
                                      PF_Cmd_SMART_RENDER};
    // Walks selectors 0 through 30; each handled one must reach the handler exactly once, so the
    // count ends at the size of the set, 11.
    for (PF_Cmd cmd = 0; cmd <= 30; ++cmd) {
        // For example, `PF_Cmd_ABOUT` (0) expects 2000, and selector 30, which is not in the set,
        // expects 1030.
        const PF_Err expected = handled.count(cmd) != 0 ? kHandledMarker + cmd : kSessionMarker + cmd;
        EXPECT_EQ(Dispatch(cmd, &m_event), expected) << "selector " << cmd;
    }
    EXPECT_EQ(handlerCalls, static_cast<int>(handled.size()));
}

TEST_F(DispatchTest, OnlyEventsAndSmartRendersProbeForMemory) {
    for (const CommandRoute& route : DefaultShellRoutes().routes) {
        // The two probe sizes are 10 × 1024 × 1024 bytes for events and 100 × 1024 × 1024 bytes
        // for smart renders; every other route must probe 0 bytes.
        const A_u_long expected = route.cmd == PF_Cmd_EVENT          ? 10485760u
                                  : route.cmd == PF_Cmd_SMART_RENDER ? 104857600u
                                                                     : 0u;
        EXPECT_EQ(route.probeBytes, expected) << "selector " << route.cmd;
    }
}

TEST_F(DispatchTest, ExceptionsBecomeHostCodesAndSessionStepIntsBecome512) {
    struct Row {
        const char* what;
        std::function<void()> thrower;
        PF_Err fromHandler;
        PF_Err fromSession;
    };
    // An int thrown by a handler comes back as its own value, but thrown by the session step it
    // becomes 512; the out-of-memory exception and `bad_alloc` both give 4 from either place, and
    // any other type gives 512.
    const Row rows[] = {
        {"int 7", [] { throw 7; }, 7, 512},
        {"OX_EXCEPTION", [] { throw OX_EXCEPTION_OUT_OF_MEMORY; }, 4, 4},
        {"bad_alloc", [] { throw std::bad_alloc(); }, 4, 4},
        {"runtime_error", [] { throw std::runtime_error("x"); }, 512, 512},
        {"a double", [] { throw 2.5; }, 512, 512},
    };
    for (const Row& row : rows) {
        handlerThrows = row.thrower;
        EXPECT_EQ(Dispatch(PF_Cmd_PARAMS_SETUP), row.fromHandler) << row.what;
        handlerThrows = nullptr;
        sessionThrows = row.thrower;
        // When the session step throws, the dispatcher must not go on to the handler, so the count
        // has to stay the same.
        const int callsBefore = handlerCalls;
        EXPECT_EQ(Dispatch(PF_Cmd_PARAMS_SETUP), row.fromSession) << row.what;
        EXPECT_EQ(handlerCalls, callsBefore) << "no handling after a failed session step: " << row.what;
        sessionThrows = nullptr;
    }
}

TEST_F(DispatchTest, RefusedProbeEndsEventsAndRendersWithOutOfMemoryBeforeAnyWork) {
    struct Row {
        const char* what;
        std::size_t refusedFrom;  // sizes at or above are refused; 0: none
        PF_Cmd cmd;
        PF_Err expected;
    };
    // These are boundary rows: a threshold equal to the probe size refuses it, and a threshold one
    // byte above lets the probe pass so the handler runs.
    const Row rows[] = {
        {"event, 10 MB refused", 10485760, PF_Cmd_EVENT, 4},
        {"event, just above 10 MB refused", 10485761, PF_Cmd_EVENT, kHandledMarker + PF_Cmd_EVENT},
        {"render, 100 MB refused", 104857600, PF_Cmd_SMART_RENDER, 4},
        {"render, just above 100 MB refused", 104857601, PF_Cmd_SMART_RENDER,
         kHandledMarker + PF_Cmd_SMART_RENDER},
        {"pre-render never probes", 1, PF_Cmd_SMART_PRE_RENDER, kHandledMarker + PF_Cmd_SMART_PRE_RENDER},
    };
    for (const Row& row : rows) {
        m_host.Memory().FailSizesAtOrAbove(row.refusedFrom);
        const int callsBefore = handlerCalls;
        EXPECT_EQ(Dispatch(row.cmd, &m_event), row.expected) << row.what;
        // A refused probe (result 4) must stop before the handler; any other result means exactly
        // one handler run.
        EXPECT_EQ(handlerCalls - callsBefore, row.expected == 4 ? 0 : 1) << row.what;
    }
    m_host.Memory().ClearFailures();
    // The last allocation flags show that the probe asked the host for its memory with the quiet
    // flag.
    EXPECT_EQ(m_host.Memory().LastMemFlags() & AEGP_MemFlag_QUIET, AEGP_MemFlag_QUIET);
    EXPECT_TRUE(m_host.Alerts().empty()) << "the quiet flag keeps the host from reporting the refusal";
    EXPECT_EQ(m_host.Memory().OutstandingBlocks(), 0) << "the probe keeps nothing";
}

// Without the memory suite the probe cannot run, and the event is answered as out of memory
// without reaching a handler.
TEST_F(DispatchTest, ProbeWithoutAMemorySuiteIsOutOfMemory) {
    m_host.Suites().Withdraw<AEGP_MemorySuite1>();
    EXPECT_EQ(Dispatch(PF_Cmd_EVENT, &m_event), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(handlerCalls, 0);
}

// A zero-byte probe returns before touching the host, even with a null basic suite: it makes no
// allocation attempt and acquires no memory suite.
TEST_F(DispatchTest, ProbeOfZeroBytesCallsNoHost) {
    const long attempts = m_host.Memory().AllocationAttempts();
    AeRamCheckThrower(0, m_host.Basic(), 0);
    AeRamCheckThrower(0, static_cast<SPBasicSuite*>(nullptr), 0);
    EXPECT_EQ(m_host.Memory().AllocationAttempts(), attempts);
    EXPECT_EQ(m_host.Suites().CountsOf<AEGP_MemorySuite1>().acquired, 0);
}

class DispatchLogTest : public DispatchTest {
  protected:
    void SetUp() override {
        DispatchTest::SetUp();
        // The process id in the file name keeps test processes that run side by side from sharing
        // one log file.
        m_path =
            (std::filesystem::temp_directory_path() / ("daubrix_dispatch_log_" + std::to_string(getpid())))
                .string();
        TLog::SetFile(m_path);
        // A recognisable sequence-data value, which each log line is expected to show.
        m_in.sequence_data = reinterpret_cast<PF_Handle>(std::intptr_t{123456});
    }
    void TearDown() override {
        // Turns the log off, then closes its stream and unsets the file before deleting it.
        debugLog = false;
        std::fclose(TLog::Stream());
        TLog::SetFile("");
        std::filesystem::remove(m_path);
        DispatchTest::TearDown();
    }
    std::vector<std::string> Lines() const {
        std::ifstream in(m_path);
        std::vector<std::string> lines;
        // Drops everything up to and including the first ": ", keeping only the text the dispatch
        // wrote.
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(": ") + 2));
        return lines;
    }
    std::string m_path;
};

// Only three lines are expected: the about selector with its sequence data, one callback line
// giving `which_function` and refcon instead of a command line, and selector 30 with sequence data
// 0. The event and the arbitrary callback with null extra write nothing.
TEST_F(DispatchLogTest, OneLinePerSelectorButEventsAndCallbackLinesForArbitraryData) {
    debugLog = true;
    PF_ArbParamsExtra arb{};
    arb.which_function = PF_Arbitrary_FLATTEN_FUNC;
    arb.u.flatten_func_params.refconPV = reinterpret_cast<void*>(std::intptr_t{4660});
    Dispatch(PF_Cmd_ABOUT);
    Dispatch(PF_Cmd_EVENT, &m_event);
    Dispatch(PF_Cmd_ARBITRARY_CALLBACK, &arb);
    Dispatch(PF_Cmd_ARBITRARY_CALLBACK, nullptr);  // nothing to read: no line, no crash
    m_in.sequence_data = nullptr;
    Dispatch(PF_Cmd_RESERVED_30);
    const std::vector<std::string> expected = {"cmd: 0 123456", "cb: 4/4660 123456", "cmd: 30 0"};
    EXPECT_EQ(Lines(), expected);
}

TEST_F(DispatchLogTest, NothingIsWrittenWithTheLogOff) {
    debugLog = false;
    // With the log off, dispatching every selector from 0 to 30 must leave the file empty.
    for (PF_Cmd cmd = 0; cmd <= 30; ++cmd) Dispatch(cmd, &m_event);
    EXPECT_TRUE(Lines().empty());
}

// The completely-general command reads its extra only for the kinds it knows and never writes through
// a null pointer or into a record of another kind.
TEST_F(DispatchTest, CompletelyGeneralNeverWritesThroughNullOrForeignExtras) {
    // Any write through an extra of the wrong kind would change this value.
    A_long sentinel = 0x5EED;
    // The two brush kinds come with null data; the other kinds carry the sentinel as their data.
    GeneralCallExtra cases[] = {
        {kGeneralCallBrushCount, nullptr},
        {kGeneralCallBrushList, nullptr},
        {99, &sentinel},
        {-1, &sentinel},
        {0, &sentinel},
    };
    // A call whose extra pointer is itself null must also return no error.
    CommandCall nullExtra{PF_Cmd_COMPLETELY_GENERAL, &m_in, &m_out, nullptr, &m_output, nullptr, PF_Err_NONE};
    EXPECT_EQ(HandleCompletelyGeneral(nullExtra), PF_Err_NONE);
    for (GeneralCallExtra& extra : cases) {
        CommandCall call{PF_Cmd_COMPLETELY_GENERAL, &m_in, &m_out, nullptr, &m_output, &extra, PF_Err_NONE};
        EXPECT_EQ(HandleCompletelyGeneral(call), PF_Err_NONE) << "kind " << extra.kind;
    }
    EXPECT_EQ(sentinel, 0x5EED);
}

// The call starts with error 77; activate and deactivate events must return that stored error
// unchanged.
TEST_F(DispatchTest, ActivationEventsGiveTheSessionResult) {
    for (PF_EventType type : {PF_Event_ACTIVATE, PF_Event_DEACTIVATE}) {
        PF_EventExtra event{};
        event.e_type = type;
        CommandCall call{PF_Cmd_EVENT, &m_in, &m_out, nullptr, &m_output, &event, 77};
        EXPECT_EQ(HandleEventCommand(call), 77) << "event type " << type;
    }
}

}  // namespace
