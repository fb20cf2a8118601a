/*
 * Emulates an After Effects host for loaded effect plug-ins. The constructor wires the memory
 * broker, suites, project, worlds, render and import services together and registers the suites
 * plug-ins look up. Each command goes through Call or CallPrepared into CallWithInData. That step
 * runs the entry point with a thread-local record of the calling module and project-call brackets
 * around it. On success, Adopt keeps the global and sequence data the plug-in handed back. Alerts
 * collect under a mutex, and Leaks gathers every outstanding resource or rule violation the
 * services report.
 */
#include "aehost/AeHost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aehost/EffectLifecycle.h"
#include "aehost/SmartRender.h"

namespace aehost {

namespace {

// Because setenv is called with overwrite 0, a value already in the environment, such as one a
// test sets, is kept.
constexpr char kUpdateCheckAddressSetting[] = "DAUBRIX_UPDATE_CHECK_URL";

// The effect module whose entry point this thread is in, for the calls that answer about "this plug-in".
thread_local EffectModule* callingModule = nullptr;

// Restores the previous module on exit, so when an effect's call reaches another instance through
// CallInstance, the outer module is current again once the inner call returns.
class CallingModuleScope {
  public:
    explicit CallingModuleScope(EffectModule& module) : m_previous(callingModule) { callingModule = &module; }
    ~CallingModuleScope() { callingModule = m_previous; }
    CallingModuleScope(const CallingModuleScope&) = delete;
    CallingModuleScope& operator=(const CallingModuleScope&) = delete;

