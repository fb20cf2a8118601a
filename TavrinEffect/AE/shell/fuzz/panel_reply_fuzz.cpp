// Fuzz target of the brush palette panel's reply: any text is either no reply, or a plan whose every
// write lands on a known parameter with a finite number inside that parameter's valid range, and a brush
// file is loaded only when the reply names one.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PanelReply.h"

using namespace tavrin;

namespace {

void CheckWrite(const PanelParamWrite& write) {
    const ValueRange range = ParamValueRange(write.position);
    if (!std::isfinite(write.value) || write.value < range.min || write.value > range.max) std::abort();
    if (write.brushValue != nullptr && write.brushValue->position != write.position) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PanelReply reply;
    if (!reply.Read({reinterpret_cast<const char*>(data), size})) {
        if (reply.Has(kPanelKeyOpacity) || !reply.Text(kPanelKeyFilename).empty()) std::abort();
        return 0;
    }
    const PanelReplyPlan plan = PlanPanelReply(reply);
    if (plan.loadBrushFile && plan.brushFile.empty()) std::abort();
    if (!plan.partial && plan.writes.size() < kBrushReplyOrder.size()) std::abort();
    if (plan.writes.size() > kPanelMainKeys.size() + kBrushReplyOrder.size()) std::abort();
    for (const PanelParamWrite& write : plan.writes) CheckWrite(write);
    return 0;
}
