// Command dispatch of the effect: the log line, the session step, then the selector's own handler,
// with every exception turned into a host error code. Host-free: handlers and the session step are
// supplied as a table, so tests can drive the dispatch with their own.
#pragma once

#include <span>

#include "ae/AE_Effect.h"

/// One host call as EntryPointFunc receives it, plus the session step's result.
struct CommandCall {
    PF_Cmd cmd;
    PF_InData* in_data;
    PF_OutData* out_data;
    PF_ParamDef** params;
    PF_LayerDef* output;
    void* extra;
    PF_Err sessionResult;
};

using CommandHandler = PF_Err (*)(CommandCall& call);
using SessionStep = PF_Err (*)(CommandCall& call);

/// A handled selector: its handler and the free host memory it needs before any work (0: no probe).
struct CommandRoute {
    PF_Cmd cmd;
    CommandHandler handler;
    A_u_long probeBytes;
};

struct ShellRoutes {
    SessionStep sessionStep;
    std::span<const CommandRoute> routes;
};

/// Free memory an event needs (10 MB) and a smart render needs (100 MB).
constexpr A_u_long kEventProbeBytes = 10485760;
constexpr A_u_long kSmartRenderProbeBytes = 104857600;

/// The effect's own table: SessionDataSetup and the handlers of the handled selectors.
const ShellRoutes& DefaultShellRoutes();

/// Runs one host call through the routes. Never throws: a selector handler's exception becomes its host
/// code (int → its value, OX_EXCEPTION and bad_alloc → 4, others → 512); the session step's becomes 4
/// or 512. Selectors without a route return the session step's result.
PF_Err DispatchCommand(const ShellRoutes& routes, CommandCall& call) noexcept;

/// With the debug log on, writes the line of the call ("cmd: " per selector but events, "cb: " for
/// arbitrary-data callbacks). Never throws: a failed log line is dropped.
void LogCommand(const CommandCall& call) noexcept;
