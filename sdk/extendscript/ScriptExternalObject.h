// The script engine's external-object interface: the tagged value that carries arguments and results,
// the status codes, and the six entry points the engine resolves by name in a library it loads.
//
// The engine's "long" is the width of the type field, of the argument count and of the integers it
// reads back: 32 bits on Windows, 64 bits on macOS (and on the POSIX build that stands in for it).
// Plain C so that an engine written in C and a library written in C++ agree on one declaration.
#ifndef DAUBRIX_SDK_EXTENDSCRIPT_SCRIPT_EXTERNAL_OBJECT_H
#define DAUBRIX_SDK_EXTENDSCRIPT_SCRIPT_EXTERNAL_OBJECT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
typedef int32_t ScriptLong;
#else
typedef int64_t ScriptLong;
#endif

/// Type codes of `ScriptTaggedValue::type`.
enum {
    kScriptTypeString = 4,    ///< value.text: NUL-terminated UTF-8, owned by whoever made the value
    kScriptTypeInteger = 123  ///< value.integer
};

/// Status codes that the library functions return to the engine.
enum {
    kScriptNoError = 0,
    kScriptBadArgumentList = 20  ///< wrong count or type of arguments; the result is left as it was
};

/// 8 bytes either way. An integer is a `ScriptLong`, so on Windows it fills only the low four bytes.
typedef union ScriptValue {
    const char* text;
    ScriptLong integer;
} ScriptValue;

/// One argument or result as the engine passes it.
typedef struct ScriptTaggedValue {
    ScriptValue value;
    ScriptLong type;
} ScriptTaggedValue;

#ifdef __cplusplus
#define DAUBRIX_SCRIPT_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define DAUBRIX_SCRIPT_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif
DAUBRIX_SCRIPT_STATIC_ASSERT(sizeof(ScriptValue) == 8, "the value is 8 bytes on every platform");
DAUBRIX_SCRIPT_STATIC_ASSERT(offsetof(ScriptTaggedValue, type) == 8, "the type follows the 8-byte value");
DAUBRIX_SCRIPT_STATIC_ASSERT(sizeof(ScriptTaggedValue) == 16, "values are laid out as an array of 16 bytes");
#ifdef _WIN32
DAUBRIX_SCRIPT_STATIC_ASSERT(sizeof(ScriptLong) == 4, "the engine's long is 32 bits on Windows");
#else
DAUBRIX_SCRIPT_STATIC_ASSERT(sizeof(ScriptLong) == 8, "the engine's long is 64 bits on macOS");
#endif
#undef DAUBRIX_SCRIPT_STATIC_ASSERT

/// Called once after loading. Returns the library's function signatures as constant text that the engine
/// must not free; the arguments the engine passes are ignored.
typedef const char* (*ScriptInitializeProc)(const ScriptTaggedValue* arguments, ScriptLong argumentCount);
/// The library's interface version.
typedef ScriptLong (*ScriptGetVersionProc)(void);
/// Called before unloading.
typedef void (*ScriptTerminateProc)(void);
/// Releases memory the library handed out, with the library's allocator; null is allowed.
typedef void (*ScriptFreeMemProc)(void* memory);
/// A library function as the engine calls it: returns a status code and fills `result` on success.
typedef ScriptLong (*ScriptFunctionProc)(ScriptTaggedValue* arguments, ScriptLong argumentCount,
                                         ScriptTaggedValue* result);

/// Export names of the four lifecycle entry points.
static const char kScriptInitializeExport[] = "ESInitialize";
static const char kScriptGetVersionExport[] = "ESGetVersion";
static const char kScriptTerminateExport[] = "ESTerminate";
static const char kScriptFreeMemExport[] = "ESFreeMem";

#ifdef __cplusplus
}
#endif

#endif
