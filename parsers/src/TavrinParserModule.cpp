/*
 * Implements the callbacks of a data-file import module for one variant and registers them with
 * the host. TavrinParserEntry stores the variant and memory id that the callbacks read later, so
 * it must run before any of them. An import attaches a default options record to the import record
 * and reports the file to the monitor. Flattening copies that record for the project and, when the
 * monitor asks, marks the file saved. Inflating rebuilds the record from the stored bytes and
 * reports the file again. Every callback runs inside Guard, so no exception reaches the host.
 */
#include "parsers/TavrinParserModule.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OXLD_TextEncoding.h"
#include "foundation/OX_ErrorTranslation.h"
#include "parsers/TavrinParserOptions.h"
#include "parsers/TavrinParserUID.h"

namespace tavrin {

namespace {

// The plug-in's memory id and its variant: set once by the entry point.
AEGP_PluginID S_mem_id = 0;
// Null until the entry point sets it; MarkSaved, CopyOptions and RestoreOptions read its kind and
// flatOptionsName.
const TavrinParserVariant* s_variant = nullptr;

constexpr char kOptionsHandleName[] = "SDK_IO optionsH";
constexpr char kInfoName[] = "Made-up name";
constexpr char kInfoType[] = "(SDK) Fake File";
constexpr char kInfoSubType[] = "no particular subtype";
constexpr char kSeqOptionsMessage[] = "IO: Here's my sequence options dialog!";
constexpr char kSoundMessageFormat[] = "SDK_IO : %d samples of audio requested.";
constexpr A_short kDepth = 32;
constexpr A_long kWidth = 720;
constexpr A_long kHeight = 480;
// Value 0 over scale 1, so the footage has no length.
constexpr A_Time kDuration{0, 1};
constexpr AEIO_AlphaLabel kAlphaLabel{AEIO_AlphaLabel_VERSION, 1, 146, 123, 23, 1};
constexpr A_long kOutputDepths = AEIO_SupportedDepthFlags_DEPTH_32 | AEIO_SupportedDepthFlags_DEPTH_32_ALPHA;

// The native layout's size: 368 bytes on macOS builds, 336 on Windows builds; every record handle
// here is made and copied at this size.
std::size_t RecordSize() {
    return OptionsRecordSize(NativeOptionsLayout());
}

// A host memory handle locked for a scope.
class LockedMem {
  public:
    // The handle is locked only when one is given. A lock error is kept in err for the caller to
    // check.
    LockedMem(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle) : m_memory(memory), m_handle(handle) {
        if (handle != nullptr) err = memory.AEGP_LockMemHandle(handle, &data);
    }
    ~LockedMem() { Unlock(); }
    LockedMem(const LockedMem&) = delete;
    LockedMem& operator=(const LockedMem&) = delete;
    /// Unlocks now; returns the host's answer (0 when nothing was locked).
    PF_Err Unlock() {
        // Unlock acts only while data is set and then clears it, so an explicit Unlock followed by
        // the destructor unlocks just once.
        if (m_handle == nullptr || data == nullptr) return PF_Err_NONE;
        data = nullptr;
        return m_memory.AEGP_UnlockMemHandle(m_handle);
    }
    std::span<uint8_t> Bytes(std::size_t size) const { return {static_cast<uint8_t*>(data), size}; }

    void* data = nullptr;
    PF_Err err = PF_Err_NONE;

