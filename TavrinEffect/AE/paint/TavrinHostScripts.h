// Host work that runs script text in the host's script engine: scripts with a text result and the
// folder dialog. Both must run on the host's main thread.
#pragma once

#include <string>
#include <string_view>

#include "ae/SPBasic.h"

/// The size of the work buffer that scripts are copied into, terminator included.
inline constexpr int kExecuteScriptBufferSize = 8192;

/// Runs `script` through the AEGP Utility Suite. When it succeeded and `result` is given, copies the
/// script's value as text into `result` (at most resultCapacity bytes with the terminator, cut when
/// longer). A failed run, or a script that does not fit the work buffer, leaves `result` as it was.
/// Returns the host error (0 when the script ran). Throws 516 when the host has no utility suite.
PF_Err ExecuteScript(SPBasicSuite* basic, const char* script, char* result, int resultCapacity);

/// Runs `script` and hands its whole value as text in `result` (emptied first). Returns the host error
/// (0 when the script ran). Throws 516 when the host has no utility or memory suite.
PF_Err ExecuteScriptText(const SPBasicSuite* basic, const char* script, std::string& result);

/// Shows the host's folder dialog (type 1: the universal brush folder, 0: the data folder) and copies
/// the chosen folder's platform path into `target` (capacity bytes with the terminator); a cancelled
/// dialog leaves `target` unchanged.
void GetFolderFromUser(SPBasicSuite* basic, char* target, int capacity, int dialogType);

/// The script that GetFolderFromUser runs for a dialog type.
const char* FolderDialogPrompt(int dialogType);

/// `text` as the body of a script string literal in double or single quotes: backslashes, both quotes
/// and line breaks are escaped and other control characters written as \xNN, so that a path or name put
/// into a script stays one string whatever it holds.
std::string ScriptStringBody(std::string_view text);
