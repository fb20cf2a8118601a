/*
 * Handles the effect's arbitrary values: the state value's default is made at the state size, and
 * its flat size is left to the base handler. Paint keyframes compare equal when their header
 * content identifiers and entity arguments both match.
 */
#include "shell/TavrinArbHandlers.h"

#include <span>

#include "foundation/OXLDSerializedData.h"

namespace {

constexpr A_long kCompareEqual = 0;
constexpr A_long kCompareNotEqual = 3;

uint64_t EntityArgument(const OXLD_LockedArb& value) {
    const std::span<const uint8_t> bytes(value.Data(), value.Size());
    // A value too short to hold the entity argument reads as 0, so such values compare on their
    // header alone.
    return value.Size() >= kKeyframeValueSize ? ReadU64(bytes, kKeyframeEntityArgOffset) : 0;
}

}  // namespace

PF_Err TavrinStateArbHandler::Arb_CreateDefault(PF_ArbitraryH* arbPH, PF_InData* in_data, PF_OutData*) {
    return MakeDefaultValue(arbPH, in_data, kStateValueSize, false);
}

PF_Err TavrinStateArbHandler::Arb_FlatSize(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    return OXLD_AE_Arb_Handler::Arb_FlatSize(in_data, extra);
}

PF_Err TavrinPaintKeyframeArbHandler::Arb_Compare(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    auto& args = extra->u.compare_func_params;
    OXLD_ArbHandles handles(in_data);
    OXLD_LockedArb a(handles, args.a_arbH);
    OXLD_LockedArb b(handles, args.b_arbH);
    // A value shorter than the minimum never compares equal, not even with an identical one.
    const bool whole = a.Size() >= kArbMinValueSize && b.Size() >= kArbMinValueSize;
    const bool equal =
        whole &&
        ReadArbHeader({a.Data(), a.Size()}).contentUID == ReadArbHeader({b.Data(), b.Size()}).contentUID &&
        EntityArgument(a) == EntityArgument(b);
    *args.compareP = equal ? kCompareEqual : kCompareNotEqual;
    return PF_Err_NONE;
}

void CreateDefaultStateData(uint8_t* value) {
    WriteDefaultArbHeader(std::span<uint8_t>(value, kArbMinValueSize), false);
}