  private:
    const AEGP_MemorySuite1& m_memory;
    AEGP_MemHandle m_handle;
};

// A new cleared handle of the record's size under the plug-in's id.
PF_Err NewRecordHandle(const AEGP_MemorySuite1& memory, const char* name, AEGP_MemHandle* handle) {
    *handle = nullptr;
    // AEGP_MemFlag_CLEAR zeroes the whole handle, so bytes a shorter copy leaves untouched stay
    // zero.
    return memory.AEGP_NewMemHandle(S_mem_id, name, RecordSize(), AEGP_MemFlag_CLEAR, handle);
}

// The import record's file path as UTF-8, or empty when the host gives none.
std::string InSpecPath(AEGP_SuiteHandler& suites, AEIO_InSpecH inH, PF_Err& err) {
    const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
    AEGP_MemHandle pathH = nullptr;
    // The host's answer goes back through err; a null handle with no error gives an empty path and
    // no error.
    err = suites.Get<AEGP_IOInSuite5>().AEGP_GetInSpecFilePath(inH, &pathH);
    if (err != PF_Err_NONE || pathH == nullptr) return {};
    std::string path;
    {
        // The inner scope unlocks the path handle before it is freed below.
        LockedMem locked(memory, pathH);
        if (locked.data != nullptr)
            path = OX_UTF16ToUTF8(OX_UTF16View(static_cast<const char16_t*>(locked.data)));
    }
    memory.AEGP_FreeMemHandle(pathH);
    return path;
}

void ReportImported(SPBasicSuite* basic, const std::string& path) {
    // An empty path, whether from a failed lookup or from no path, reports nothing.
    if (path.empty()) return;
    WithTavrinSuite(basic, [&](const AEGP_TavrinSuite1& suite) { suite.ReportFileImported(path.c_str()); });
}

bool MonitorFlagsSavedFiles(SPBasicSuite* basic) {
    // The flag stays false unless the suite's callback sets it.
    bool flag = false;
    WithTavrinSuite(basic, [&](const AEGP_TavrinSuite1& suite) { suite.FlagFramesAsSavedOnFlatten(flag); });
    return flag;
}

// Runs a callback body; an exception (a missing host suite) becomes its error here.
template <class Body>
PF_Err Guard(Body&& body) noexcept {
    // noexcept together with the catch means a throwing suite lookup becomes an error code, never
    // an exception that unwinds into the host.
    try {
        return body();
    } catch (...) {
        return ErrorFromCurrentException();
    }
}

// Steps 1 to 5 of an import: the options record as the import record's options, then the footage's format.
PF_Err SetUpInSpec(AEGP_SuiteHandler& suites, AEIO_InSpecH inH) {
    const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
    const AEGP_IOInSuite5& io = suites.Get<AEGP_IOInSuite5>();
    AEGP_MemHandle optionsH = nullptr;
    PF_Err err = NewRecordHandle(memory, kOptionsHandleName, &optionsH);
    // A null handle with no error is answered as out of memory, so the caller never gets success
    // without a record.
    if (err != PF_Err_NONE || optionsH == nullptr) return err != PF_Err_NONE ? err : PF_Err_OUT_OF_MEMORY;
    LockedMem locked(memory, optionsH);
    // If the lock gives no data, the record stays all zero rather than defaulted.
    if (locked.data != nullptr) WriteDefaultOptions(locked.Bytes(RecordSize()), NativeOptionsLayout());
    void* old = nullptr;
    // On success the import record owns optionsH, and FBIO_DisposeInSpec frees it later; any
    // previous handle comes back in old.
    err = io.AEGP_SetInSpecOptionsHandle(inH, optionsH, &old);
    if (err != PF_Err_NONE) {
        // Unlocked before it is freed, which also leaves the destructor nothing to unlock on the
        // freed handle.
        locked.Unlock();
        memory.AEGP_FreeMemHandle(optionsH);
        return err;
    }
    if (old != nullptr) memory.AEGP_FreeMemHandle(static_cast<AEGP_MemHandle>(old));
    // Each format call runs only if the ones before it succeeded, so the first error is the one
    // returned.
    err = io.AEGP_SetInSpecDepth(inH, kDepth);
    if (!err) err = io.AEGP_SetInSpecDuration(inH, &kDuration);
    if (!err) err = io.AEGP_SetInSpecDimensions(inH, kWidth, kHeight);
    if (!err) err = io.AEGP_SetInSpecAlphaLabel(inH, &kAlphaLabel);
    const PF_Err unlocked = locked.Unlock();
    // An unlock error is reported only when every earlier step succeeded.
    return err != PF_Err_NONE ? err : unlocked;
}

}  // namespace

PF_Err FBIO_InitInSpecFromFile(AEIO_BasicData* basic, const A_UTF16Char* path, AEIO_InSpecH inH) {
    return Guard([&]() -> PF_Err {
        AEGP_SuiteHandler suites(basic->pica_basicP);
        PF_Err err = PF_Err_NONE;
        // This inner catch lets a set-up failure still reach the report below. Guard then only
        // catches what the report or the suite handler throws.
        try {
            err = SetUpInSpec(suites, inH);
        } catch (...) {
            err = ErrorFromCurrentException();
        }
        // Reported whatever the set-up gave: the file is in the project either way.
        ReportImported(basic->pica_basicP, OX_UTF16ToUTF8(OX_UTF16View(path)));
        return err;
    });
}

PF_Err FBIO_DisposeInSpec(AEIO_BasicData* basic, AEIO_InSpecH inH) {
    return Guard([&]() -> PF_Err {
        AEGP_SuiteHandler suites(basic->pica_basicP);
        void* options = nullptr;
        // Frees the record that SetUpInSpec or RestoreOptions attached. With no record it returns
        // the lookup's answer, which may be no error.
        const PF_Err err = suites.Get<AEGP_IOInSuite5>().AEGP_GetInSpecOptionsHandle(inH, &options);
        if (err != PF_Err_NONE || options == nullptr) return err;
        return suites.Get<AEGP_MemorySuite1>().AEGP_FreeMemHandle(static_cast<AEGP_MemHandle>(options));
    });
}

namespace {

PF_Err MarkSaved(AEGP_SuiteHandler& suites, SPBasicSuite* basic, AEIO_InSpecH inH) {
    PF_Err err = PF_Err_NONE;
    const std::string path = InSpecPath(suites, inH, err);
    if (err != PF_Err_NONE) return err;
    // For example, "/cache/12345.tqf" gives uid 12345. A name without an identifier gives 0, which
    // is still passed on as the file's id.
    const uint64_t uid = ParseUIDFromPath(OX_UTF8ToUTF16(path), NativePathSeparators());
    WithTavrinSuite(basic, [&](const AEGP_TavrinSuite1& suite) { suite.SetFileSaved(uid, s_variant->kind); });
    return PF_Err_NONE;
}

// A copy of the import record's options in a new handle, for the host to store in the project.
PF_Err CopyOptions(AEGP_SuiteHandler& suites, AEIO_InSpecH inH, AEIO_Handle* flatPH) {
    const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
    void* options = nullptr;
    PF_Err err = suites.Get<AEGP_IOInSuite5>().AEGP_GetInSpecOptionsHandle(inH, &options);
    if (err != PF_Err_NONE || options == nullptr) return err;
    // The source stays locked while the copy is made. If making the new handle fails, the
    // destructor unlocks it.
    LockedMem source(memory, static_cast<AEGP_MemHandle>(options));
    if (source.err != PF_Err_NONE) return source.err;
    err = NewRecordHandle(memory, s_variant->flatOptionsName, flatPH);
    if (err != PF_Err_NONE || *flatPH == nullptr) return err;
    LockedMem flat(memory, *flatPH);
    // Copies a full native-size record; the source is the handle this module attached at this same
    // size.
    if (flat.data != nullptr) std::memcpy(flat.data, source.data, RecordSize());
    const PF_Err flatUnlock = flat.Unlock();
    const PF_Err sourceUnlock = source.Unlock();
    // A lock failure on the new handle ranks first, then the unlock errors in the order flat,
    // source.
    if (flat.err != PF_Err_NONE) return flat.err;
    return flatUnlock != PF_Err_NONE ? flatUnlock : sourceUnlock;
}

}  // namespace

PF_Err FBIO_FlattenOptions(AEIO_BasicData* basic, AEIO_InSpecH inH, AEIO_Handle* flatPH) {
    return Guard([&]() -> PF_Err {
        // The host's out pointer is needed to hand back the copy. It is cleared at once, so every
        // error path leaves the host a null handle.
        if (flatPH == nullptr) return PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        *flatPH = nullptr;
        AEGP_SuiteHandler suites(basic->pica_basicP);
        if (MonitorFlagsSavedFiles(basic->pica_basicP)) {
            // A failure to mark the file saved stops the flatten before any copy is made.
            if (PF_Err err = MarkSaved(suites, basic->pica_basicP, inH)) return err;
        }
        return CopyOptions(suites, inH, flatPH);
    });
}

namespace {

// A fresh options record from the stored flat one; at most the flat handle's size is copied.
PF_Err RestoreOptions(AEGP_SuiteHandler& suites, AEIO_InSpecH inH, AEIO_Handle flatH) {
    const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
    AEGP_MemSize flatSize = 0;
    // The stored size limits the copy, since a flat record may come from the other system's layout
    // or be short.
    if (PF_Err err = memory.AEGP_GetMemHandleSize(flatH, &flatSize)) return err;
    LockedMem flat(memory, flatH);
    if (flat.err != PF_Err_NONE || flat.data == nullptr) return flat.err;
    AEGP_MemHandle optionsH = nullptr;
    if (PF_Err err = NewRecordHandle(memory, s_variant->flatOptionsName, &optionsH)) return err;
    {
        LockedMem options(memory, optionsH);
        // Copies the smaller of the two sizes. For example, a 336-byte Windows record on a macOS
        // build fills 336 bytes and the last 32 stay zero; a 368-byte macOS record on Windows
        // keeps only its first 336.
        if (options.data != nullptr) CopyFlatOptions(flat.Bytes(flatSize), options.Bytes(RecordSize()));
    }
    void* old = nullptr;
    const PF_Err err = suites.Get<AEGP_IOInSuite5>().AEGP_SetInSpecOptionsHandle(inH, optionsH, &old);
    if (err != PF_Err_NONE) {
        // The import record never took the new handle, so it is freed here rather than left
        // behind.
        memory.AEGP_FreeMemHandle(optionsH);
        return err;
    }
    if (old != nullptr) memory.AEGP_FreeMemHandle(static_cast<AEGP_MemHandle>(old));
    return PF_Err_NONE;
}

}  // namespace

PF_Err FBIO_InflateOptions(AEIO_BasicData* basic, AEIO_InSpecH inH, AEIO_Handle flatH) {
    // Guard's result is dropped, so the host always gets no error. A failed restore returns early
    // and skips the report, while a null flatH skips the restore and still reports.
    Guard([&]() -> PF_Err {
        AEGP_SuiteHandler suites(basic->pica_basicP);
        if (flatH != nullptr && RestoreOptions(suites, inH, flatH) != PF_Err_NONE) return PF_Err_NONE;
        PF_Err err = PF_Err_NONE;
        // A path lookup error is ignored; the empty path it leaves reports nothing.
        ReportImported(basic->pica_basicP, InSpecPath(suites, inH, err));
        return PF_Err_NONE;
    });
    return PF_Err_NONE;
}

namespace {

PF_Err FBIO_GetInSpecInfo(AEIO_BasicData*, AEIO_InSpecH, AEIO_Verbiage* verbiage) {
    if (verbiage == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // strcpy relies on each fixed text fitting the verbiage buffers.
    std::strcpy(verbiage->name, kInfoName);
    std::strcpy(verbiage->type, kInfoType);
    std::strcpy(verbiage->sub_type, kInfoSubType);
    return PF_Err_NONE;
}

// Every data file shows as transparent black.
PF_Err FBIO_DrawSparseFrame(AEIO_BasicData*, AEIO_InSpecH, const AEIO_DrawSparseFramePB*,
                            PF_EffectWorld* world, AEIO_DrawingFlags*) {
    // A missing buffer or non-positive size leaves the world untouched and still answers no error.
    if (world == nullptr || world->data == nullptr || world->rowbytes <= 0 || world->height <= 0)
        return PF_Err_NONE;
    // Multiplied as size_t, so large worlds such as rowbytes 480000 by height 30000
    // (14,400,000,000 bytes) do not overflow 32 bits.
    std::memset(world->data, 0, std::size_t(world->rowbytes) * std::size_t(world->height));
    return PF_Err_NONE;
}

PF_Err FBIO_VerifyFileImportable(AEIO_BasicData*, AEIO_ModuleSignature, const A_UTF16Char*,
                                 A_Boolean* importable) {
    // Every file offered is accepted; the host's signature and path are not looked at.
    if (importable != nullptr) *importable = true;
    return PF_Err_NONE;
}

PF_Err FBIO_SeqOptionsDlg(AEIO_BasicData* basic, AEIO_InSpecH, A_Boolean*) {
    if (basic->msg_func != nullptr) basic->msg_func(0, kSeqOptionsMessage);
    return PF_Err_NONE;
}

PF_Err FBIO_GetSound(AEIO_BasicData* basic, AEIO_InSpecH, AEIO_SndQuality, const AEIO_InterruptFuncs*,
                     const A_Time*, const A_Time*, A_u_long, A_u_long numSamples, void*) {
    return Guard([&]() -> PF_Err {
        char text[128];
        // snprintf cuts the text to 127 characters plus the terminator; the count is cast to int
        // to match %d.
        std::snprintf(text, sizeof text, kSoundMessageFormat, static_cast<int>(numSamples));
        AEGP_SuiteHandler suites(basic->pica_basicP);
        return suites.Get<AEGP_UtilitySuite6>().AEGP_ReportInfo(S_mem_id, text);
    });
}

PF_Err FBIO_GetDepths(AEIO_BasicData*, AEIO_OutSpecH, A_long* which) {
    // Only the 32-bit depths, with and without alpha, are offered.
    if (which != nullptr) *which = kOutputDepths;
    return PF_Err_NONE;
}

// The host's defaults for what a still without time and size of its own needs.
PF_Err UseDefaultIn(AEIO_BasicData*, AEIO_InSpecH) {
    // This code tells the host to do the work itself with its default behavior.
    return AEIO_Err_USE_DFLT_CALLBACK;
}
PF_Err UseDefaultOut(AEIO_BasicData*, AEIO_OutSpecH) {
    return AEIO_Err_USE_DFLT_CALLBACK;
}
PF_Err NothingIn(AEIO_BasicData*, AEIO_InSpecH) {
    return PF_Err_NONE;
}
PF_Err NothingOut(AEIO_BasicData*, AEIO_OutSpecH) {
    return PF_Err_NONE;
}

PF_Err FBIO_SynchInSpec(AEIO_BasicData* basic, AEIO_InSpecH inH, A_Boolean*) {
    return UseDefaultIn(basic, inH);
}
PF_Err FBIO_GetActiveExtent(AEIO_BasicData* basic, AEIO_InSpecH inH, const A_Time*, PF_Rect*) {
    return UseDefaultIn(basic, inH);
}
PF_Err FBIO_GetDimensions(AEIO_BasicData* basic, AEIO_InSpecH inH, const AEIO_InterruptFuncs*, A_long*,
                          A_long*) {
    return UseDefaultIn(basic, inH);
}
PF_Err FBIO_GetDuration(AEIO_BasicData* basic, AEIO_InSpecH inH, A_Time*) {
    return UseDefaultIn(basic, inH);
}
PF_Err FBIO_GetTime(AEIO_BasicData* basic, AEIO_InSpecH inH, A_Time*) {
    return UseDefaultIn(basic, inH);
}
PF_Err FBIO_InqNextFrameTime(AEIO_BasicData* basic, AEIO_InSpecH inH, const A_Time*, A_long, A_Boolean*,
                             A_Time*) {
    return UseDefaultIn(basic, inH);
}
// Slots that take only the spec handle point at the shared bodies. Slots with more parameters need
// their own wrappers, because a function pointer must match its slot's type exactly.
constexpr auto* FBIO_CloseSourceFiles = &NothingIn;
constexpr auto* FBIO_CountUserData = &NothingIn;
constexpr auto* FBIO_GetUserData = &NothingIn;
PF_Err FBIO_Idle(AEIO_BasicData*, AEIO_ModuleSignature, A_long*) {
    return PF_Err_NONE;
}

// Output: declared for completeness; the host never calls them for an input-only module.
constexpr auto* FBIO_InitOutputSpec = &NothingOut;
PF_Err FBIO_GetFlatOutputOptions(AEIO_BasicData* basic, AEIO_OutSpecH outH, AEIO_Handle*) {
    return NothingOut(basic, outH);
}
constexpr auto* FBIO_DisposeOutputOptions = &NothingOut;
PF_Err FBIO_UserOptionsDialog(AEIO_BasicData* basic, AEIO_OutSpecH outH, const PF_EffectWorld*, A_Boolean*) {
    return NothingOut(basic, outH);
}
PF_Err FBIO_GetOutputInfo(AEIO_BasicData* basic, AEIO_OutSpecH outH, AEIO_Verbiage*) {
    return NothingOut(basic, outH);
}
constexpr auto* FBIO_OutputInfoChanged = &NothingOut;
PF_Err FBIO_SetOutputFile(AEIO_BasicData* basic, AEIO_OutSpecH outH, const A_UTF16Char*) {
    return UseDefaultOut(basic, outH);
}
constexpr auto* FBIO_StartAdding = &NothingOut;
constexpr auto* FBIO_AddFrame = &NothingOut;
constexpr auto* FBIO_EndAdding = &NothingOut;
constexpr auto* FBIO_OutputFrame = &NothingOut;
constexpr auto* FBIO_WriteLabels = &UseDefaultOut;
constexpr auto* FBIO_GetSizes = &UseDefaultOut;
constexpr auto* FBIO_Flush = &NothingOut;
PF_Err FBIO_GetOutputSuffix(AEIO_BasicData* basic, AEIO_OutSpecH outH, A_char*) {
    return UseDefaultOut(basic, outH);
}
constexpr auto* FBIO_SetUserData = &NothingOut;
constexpr auto* FBIO_AddMarker = &NothingOut;

// Registered so the host has a hook to call; the module holds nothing that needs releasing at
// shutdown.
PF_Err DeathHook(AEGP_GlobalRefcon, AEGP_DeathRefcon) {
    return PF_Err_NONE;
}

}  // namespace

AEIO_FunctionBlock4 MakeParserFunctionBlock() {
    // Value-initialized, so any slot not assigned below stays null.
    AEIO_FunctionBlock4 block{};
    block.AEIO_InitInSpecFromFile = FBIO_InitInSpecFromFile;
    block.AEIO_DisposeInSpec = FBIO_DisposeInSpec;
    block.AEIO_FlattenOptions = FBIO_FlattenOptions;
    block.AEIO_InflateOptions = FBIO_InflateOptions;
    block.AEIO_GetInSpecInfo = FBIO_GetInSpecInfo;
    block.AEIO_DrawSparseFrame = FBIO_DrawSparseFrame;
    block.AEIO_VerifyFileImportable = FBIO_VerifyFileImportable;
    block.AEIO_SeqOptionsDlg = FBIO_SeqOptionsDlg;
    block.AEIO_GetSound = FBIO_GetSound;
    block.AEIO_SynchInSpec = FBIO_SynchInSpec;
    block.AEIO_GetActiveExtent = FBIO_GetActiveExtent;
    block.AEIO_GetDimensions = FBIO_GetDimensions;
    block.AEIO_GetDuration = FBIO_GetDuration;
    block.AEIO_GetTime = FBIO_GetTime;
    block.AEIO_InqNextFrameTime = FBIO_InqNextFrameTime;
    block.AEIO_CloseSourceFiles = FBIO_CloseSourceFiles;
    block.AEIO_CountUserData = FBIO_CountUserData;
    block.AEIO_GetUserData = FBIO_GetUserData;
    block.AEIO_Idle = FBIO_Idle;
    block.AEIO_InitOutputSpec = FBIO_InitOutputSpec;
    block.AEIO_GetFlatOutputOptions = FBIO_GetFlatOutputOptions;
    block.AEIO_DisposeOutputOptions = FBIO_DisposeOutputOptions;
    block.AEIO_GetDepths = FBIO_GetDepths;
    block.AEIO_UserOptionsDialog = FBIO_UserOptionsDialog;
    block.AEIO_GetOutputInfo = FBIO_GetOutputInfo;
    block.AEIO_OutputInfoChanged = FBIO_OutputInfoChanged;
    block.AEIO_SetOutputFile = FBIO_SetOutputFile;
    block.AEIO_StartAdding = FBIO_StartAdding;
    block.AEIO_AddFrame = FBIO_AddFrame;
    block.AEIO_EndAdding = FBIO_EndAdding;
    block.AEIO_OutputFrame = FBIO_OutputFrame;
    block.AEIO_WriteLabels = FBIO_WriteLabels;
    block.AEIO_GetSizes = FBIO_GetSizes;
    block.AEIO_Flush = FBIO_Flush;
    block.AEIO_GetOutputSuffix = FBIO_GetOutputSuffix;
    block.AEIO_SetUserData = FBIO_SetUserData;
    block.AEIO_AddMarker = FBIO_AddMarker;
    return block;
}

PF_Err TavrinParserEntry(SPBasicSuite* basic, AEGP_PluginID pluginId, const TavrinParserVariant& variant) {
    return Guard([&]() -> PF_Err {
        // Set before registration so that any callback the host makes afterwards finds the
        // variant.
        s_variant = &variant;
        AEGP_SuiteHandler suites(basic);
        const AEGP_RegisterSuite5& reg = suites.Get<AEGP_RegisterSuite5>();
        // Registration runs in order (death hook, module, then name), and the first error stops
        // the rest.
        if (PF_Err err = reg.AEGP_RegisterDeathHook(pluginId, DeathHook, nullptr)) return err;
        // Static so the pointers handed to AEGP_RegisterIO stay valid after the entry returns.
        static AEIO_ModuleInfo info;
        static AEIO_FunctionBlock4 block;
        info = MakeModuleInfo(variant);
        block = MakeParserFunctionBlock();
        PF_Err err = reg.AEGP_RegisterIO(pluginId, nullptr, &info, &block);
        if (!err)
            err = suites.Get<AEGP_UtilitySuite6>().AEGP_RegisterWithAEGP(nullptr, variant.registrationName,
                                                                         &S_mem_id);
        return err;
    });
}

}  // namespace tavrin
