/*
 * Serves the Footage and IO In suites to AEIO import plugins and keeps the modules those plugins
 * register. The constructor makes this object the single active instance, fills both suite tables
 * with static functions that reach it through activeModules, and registers the tables. NewFootage
 * picks a module by file extension and runs its AEIO_InitInSpecFromFile on a new FootageSource,
 * whose address doubles as the in-spec and footage handle. That source waits in m_pending until
 * AddFootageToProject moves it into the project or DisposeFootage drops it. Suite bodies run under
 * one recursive mutex, and the five named ones can be made to fail through FailFunction.
 */
#include "aehost/ImportModules.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "aehost/Utf16Text.h"

namespace aehost {

namespace {

// The instance the C callbacks reach, since they carry no context. The constructor sets it and the
// destructor clears it.
ImportModules* activeModules = nullptr;

constexpr char kPathHandleName[] = "host path";

bool IsExtensionKind(const AEIO_FileKind& kind) {
    // Only kinds with a zero pad and a leading dot are treated as extensions; other read kinds
    // never match a path.
    return kind.ext.pad == 0 && kind.ext.extension[0] == '.';
}

std::string ExtensionOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder, so "/a.b/c" has no extension. The
    // result keeps the dot, as in ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

FootageSource* SourceOf(AEIO_InSpecH inH) {
    // The thrown int is caught by ImportModuleFunctions::Run and returned to the plugin as the
    // error code.
    if (inH == nullptr) throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
    return reinterpret_cast<FootageSource*>(inH);
}

AEIO_InSpecH InSpecOf(FootageSource& source) {
    return reinterpret_cast<AEIO_InSpecH>(&source);
}

}  // namespace

AEGP_MemHandle NewUtf16Handle(MemoryBroker& memory, const std::string& text) {
    const std::u16string units = ToUtf16(text);
    // One extra unit holds the terminating zero that c_str supplies. For example, "ab" needs 3
    // units, or 6 bytes.
    const std::size_t bytes = (units.size() + 1) * sizeof(char16_t);
    AEGP_MemHandle handle = nullptr;
    // A nonzero result is a failure. Callers turn the nullptr into PF_Err_OUT_OF_MEMORY.
    if (memory.MemorySuite()->AEGP_NewMemHandle(0, kPathHandleName, bytes, AEGP_MemFlag_CLEAR, &handle)) {
        return nullptr;
    }
    void* data = nullptr;
    memory.MemorySuite()->AEGP_LockMemHandle(handle, &data);
    std::memcpy(data, units.c_str(), bytes);
    memory.MemorySuite()->AEGP_UnlockMemHandle(handle);
    return handle;
}

// The C functions of the suites, bound to the one active instance.
struct ImportModuleFunctions {
    // Valid only while an ImportModules object is alive.
    static ImportModules& M() { return *activeModules; }
    template <class Body>
    static PF_Err Run(Body body) {
        // Unnamed bodies run under the empty name, so only a failure injected under "" reaches
        // them.
        return Run("", std::move(body));
    }
    // Runs a named function's body unless a failure was injected for it.
    template <class Body>
    static PF_Err Run(const char* function, Body body) {
        // Recursive because bodies call methods such as ImportFile and ModuleFor that lock the
        // same mutex again.
        std::lock_guard<std::recursive_mutex> lock(M().m_mutex);
        const auto failure = M().m_failures.find(function);
        // An injected failure returns before the body runs, so the call has no side effects.
        if (failure != M().m_failures.end()) return failure->second;
        try {
            return body();
        } catch (int err) {
            return err;
        }
    }

    static PF_Err ShowMessage(A_long, const A_char* message) {
        // The first argument is ignored and the call always succeeds, even with no message.
        if (activeModules != nullptr && message != nullptr) activeModules->m_alert(message);
        return PF_Err_NONE;
    }

