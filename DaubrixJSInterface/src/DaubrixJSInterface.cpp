// The six exports of the external object. Only the argument check and the result live here; running
// the command is SystemCommand's.
#include "DaubrixJSInterface.h"

#include <cstdlib>

#include "SystemCommand.h"

namespace {

// The engine reads this to learn the library's functions; "_s" means one string argument.
constexpr char kSignatures[] = "executeSystemCall_s, executeSystemCallUTF8_s";
constexpr ScriptLong kInterfaceVersion = 1;

// The command text when the engine passed exactly one string, else null. A null list, result or text
// counts as a wrong argument list too: nothing is run and nothing is written through them.
const char* CommandText(const ScriptTaggedValue* arguments, ScriptLong argumentCount,
                        const ScriptTaggedValue* result) {
    if (arguments == nullptr || result == nullptr || argumentCount != 1 ||
        arguments[0].type != kScriptTypeString) {
        return nullptr;
    }
    return arguments[0].value.text;
}

ScriptLong ExecuteSystemCall(ScriptTaggedValue* arguments, ScriptLong argumentCount,
                             ScriptTaggedValue* result, CommandEncoding encoding) {
    const char* text = CommandText(arguments, argumentCount, result);
    if (text == nullptr) {
        return kScriptBadArgumentList;
    }
    result->type = kScriptTypeInteger;
    // int to ScriptLong: sign-extended where the engine's long is 64 bits.
    result->value.integer = RunSystemCommand(text, encoding);
    return kScriptNoError;
}

}  // namespace

extern "C" {

const char* ESInitialize(const ScriptTaggedValue* /*arguments*/, ScriptLong /*argumentCount*/) {
    return kSignatures;
}

ScriptLong ESGetVersion(void) {
    return kInterfaceVersion;
}

void ESTerminate(void) {}

void ESFreeMem(void* memory) {
    std::free(memory);
}

ScriptLong executeSystemCall(ScriptTaggedValue* arguments, ScriptLong argumentCount,
                             ScriptTaggedValue* result) {
    return ExecuteSystemCall(arguments, argumentCount, result, CommandEncoding::Wide);
}

ScriptLong executeSystemCallUTF8(ScriptTaggedValue* arguments, ScriptLong argumentCount,
                                 ScriptTaggedValue* result) {
    return ExecuteSystemCall(arguments, argumentCount, result, CommandEncoding::Bytes);
}
}
