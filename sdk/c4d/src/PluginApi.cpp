// Compiled into each plug-in: the calls that forward to the module's host.
#include "c4d/c4d_plugin.h"

namespace {
// Set by SetC4DHost when c4d_main attaches or starts and reset to null at the end. While it is
// null, the forwarders below do nothing or return false, an empty String or 0.
C4DHostApi* g_host = nullptr;  // the host that started this module
}

C4DHostApi* GetC4DHost() {
    return g_host;
}
void SetC4DHost(C4DHostApi* host) {
    g_host = host;
}

void GePrint(const String& line) {
    if (g_host) g_host->Print(line);
}
Bool RegisterPlugin(const PluginRegistration& reg) {
    return g_host && g_host->Register(reg);
}
Bool RegisterDescription(Int32 id, const String& resource) {
    return g_host && g_host->RegisterDescription(id, resource);
}
Bool ActiveObjectManager_SetObject(Int32 mode, BaseList2D* node, Int32 flags, Int32 element) {
    return g_host && g_host->ShowInAttributeManager(mode, node, flags, element);
}
// An empty String without a host.
String GeLoadString(Int32 id) {
    return g_host ? g_host->ResourceString(id) : String();
}
void StatusSetText(const String& text) {
    if (g_host) g_host->StatusSetText(text);
}
void StatusSetSpin() {
    if (g_host) g_host->StatusSetSpin();
}
void StatusSetBar(Int32 percent) {
    if (g_host) g_host->StatusSetBar(percent);
}
void StatusClear() {
    if (g_host) g_host->StatusClear();
}
void EventAdd() {
    if (g_host) g_host->EventAdd();
}
// False without a host, in which case name is left untouched by this call.
Bool RenameDialog(String* name) {
    return g_host && g_host->RenameDialog(name);
}
void MessageDialog(const String& text) {
    if (g_host) g_host->MessageDialog(text);
}
Bool QuestionDialog(const String& text) {
    return g_host && g_host->QuestionDialog(text);
}
// 0 without a host, so every difference of two readings is also 0.
Int64 GeGetTimer() {
    return g_host ? g_host->Milliseconds() : 0;
}