    // --- Footage suite
    static FootageSource* FootageOf(AEGP_FootageH footage) {
        if (footage == nullptr) throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
        return reinterpret_cast<FootageSource*>(footage);
    }
    static PF_Err GetMainFootageFromItem(AEGP_ItemH itemH, AEGP_FootageH* footagePH) {
        return Run("AEGP_GetMainFootageFromItem", [&]() -> PF_Err {
            if (itemH == nullptr || footagePH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            // Item handles are Item addresses inside the project.
            Item* item = reinterpret_cast<Item*>(itemH);
            if (item->type != AEGP_ItemType_FOOTAGE) return PF_Err_BAD_CALLBACK_PARAM;
            // Footage that stands for no file (a plate the test made) has no main footage to give.
            *footagePH = reinterpret_cast<AEGP_FootageH>(item->source.get());
            return PF_Err_NONE;
        });
    }
    static PF_Err GetFootagePath(AEGP_FootageH footageH, A_long, A_long, AEGP_MemHandle* pathPH) {
        return Run("AEGP_GetFootagePath", [&]() -> PF_Err {
            if (pathPH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *pathPH = NewUtf16Handle(M().m_memory, FootageOf(footageH)->path);
            return *pathPH != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
        });
    }
    static PF_Err GetFootageSignature(AEGP_FootageH footageH, AEGP_FootageSignature* sigP) {
        return Run("AEGP_GetFootageSignature", [&]() -> PF_Err {
            if (sigP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *sigP = FootageOf(footageH)->signature;
            return PF_Err_NONE;
        });
    }
    static PF_Err NewFootage(AEGP_PluginID, const A_UTF16Char* pathZ, const AEGP_FootageLayerKey*,
                             const AEGP_FileSequenceImportOptions*, AEGP_InterpretationStyle, void*,
                             AEGP_FootageH* footagePH) {
        // Runs before Run, so the observer sees every requested path, including calls that an
        // injected failure or a bad argument then rejects.
        if (pathZ != nullptr && M().m_importObserver) M().m_importObserver(ToUtf8(Utf16View(pathZ)));
        return Run("AEGP_NewFootage", [&]() -> PF_Err {
            if (pathZ == nullptr || footagePH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            auto source = std::make_unique<FootageSource>();
            // On failure the unique_ptr frees the source here; ImportFile has already disposed of
            // its in-spec.
            if (PF_Err err = M().ImportFile(ToUtf8(Utf16View(pathZ)), *source)) return err;
            *footagePH = reinterpret_cast<AEGP_FootageH>(source.get());
            // The handle stays valid because the source moves into m_pending as the same heap
            // object. Until it is added or disposed, OutstandingFootage counts it.
            M().m_pending.push_back(std::move(source));
            return PF_Err_NONE;
        });
    }
    static PF_Err AddFootageToProject(AEGP_FootageH footageH, AEGP_ItemH folderH, AEGP_ItemH* addedPH0) {
        return Run("AEGP_AddFootageToProject", [&]() -> PF_Err {
            auto* folder = reinterpret_cast<Item*>(folderH);
            if (folder == nullptr || folder->type != AEGP_ItemType_FOLDER) return PF_Err_BAD_CALLBACK_PARAM;
            // Throws for any handle not in m_pending, so footage cannot be added twice or added
            // after disposal.
            std::unique_ptr<FootageSource> source = M().TakePending(footageH);
            const std::string path = source->path;
            // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, so the
            // whole path becomes the name.
            const std::string name = path.substr(path.find_last_of("/\\") + 1);
            Item& item = M().m_project.AddFootage(name, std::move(source), folder);
            if (addedPH0 != nullptr) *addedPH0 = reinterpret_cast<AEGP_ItemH>(&item);
            return PF_Err_NONE;
        });
    }
    static PF_Err DisposeFootage(AEGP_FootageH footageH) {
        return Run([&]() -> PF_Err {
            std::unique_ptr<FootageSource> source = M().TakePending(footageH);
            // The module's in-spec is disposed before the source is freed when it goes out of
            // scope.
            M().DisposeInSpec(*source);
            return PF_Err_NONE;
        });
    }
    static PF_Err NewPlaceholderFootageWithPath(AEGP_PluginID, const A_UTF16Char* pathZ, AEGP_Platform,
                                                AEIO_FileType, A_long width, A_long height,
                                                const A_Time* durationPT, AEGP_FootageH* footagePH) {
        return Run([&]() -> PF_Err {
            if (pathZ == nullptr || footagePH == nullptr || durationPT == nullptr)
                return PF_Err_BAD_CALLBACK_PARAM;
            auto source = std::make_unique<FootageSource>();
            source->path = ToUtf8(Utf16View(pathZ));
            // A placeholder goes through no module: no AEIO call is made and only the given path,
            // size and duration are kept.
            source->signature = AEGP_FootageSignature_MISSING;
            source->placeholder = true;
            source->width = width;
            source->height = height;
            source->duration = *durationPT;
            *footagePH = reinterpret_cast<AEGP_FootageH>(source.get());
            M().m_pending.push_back(std::move(source));
            return PF_Err_NONE;
        });
    }

    // --- IO In suite
    static PF_Err GetInSpecOptionsHandle(AEIO_InSpecH inH, void** optionsPPV) {
        return Run([&]() -> PF_Err {
            if (optionsPPV == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *optionsPPV = SourceOf(inH)->options;
            return PF_Err_NONE;
        });
    }
    static PF_Err SetInSpecOptionsHandle(AEIO_InSpecH inH, void* options, void** oldPPV) {
        return Run([&]() -> PF_Err {
            FootageSource* source = SourceOf(inH);
            // The previous pointer is handed back so the module can deal with it; the host keeps
            // only the new pointer and frees neither.
            if (oldPPV != nullptr) *oldPPV = source->options;
            source->options = options;
            return PF_Err_NONE;
        });
    }
    static PF_Err GetInSpecFilePath(AEIO_InSpecH inH, AEIO_Handle* pathPH) {
        return Run([&]() -> PF_Err {
            if (pathPH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *pathPH = NewUtf16Handle(M().m_memory, SourceOf(inH)->path);
            return *pathPH != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
        });
    }
    static PF_Err SetInSpecDepth(AEIO_InSpecH inH, A_short depth) {
        return Run([&]() -> PF_Err {
            SourceOf(inH)->depth = depth;
            return PF_Err_NONE;
        });
    }
    static PF_Err SetInSpecDuration(AEIO_InSpecH inH, const A_Time* duration) {
        return Run([&]() -> PF_Err {
            // A zero time scale is refused here.
            if (duration == nullptr || duration->scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
            SourceOf(inH)->duration = *duration;
            return PF_Err_NONE;
        });
    }
    static PF_Err SetInSpecDimensions(AEIO_InSpecH inH, A_long width, A_long height) {
        return Run([&]() -> PF_Err {
            if (width <= 0 || height <= 0) return PF_Err_BAD_CALLBACK_PARAM;
            SourceOf(inH)->width = width;
            SourceOf(inH)->height = height;
            return PF_Err_NONE;
        });
    }
    static PF_Err SetInSpecAlphaLabel(AEIO_InSpecH inH, const AEIO_AlphaLabel* alpha) {
        return Run([&]() -> PF_Err {
            // SourceOf is called only to reject a null in-spec; the label itself is not stored.
            SourceOf(inH);
            return alpha != nullptr ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
        });
    }
};

ImportModules::ImportModules(Project& project, SuiteRegistry& registry, MemoryBroker& memory,
                             std::function<void(const std::string&)> alert)
    : m_project(project), m_registry(registry), m_memory(memory), m_alert(std::move(alert)) {
    // Only one instance at a time, because the callbacks find their object through activeModules.
    if (activeModules != nullptr) throw std::logic_error("one set of import modules at a time");
    activeModules = this;
    using F = ImportModuleFunctions;
    // Aggregate initialisation, so the order must follow the suite struct's field order.
    m_footage = {F::GetMainFootageFromItem, F::GetFootagePath, F::GetFootageSignature,          F::NewFootage,
                 F::AddFootageToProject,    F::DisposeFootage, F::NewPlaceholderFootageWithPath};
    m_ioIn = {F::GetInSpecOptionsHandle, F::SetInSpecOptionsHandle, F::GetInSpecFilePath,  F::SetInSpecDepth,
              F::SetInSpecDuration,      F::SetInSpecDimensions,    F::SetInSpecAlphaLabel};
    // The registry receives the addresses of members, so it points into this object.
    registry.Register(&m_footage);
    registry.Register(&m_ioIn);
}

ImportModules::~ImportModules() {
    activeModules = nullptr;
}

PF_Err ImportModules::Register(AEGP_PluginID plugin, const AEIO_ModuleInfo* info,
                               const AEIO_FunctionBlock4* block) {
    if (info == nullptr || block == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Copies of info and block are stored, so the plugin's own structs need not outlive the call.
    m_modules.push_back({plugin, *info, *block});
    return PF_Err_NONE;
}

A_long ImportModules::ModuleFor(const std::string& path) const {
    const std::string extension = ExtensionOf(path);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        const AEIO_ModuleInfo& info = m_modules[i].info;
        // Scans the first num_filetypes + num_extensions entries, clamped to
        // 0..AEIO_MAX_READ_KINDS so that bad counts cannot run past the array.
        const int kinds = std::clamp<int>(info.num_filetypes + info.num_extensions, 0, AEIO_MAX_READ_KINDS);
        for (int k = 0; k < kinds; ++k) {
            const AEIO_FileKind& kind = info.read_kinds[k];
            if (IsExtensionKind(kind) &&
                extension ==
                    std::string(kind.ext.extension, strnlen(kind.ext.extension, sizeof kind.ext.extension)))
                return static_cast<A_long>(i);
        }
    }
    return -1;
}

A_long ImportModules::ModuleWithSignature(AEGP_FootageSignature signature) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        // The first module registered with the signature wins; -1 means none.
        if (m_modules[i].info.sig == signature) return static_cast<A_long>(i);
    }
    return -1;
}

AEIO_BasicData ImportModules::BasicDataFor(const Module& module) {
    // Built fresh for each call, carrying the module's plugin id and ShowMessage for its messages.
    return {0, m_registry.Basic(), module.plugin, ImportModuleFunctions::ShowMessage};
}

PF_Err ImportModules::ImportFile(const std::string& path, FootageSource& source) {
    const A_long index = ModuleFor(path);
    if (index < 0) return PF_Err_BAD_CALLBACK_PARAM;
    // Taken by value, so the call runs on a copy that is unaffected if m_modules changes while the
    // module runs.
    const Module module = ModuleAt(index);
    source.path = path;
    // Set before the module runs, so DisposeInSpec can find the module if initialisation fails.
    source.moduleIndex = index;
    source.signature = module.info.sig;
    if (module.block.AEIO_InitInSpecFromFile == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    AEIO_BasicData basic = BasicDataFor(module);
    const std::u16string units = ToUtf16(path);
    // units stays alive for the whole call, which receives its zero-terminated buffer.
    const PF_Err err = module.block.AEIO_InitInSpecFromFile(&basic, units.c_str(), InSpecOf(source));
    // A module that failed keeps no import record: its options go with it.
    if (err != PF_Err_NONE) DisposeInSpec(source);
    return err;
}

PF_Err ImportModules::FlattenOptions(FootageSource& source, std::vector<std::uint8_t>& flat) {
    flat.clear();
    if (source.moduleIndex < 0) return PF_Err_NONE;
    const Module module = ModuleAt(source.moduleIndex);
    if (module.block.AEIO_FlattenOptions == nullptr) return PF_Err_NONE;
    AEIO_BasicData basic = BasicDataFor(module);
    AEIO_Handle handle = nullptr;
    const PF_Err err = module.block.AEIO_FlattenOptions(&basic, InSpecOf(source), &handle);
    // With no handle, the module's own error is returned and flat stays empty.
    if (handle == nullptr) return err;
    const AEGP_MemorySuite1& memory = *m_memory.MemorySuite();
    AEGP_MemSize size = 0;
    void* data = nullptr;
    // Zero means success for these memory calls. The bytes are copied only when both the size and
    // the lock succeed, and the handle is freed either way.
    if (!memory.AEGP_GetMemHandleSize(handle, &size) && !memory.AEGP_LockMemHandle(handle, &data)) {
        flat.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        memory.AEGP_UnlockMemHandle(handle);
    }
    memory.AEGP_FreeMemHandle(handle);
    return err;
}

PF_Err ImportModules::InflateOptions(FootageSource& source, const std::vector<std::uint8_t>& flat) {
    if (source.moduleIndex < 0) return PF_Err_NONE;
    const Module module = ModuleAt(source.moduleIndex);
    if (module.block.AEIO_InflateOptions == nullptr) return PF_Err_NONE;
    const AEGP_MemorySuite1& memory = *m_memory.MemorySuite();
    AEIO_Handle handle = nullptr;
    // Empty flat data passes a null handle to the module.
    if (!flat.empty()) {
        if (PF_Err err = memory.AEGP_NewMemHandle(0, "flat options", flat.size(), AEGP_MemFlag_NONE, &handle))
            return err;
        void* data = nullptr;
        memory.AEGP_LockMemHandle(handle, &data);
        std::memcpy(data, flat.data(), flat.size());
        memory.AEGP_UnlockMemHandle(handle);
    }
    AEIO_BasicData basic = BasicDataFor(module);
    const PF_Err err = module.block.AEIO_InflateOptions(&basic, InSpecOf(source), handle);
    // Freed right after the call, so a module must copy whatever it keeps from the handle.
    if (handle != nullptr) memory.AEGP_FreeMemHandle(handle);
    return err;
}

void ImportModules::DisposeInSpec(FootageSource& source) {
    // The bounds check covers sources whose module went away with Clear; no module is called for
    // them.
    if (source.moduleIndex < 0 || source.moduleIndex >= static_cast<A_long>(m_modules.size())) return;
    const Module module = ModuleAt(source.moduleIndex);
    // Reset before calling the module, so a second DisposeInSpec on the same source does nothing.
    source.moduleIndex = -1;
    if (module.block.AEIO_DisposeInSpec == nullptr) return;
    AEIO_BasicData basic = BasicDataFor(module);
    module.block.AEIO_DisposeInSpec(&basic, InSpecOf(source));
}

void ImportModules::DisposeAll() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Project sources are disposed in place and stay in the project; pending sources are disposed
    // and then freed.
    for (const auto& item : m_project.Items()) {
        if (item->source) DisposeInSpec(*item->source);
    }
    for (const auto& source : m_pending) DisposeInSpec(*source);
    m_pending.clear();
}

void ImportModules::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Does not dispose of any in-specs; later DisposeInSpec calls skip sources whose index is now
    // out of range.
    m_modules.clear();
}

std::unique_ptr<FootageSource> ImportModules::TakePending(AEGP_FootageH footage) {
    // A linear search by address, since each handle is its source's pointer.
    const auto found = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& p) {
        return reinterpret_cast<AEGP_FootageH>(p.get()) == footage;
    });
    // An unknown handle becomes PF_Err_BAD_CALLBACK_PARAM through Run.
    if (found == m_pending.end()) throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
    std::unique_ptr<FootageSource> source = std::move(*found);
    m_pending.erase(found);
    return source;
}

void ImportModules::FailFunction(const std::string& function, PF_Err err) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Keyed by the name passed to Run; a later call for the same name replaces the error.
    m_failures[function] = err;
}

void ImportModules::ClearFailures() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_failures.clear();
}

void ImportModules::SetImportObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_importObserver = std::move(observer);
}

long ImportModules::OutstandingFootage() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Counts footage that has been created but neither added to the project nor disposed.
    return static_cast<long>(m_pending.size());
}

}  // namespace aehost
