/*
 * Routes one host command. The command is logged, the session step runs for every command, and
 * then a matching route's handler runs, after a free-memory probe when the route asks for one. The
 * session step's result stays in the call, and it is the answer when no route matches. Exceptions
 * become host error codes at both stages, so none leaves the noexcept entry point.
 */
#include "shell/Tavrin_dispatch.h"

#include <cstdint>

#include "foundation/OX_ErrorTranslation.h"
#include "foundation/TLog.h"
#include "shell/Tavrin_ram_check.h"

namespace {

constexpr const char* kCommandLogPrefix = "cmd: ";
constexpr const char* kCallbackLogPrefix = "cb: ";

// A missing in_data logs as 0; otherwise the sequence data handle is logged as a number.
long long SequenceDataValue(const PF_InData* in_data) {
    return in_data == nullptr
               ? 0
               : static_cast<long long>(reinterpret_cast<std::intptr_t>(in_data->sequence_data));
}

void WriteCallbackLine(const CommandCall& call) {
    const auto* extra = static_cast<const PF_ArbParamsExtra*>(call.extra);
    if (extra == nullptr) return;
    TLog().Start() << kCallbackLogPrefix << extra->which_function << "/"
                   << static_cast<long long>(
                          reinterpret_cast<std::intptr_t>(extra->u.new_func_params.refconPV))
                   << " " << SequenceDataValue(call.in_data);
}

// The first route with the command wins, so a later duplicate never runs.
const CommandRoute* FindRoute(const ShellRoutes& routes, PF_Cmd cmd) {
    for (const CommandRoute& route : routes.routes) {
        if (route.cmd == cmd) return &route;
    }
    return nullptr;
}

PF_Err RunRoute(const CommandRoute& route, CommandCall& call) {
    try {
        // A zero probe size skips the check; a failed check throws, and the catch turns that into
        // the returned error.
        if (route.probeBytes != 0) {
            AeRamCheckThrower(route.probeBytes, call.in_data != nullptr ? call.in_data->pica_basicP : nullptr,
                              0);
        }
        return route.handler(call);
    } catch (...) {
        return ErrorFromCurrentException();
    }
}

}  // namespace

void LogCommand(const CommandCall& call) noexcept {
    if (!debugLog) return;
    try {
        if (call.cmd == PF_Cmd_ARBITRARY_CALLBACK) {
            WriteCallbackLine(call);
        } else if (call.cmd != PF_Cmd_EVENT) {
            TLog().Start() << kCommandLogPrefix << call.cmd << " " << SequenceDataValue(call.in_data);
        }
    } catch (...) {
        // The log must never take a host call down with it.
    }
}

PF_Err DispatchCommand(const ShellRoutes& routes, CommandCall& call) noexcept {
    LogCommand(call);
    try {
        // A throwing session step returns a setup error, and no route runs.
        call.sessionResult = routes.sessionStep(call);
    } catch (...) {
        return SetupErrorFromCurrentException();
    }
    const CommandRoute* route = FindRoute(routes, call.cmd);
    return route == nullptr ? call.sessionResult : RunRoute(*route, call);
}