  private:
    EffectModule* m_previous;
};

// Like the host's, the ANSI functions trust the caller with the buffer's size.
A_long HostSprintf(A_char* buffer, const A_char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vsprintf(buffer, format, args);
    va_end(args);
    return written;
}

A_char* HostStrcpy(A_char* dest, const A_char* src) {
    return std::strcpy(dest, src);
}

// UTF-8 to UTF-16 (surrogate pairs above the basic plane); false when it does not fit.
bool Utf16FromUtf8(const std::string& text, A_u_short* out, std::size_t capacity) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte sets the count of continuation bytes, and the mask keeps its payload bits.
        // For example, "é" is C3 A9: extra = 1, C3 & 1F = 03, then (03 << 6) | 29 = E9.
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        // A sequence cut short at the end of the text stops at the text's end instead of reading
        // past it.
        for (int k = 1; k <= extra && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        // Code points from 0x10000 up take a surrogate pair. For example, 1F600 minus 10000 is
        // F600, giving D800 + 3D = D83D and DC00 + 200 = DE00.
        const std::size_t units = code >= 0x10000 ? 2 : 1;
        // The + 1 reserves room for the terminating zero, so capacity counts that zero too.
        if (used + units + 1 > capacity) return false;
        if (units == 2) {
            out[used++] = static_cast<A_u_short>(0xD800 + ((code - 0x10000) >> 10));
            out[used++] = static_cast<A_u_short>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out[used++] = static_cast<A_u_short>(code);
        }
    }
    out[used] = 0;
    return true;
}

// Only the UTF-16 path of the plug-in file is answered. It comes from the module whose entry point
// runs on this thread, so outside an effect call, or for any other request, the result is a
// bad-parameter error. The caller's buffer is taken to hold PF_MAX_PATH_UTF16 units.
PF_Err GetPlatformData(PF_ProgPtr, PF_PlatDataID which, void* data) {
    if (which != PF_PlatData_EXE_FILE_PATH_W || callingModule == nullptr || data == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const bool fits =
        Utf16FromUtf8(callingModule->Module().Path(), static_cast<A_u_short*>(data), PF_MAX_PATH_UTF16);
    return fits ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

}  // namespace

// Null on a thread that is not inside an effect's entry point.
EffectModule* CallingEffectModule() {
    return callingModule;
}

AeHost::AeHost()
    : m_memory([this](const std::string& text) { Alert(text); }),
      m_projectSuites(m_project, m_suites),
      m_iterate(m_suites),
      m_worlds(m_suites),
      m_render(m_suites, m_worlds),
      m_paramUtils(m_project, m_suites),
      m_paramCheckouts(m_project),
      m_appSuites(m_suites),
      m_imports(m_project, m_suites, m_memory, [this](const std::string& text) { Alert(text); }),
      m_general(m_suites, m_memory, m_appSuites.Utility(), [this](const std::string& text) { Alert(text); }),
      m_ansi{},
      m_utils{} {
    // The effect's update check stays off the network unless a test points it at a server of its own.
    setenv(kUpdateCheckAddressSetting, "", 0);
    m_ansi.sprintf = HostSprintf;
    m_ansi.strcpy = HostStrcpy;
    m_utils.handles = *m_memory.HandleSuite();
    m_utils.ansi = m_ansi;
    m_utils.get_platform_data = GetPlatformData;
    m_utils.copy = m_worlds.CopyFunction();
    m_suites.Register(m_memory.MemorySuite());
    m_suites.Register(m_memory.HandleSuite());
    m_suites.Register(&m_ansi);
    m_suites.Register(SmartRenderSession::ChannelSuite());
    // Lets the project suites send a command to an instance's own effect, through CallInstance.
    m_projectSuites.SetEffectCaller([this](EffectInstance& instance, PF_Cmd cmd, void* extra) {
        return CallInstance(instance, cmd, extra);
    });
    ProjectSuites::FillUndoSlots(m_appSuites.Utility());
    SetUpArbValueOps();
    m_projectSuites.SetMemory(m_memory);
    m_projectSuites.SetMatchNames([this](AEGP_InstalledEffectKey key) { return MatchNameOf(key); });
    // When the project retires an item that has a source, the import service disposes of that
    // source's spec.
    m_projectSuites.SetItemRetirer([this](Item& item) {
        if (item.source) m_imports.DisposeInSpec(*item.source);
    });
    m_general.SetImportModules(&m_imports);
}

// Returns the first loaded effect whose key matches, or null when none does.
EffectModule* AeHost::ModuleOf(const EffectInstance& instance) {
    for (EffectModule& effect : m_effects) {
        if (effect.installedKey == instance.installedKey) return &effect;
    }
    return nullptr;
}

// The project's arbitrary values go through the callbacks of the effect that owns the instance.
void AeHost::SetUpArbValueOps() {
    // Each operation looks up the owning effect at call time, so an instance whose effect is not
    // loaded gets a bad-parameter error.
    ProjectSuites::ArbValueOps ops;
    ops.copy = [this](EffectInstance& instance, const PF_ParamDef& def, PF_Handle source, PF_Handle* copy) {
        EffectModule* effect = ModuleOf(instance);
        return effect != nullptr ? ArbCopy(*this, *effect, def, source, copy) : PF_Err_BAD_CALLBACK_PARAM;
    };
    ops.dispose = [this](EffectInstance& instance, const PF_ParamDef& def, PF_Handle value) {
        EffectModule* effect = ModuleOf(instance);
        return effect != nullptr ? ArbDispose(*this, *effect, def, value) : PF_Err_BAD_CALLBACK_PARAM;
    };
    ops.interpolate = [this](EffectInstance& instance, const PF_ParamDef& def, PF_Handle left,
                             PF_Handle right, double amount, PF_Handle* out) {
        EffectModule* effect = ModuleOf(instance);
        return effect != nullptr ? ArbInterpolate(*this, *effect, def, left, right, amount, out)
                                 : PF_Err_BAD_CALLBACK_PARAM;
    };
    ops.compare = [this](EffectInstance& instance, const PF_ParamDef& def, PF_Handle a, PF_Handle b,
                         A_long* result) {
        EffectModule* effect = ModuleOf(instance);
        return effect != nullptr ? ArbCompare(*this, *effect, def, a, b, result) : PF_Err_BAD_CALLBACK_PARAM;
    };
    m_projectSuites.SetArbValueOps(std::move(ops));
}

// The match name of an installed effect is its plug-in's file name without folder and extension.
std::string AeHost::MatchNameOf(AEGP_InstalledEffectKey key) const {
    // For example, "/plug/Daubrix.aex" becomes "Daubrix". With no separator, npos + 1 is 0 and the
    // whole path is kept. The name is cut at its first dot, so "a.b.dll" gives "a". An unknown key
    // gives an empty name.
    for (const EffectModule& effect : m_effects) {
        if (effect.installedKey != key) continue;
        std::string name = effect.Module().Path();
        name = name.substr(name.find_last_of("/\\") + 1);
        return name.substr(0, name.find('.'));
    }
    return {};
}

// Plug-ins go first, while the memory and suites they may still release exist.
AeHost::~AeHost() {
    m_general.Shutdown();
    m_effects.clear();
    m_modules.clear();
}

EffectModule& AeHost::LoadEffect(const std::string& path) {
    m_effects.emplace_back(path);
    return m_effects.back();
}

LoadedModule& AeHost::LoadModule(const std::string& path) {
    m_modules.emplace_back(path);
    return m_modules.back();
}

// Without an instance, there is no effect reference or sequence data and num_params is 0. The
// abort and progress callbacks replace those in the parameter-setup set. The checkouts install
// last, after everything else is in place.
PF_InData AeHost::MakeInData(const EffectModule& effect, EffectInstance* instance) {
    PF_InData in{};
    in.inter = m_paramsSetup.Callbacks();
    in.utils = &m_utils;
    in.effect_ref = instance != nullptr ? ProjectSuites::EffectRefFor(*instance) : nullptr;
    in.version = m_specVersion;
    in.appl_id = m_applicationId;
    in.num_params = instance != nullptr ? static_cast<A_long>(instance->params.size()) : 0;
    in.time_scale = 1;
    in.global_data = effect.globalData;
    in.sequence_data = instance != nullptr ? instance->sequenceData : nullptr;
    in.pica_basicP = Basic();
    const PF_InteractCallbacks abortCheck = m_abort.Callbacks();
    in.inter.abort = abortCheck.abort;
    in.inter.progress = abortCheck.progress;
    m_paramCheckouts.Install(in.inter);
    return in;
}

PF_Err AeHost::Call(EffectModule& effect, PF_Cmd cmd, EffectCall& call, EffectInstance* instance,
                    void* extra) {
    return CallWithInData(effect, cmd, call, instance, extra, MakeInData(effect, instance));
}

PF_Err AeHost::CallPrepared(EffectModule& effect, PF_Cmd cmd, EffectCall& call, EffectInstance* instance,
                            void* extra) {
    // Takes a copy first, because CallWithInData receives `in` by reference and then assigns it
    // over call.in.
    const PF_InData prepared = call.in;
    return CallWithInData(effect, cmd, call, instance, extra, prepared);
}

PF_Err AeHost::CallWithInData(EffectModule& effect, PF_Cmd cmd, EffectCall& call, EffectInstance* instance,
                              void* extra, const PF_InData& in) {
    // The host drops what an earlier setup defined, and releases the arbitrary defaults before unloading.
    if (cmd == PF_Cmd_PARAMS_SETUP || cmd == PF_Cmd_GLOBAL_SETDOWN) DisposeDefinitions(*this, effect);
    if (cmd == PF_Cmd_PARAMS_SETUP) ParamsSetupHost::BeginSetup(effect);
    call.in = in;
    // Output is cleared for each call, and the global and sequence pointers are seeded from the
    // input. A command that leaves them untouched therefore hands Adopt the same pointers back.
    call.out = PF_OutData{};
    call.out.global_data = call.in.global_data;
    call.out.sequence_data = call.in.sequence_data;
    PF_Err err;
    {
        CallingModuleScope scope(effect);
        m_projectSuites.BeginEffectCall();
        err = effect.EntryPoint()(cmd, &call.in, &call.out,
                                  call.params.empty() ? nullptr : call.params.data(), &call.output, extra);
        m_projectSuites.EndEffectCall();
    }
    // A failing command leaves the stored global and sequence data as they were.
    if (err == PF_Err_NONE) Adopt(effect, cmd, call, instance);
    return err;
}

// Another plug-in's call of an instance goes to the loaded effect whose instances carry its key.
PF_Err AeHost::CallInstance(EffectInstance& instance, PF_Cmd cmd, void* extra) {
    // A fresh EffectCall means no parameters are passed. With no loaded effect for the key, the
    // result is a bad-parameter error.
    for (EffectModule& effect : m_effects) {
        if (effect.installedKey != instance.installedKey) continue;
        EffectCall call;
        return Call(effect, cmd, call, &instance, extra);
    }
    return PF_Err_BAD_CALLBACK_PARAM;
}

void AeHost::Adopt(EffectModule& effect, PF_Cmd cmd, const EffectCall& call, EffectInstance* instance) {
    // Global data follows global setup and setdown for any call. Sequence data changes only when
    // an instance was given.
    if (cmd == PF_Cmd_GLOBAL_SETUP) effect.globalData = call.out.global_data;
    if (cmd == PF_Cmd_GLOBAL_SETDOWN) effect.globalData = nullptr;
    if (instance == nullptr) return;
    if (cmd == PF_Cmd_SEQUENCE_SETUP || cmd == PF_Cmd_SEQUENCE_RESETUP || cmd == PF_Cmd_SEQUENCE_FLATTEN)
        instance->sequenceData = call.out.sequence_data;
    if (cmd == PF_Cmd_SEQUENCE_SETDOWN) instance->sequenceData = nullptr;
}

void AeHost::Alert(const std::string& text) {
    // Alerts can arrive from the memory broker, imports and general suites. The lock guards the
    // list, and Alerts returns a copy taken under the same lock.
    std::lock_guard<std::mutex> lock(m_alertMutex);
    m_alerts.push_back(text);
}

std::vector<std::string> AeHost::Alerts() const {
    std::lock_guard<std::mutex> lock(m_alertMutex);
    return m_alerts;
}

// An empty list means nothing is left over. Counts are reported only when nonzero, as in "3 worlds
// not disposed"; a negative count is reported too.
std::vector<std::string> AeHost::Leaks() const {
    std::vector<std::string> lines = m_suites.Imbalances();
    for (const MemoryBroker::BlockInfo& block : m_memory.Outstanding()) {
        lines.push_back("block \"" + block.name + "\" of " + std::to_string(block.size) +
                        " bytes still allocated");
    }
    for (const std::string& violation : m_memory.Violations()) lines.push_back("memory: " + violation);
    const auto count = [&lines](long n, const char* what) {
        if (n != 0) lines.push_back(std::to_string(n) + " " + what + " not disposed");
    };
    count(m_projectSuites.OutstandingEffectRefs(), "effect references");
    count(m_imports.OutstandingFootage(), "footage");
    count(m_worlds.OutstandingWorlds(), "worlds");
    count(m_render.OutstandingOptions(), "render options");
    count(m_render.OutstandingReceipts(), "frame receipts");
    count(m_paramCheckouts.Outstanding(), "parameter checkouts");
    for (const std::string& violation : m_paramCheckouts.Violations())
        lines.push_back("params: " + violation);
    for (const std::string& violation : m_worlds.Violations()) lines.push_back("worlds: " + violation);
    count(m_projectSuites.OutstandingStreamRefs(), "stream references");
    count(m_projectSuites.OutstandingStreamValues(), "stream values");
    count(m_projectSuites.OpenUndoDepth(), "undo groups");
    for (const std::string& violation : m_projectSuites.Violations())
        lines.push_back("project: " + violation);
    return lines;
}

}  // namespace aehost
