#include "brush/Tavrin_brush_services.h"
#include "shell/Tavrin_commands.h"

// Another plug-in's call through the host. The extra is only read for the kinds we know, and nothing is
// written through a null extra or a null data pointer.
PF_Err HandleCompletelyGeneral(CommandCall& call) {
    const auto* extra = static_cast<const GeneralCallExtra*>(call.extra);
    if (extra == nullptr) return PF_Err_NONE;
    switch (extra->kind) {
        case kGeneralCallBufferGrabbed:
            SomeoneOrderedCompBuffer(call.in_data);
            break;
        case kGeneralCallBrushCount:
            if (extra->data != nullptr)
                GetInstanceNumBrushUIDs(call.in_data, *static_cast<A_long*>(extra->data));
            break;
        case kGeneralCallBrushList:
            if (extra->data != nullptr) {
                GetInstanceBrushUIDs(call.in_data, *static_cast<OX_Vector<std::uint64_t>*>(extra->data));
            }
            break;
        default:
            break;
    }
    return PF_Err_NONE;
}
