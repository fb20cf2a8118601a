#include <cstring>
#include <stdexcept>

#include "ae/AE_PiPL.h"
#include "aehost/LoadedModule.h"

namespace aehost {

void* LoadedModule::RequireSymbol(const char* name) const {
    void* symbol = Symbol(name);
    if (symbol == nullptr) throw std::runtime_error(m_path + " exports no " + name);
    return symbol;
}

namespace {

// What a user knows a plug-in of the declared kind as.
std::string KindInWords(const std::string& declared) {
    if (declared == kPiPLKindGeneral) return "a general plug-in (one the host loads at start-up)";
    return "a plug-in of another kind";
}

// A module whose PiPL names another kind (a general plug-in) has an entry point of another signature:
// calling it as an effect's would crash. A module that declares no kind is taken as an effect.
const LoadedModule& RequireEffectKind(const LoadedModule& module) {
    const auto* kind = static_cast<const char*>(module.Symbol(kPiPLKindSymbol));
    if (kind != nullptr && std::strncmp(kind, kPiPLKindEffect, sizeof kPiPLKindEffect) != 0) {
        const std::string declared(kind, strnlen(kind, sizeof kPiPLKindEffect - 1));
        throw ModuleNotLoaded(module.Path() + " is not an effect plug-in: it is " + KindInWords(declared) +
                                 ", which no layer can carry");
    }
    return module;
}

}  // namespace

EffectModule::EffectModule(const std::string& path)
    : m_module(path),
      m_entryPoint(RequireEffectKind(m_module).Function<PF_EntryPointFunc>(kPF_EntryPointName)) {}

}  // namespace aehost
