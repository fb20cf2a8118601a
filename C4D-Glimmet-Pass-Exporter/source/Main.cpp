// The plug-in library's entry points: the banner and the registration of the four plug-ins.
#include "DbkCommand.h"
#include "DbkHook.h"
#include "DbkTag.h"
#include "DbkVideoPost.h"

namespace {

constexpr char kRule[] = "-----------------------------------------------";
constexpr char kRevision[] = "v1.2-rc3";

// Pairs each registration call with the console line printed when that call returns false.
struct Registration {
    bool (*call)();
    const char* failure;
};

// Each entry is tried in this order, and a failure does not stop the later ones.
constexpr Registration kRegistrations[] = {
    {&dbk::RegisterDbkVideoPost, "Daubrix: RegisterDbkVideoPost failed."},
    {&dbk::RegisterDbkTag, "Daubrix: dbk::RegisterDbkTag failed."},
    {&RegisterDbkCommand, "Daubrix: RegisterDbkCommand failed."},
    {&dbk::RegisterDbkHook, "Daubrix: dbk::RegisterDbkHook failed."},
};

}  // namespace

Bool PluginStart() {
    GePrint(kRule);
    GePrint(String("Vendrel Daubrix. Revision: ") + kRevision);
    GePrint("UV and ID passes for glimmet paint, by Vendrel + Sarvane.");
    bool all = true;
    for (const Registration& r : kRegistrations)
        if (!r.call()) {
            GePrint(r.failure);
            all = false;
        }
    if (all) GePrint("Registered successfully.");
    GePrint(kRule);
    // PluginStart returns true even after a failed registration. The failure shows only as its
    // console line and as the missing success line.
    return true;
}

void PluginEnd() {}

Bool PluginMessage(Int32 id, void* data) {
    if (id == C4DPL_INIT_SYS) {
        C4DHostApi* host = GetC4DHost();
        // Resources are loaded on C4DPL_INIT_SYS, and a missing host or a failed load returns
        // false.
        return host && host->InitResources();
    }
    return true;
}
