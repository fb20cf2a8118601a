// Compiled into each plug-in: the one symbol the host looks up.
#include "c4d/c4d_plugin.h"

#ifdef _WIN32
#define C4D_PLUGIN_EXPORT __declspec(dllexport)
#else
#define C4D_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// The host looks this up by its unmangled name. Both attach and start record p1 as the host, so
// start works without an earlier attach.
extern "C" C4D_PLUGIN_EXPORT Int32 c4d_main(Int32 action, void* p1, void* p2) {
    switch (action) {
        case C4DPL_ATTACH:
            SetC4DHost(static_cast<C4DHostApi*>(p1));
            return 1;
        case C4DPL_START:
            SetC4DHost(static_cast<C4DHostApi*>(p1));
            return PluginStart() ? 1 : 0;
        case C4DPL_MESSAGE:
            // The message id arrives in the pointer argument and is narrowed back to Int32.
            return PluginMessage(Int32(reinterpret_cast<intptr_t>(p1)), p2) ? 1 : 0;
        case C4DPL_END:
            PluginEnd();
            // Cleared after PluginEnd, so the forwarders still reach the host during PluginEnd.
            SetC4DHost(nullptr);
            return 1;
        default:
            return 0;
    }
}
