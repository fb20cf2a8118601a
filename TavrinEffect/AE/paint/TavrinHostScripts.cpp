/*
 * Builds and runs host scripts through the host's utility suite: ExecuteScript copies the result
 * into a fixed char buffer, ExecuteScriptText into a std::string, and GetFolderFromUser wraps a
 * prompt in a folder-selection script and runs it through ExecuteScript. In both runners the host
 * hands back its result as a memory handle that ScopedMemHandle frees on every return path. The
 * handle is locked only while its text is copied.
 */
#include "TavrinHostScripts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_GeneralPlugHooks.h"

namespace {

constexpr char kProductName[] = "Daubrix";

// "\n" in these prompts is a backslash and an n: the script engine reads it as a line break.
constexpr char kUniversalBrushPrompt[] =
    "Please choose the folder where your universal (global) brushes in PNG format are stored.";
// Static storage, so the c_str pointer that FolderDialogPrompt returns stays valid for the
// program's life.
const std::string kDataFolderPrompt =
    std::string(
        "Please choose a folder to store your drawings, brushes and glued paint data. This will become "
        "the permanent path \\nfor drawings and glued paint for this instance. These files will be "
        "stored as references in your .aep file and\\nautomatically be collected with your project, so "
        "please do not delete the \"") +
    kProductName + "\" folder from this project or the selected folder on your system.";

// The prompt goes between head and tail inside a single-quoted script string; on cancel the script
// returns '', which arrives as an empty result.
constexpr char kFolderScriptHead[] = "function run() { var myFolder = Folder.selectDialog ('";
constexpr char kFolderScriptTail[] =
    "');if (myFolder != null) { return myFolder.fsName; } else return ''; } run();";

// Frees a memory handle of the host when the scope ends.
class ScopedMemHandle {
  public:
    explicit ScopedMemHandle(AEGP_SuiteHandler& suites) : m_suites(suites) {}
    ~ScopedMemHandle() {
        if (handle != nullptr) m_suites.Get<AEGP_MemorySuite1>().AEGP_FreeMemHandle(handle);
    }
    ScopedMemHandle(const ScopedMemHandle&) = delete;
    ScopedMemHandle& operator=(const ScopedMemHandle&) = delete;

    AEGP_MemHandle handle = nullptr;

  private:
    AEGP_SuiteHandler& m_suites;
};

// Truncates to capacity - 1 bytes and always terminates: capacity 4 and "abcdef" give "abc". A
// null target or a capacity of zero or less writes nothing.
void CopyText(const char* text, char* target, int capacity) {
    if (target == nullptr || capacity <= 0) return;
    const size_t length = std::min(std::strlen(text), size_t(capacity - 1));
    std::memcpy(target, text, length);
    target[length] = '\0';
}

}  // namespace

// Escapes text for use inside a quoted script string of either quote style; any other control byte
// below 0x20 becomes \x and two hex digits, so a tab (0x09) becomes \x09.
std::string ScriptStringBody(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string body;
    body.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                body += "\\\\";
                break;
            case '"':
                body += "\\\"";
                break;
            case '\'':
                body += "\\'";
                break;
            case '\n':
                body += "\\n";
                break;
            case '\r':
                body += "\\r";
                break;
            default:
                // Tested as unsigned so that bytes 0x80 and up, negative where char is signed,
                // pass through unchanged.
                if (static_cast<unsigned char>(c) < 0x20) {
                    body += "\\x";
                    body += kHex[(c >> 4) & 0xF];
                    body += kHex[c & 0xF];
                } else {
                    body += c;
                }
        }
    }
    return body;
}

const char* FolderDialogPrompt(int dialogType) {
    if (dialogType == 1) return kUniversalBrushPrompt;
    // dialogType 1 asks for the brush folder, 0 for the data folder; any other value gives an
    // empty prompt.
    if (dialogType == 0) return kDataFolderPrompt.c_str();
    return "";
}

PF_Err ExecuteScript(SPBasicSuite* basic, const char* script, char* result, int resultCapacity) {
    // A script of kExecuteScriptBufferSize characters or more is refused before the host runs it.
    if (script == nullptr || std::strlen(script) >= size_t(kExecuteScriptBufferSize))
        return PF_Err_BAD_CALLBACK_PARAM;
    AEGP_SuiteHandler suites(basic);
    ScopedMemHandle resultHandle(suites);
    const PF_Err err =
        suites.Get<AEGP_UtilitySuite6>().AEGP_ExecuteScript(0, script, false, &resultHandle.handle, nullptr);
    if (err != PF_Err_NONE || resultHandle.handle == nullptr || result == nullptr) return err;
    const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
    void* text = nullptr;
    // A lock failure still returns PF_Err_NONE, since err passed the check above, and leaves
    // result untouched.
    if (memory.AEGP_LockMemHandle(resultHandle.handle, &text) != PF_Err_NONE || text == nullptr) return err;
    CopyText(static_cast<const char*>(text), result, resultCapacity);
    memory.AEGP_UnlockMemHandle(resultHandle.handle);
    return err;
}

PF_Err ExecuteScriptText(const SPBasicSuite* basic, const char* script, std::string& result) {
    result.clear();
    AEGP_SuiteHandler suites(basic);
    ScopedMemHandle resultHandle(suites);
    const PF_Err err =
        suites.Get<AEGP_UtilitySuite6>().AEGP_ExecuteScript(0, script, false, &resultHandle.handle, nullptr);
    if (err != PF_Err_NONE || resultHandle.handle == nullptr) return err;
    const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
    AEGP_MemSize size = 0;
    void* text = nullptr;
    // The size is read first so that the copy below never runs past the handle's end.
    if (memory.AEGP_GetMemHandleSize(resultHandle.handle, &size) != PF_Err_NONE) return err;
    if (memory.AEGP_LockMemHandle(resultHandle.handle, &text) != PF_Err_NONE || text == nullptr) return err;
    // The text ends at its terminator, or at the handle's end when the host left none.
    const char* bytes = static_cast<const char*>(text);
    result.assign(bytes, std::find(bytes, bytes + size, '\0'));
    memory.AEGP_UnlockMemHandle(resultHandle.handle);
    return err;
}

void GetFolderFromUser(SPBasicSuite* basic, char* target, int capacity, int dialogType) {
    const std::string script =
        kFolderScriptHead + std::string(FolderDialogPrompt(dialogType)) + kFolderScriptTail;
    char chosen[kExecuteScriptBufferSize] = {};
    if (ExecuteScript(basic, script.c_str(), chosen, kExecuteScriptBufferSize) != PF_Err_NONE) return;
    // An empty answer, as on cancel, leaves target as it was.
    if (chosen[0] != '\0') CopyText(chosen, target, capacity);
}
