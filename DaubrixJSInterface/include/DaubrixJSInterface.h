// The script system-call library: an external object that lets panel scripts run a shell command and
// read its status. Stateless; every call runs on the script engine's thread and returns when the
// command has finished. The command text is run as given: whoever builds it must quote what it passes.
#pragma once

#include <extendscript/ScriptExternalObject.h>

#ifdef _WIN32
#define DAUBRIX_JSI_EXPORT __declspec(dllexport)
#else
#define DAUBRIX_JSI_EXPORT __attribute__((visibility("default")))
#endif

/// Export names of the two library functions, as the signatures announce them.
inline constexpr char kExecuteSystemCallExport[] = "executeSystemCall";
inline constexpr char kExecuteSystemCallUtf8Export[] = "executeSystemCallUTF8";

extern "C" {

/// Returns the constant text "executeSystemCall_s, executeSystemCallUTF8_s" (two functions, each taking
/// one string). The engine must not free it. The arguments are ignored.
DAUBRIX_JSI_EXPORT const char* ESInitialize(const ScriptTaggedValue* arguments, ScriptLong argumentCount);

/// Returns 1.
DAUBRIX_JSI_EXPORT ScriptLong ESGetVersion(void);

/// Does nothing: the library holds no state.
DAUBRIX_JSI_EXPORT void ESTerminate(void);

/// Frees `memory` with the library's allocator; null is allowed. The library hands out no memory today.
DAUBRIX_JSI_EXPORT void ESFreeMem(void* memory);

/// Runs the one string argument as a shell command. Returns kScriptBadArgumentList, running nothing and
/// leaving `result` as it was, unless there is exactly one string argument. Otherwise sets `result` to
/// an integer: -1 when no command processor is available, else what the C runtime's system call returned
/// (the raw wait status on POSIX, the interpreter's return code on Windows), and returns kScriptNoError.
/// On Windows the UTF-8 text is converted to UTF-16 and run through the wide system call.
DAUBRIX_JSI_EXPORT ScriptLong executeSystemCall(ScriptTaggedValue* arguments, ScriptLong argumentCount,
                                                ScriptTaggedValue* result);

/// As executeSystemCall, but the bytes are passed unchanged to the narrow system call; on Windows the
/// command processor reads them in the process's current code page.
DAUBRIX_JSI_EXPORT ScriptLong executeSystemCallUTF8(ScriptTaggedValue* arguments, ScriptLong argumentCount,
                                                    ScriptTaggedValue* result);
}
