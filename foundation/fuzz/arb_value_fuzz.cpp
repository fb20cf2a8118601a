// Fuzz target of the check that every saved arbitrary-data value passes before it is unflattened (the
// state and keyframe values of the effect among them): a value it accepts must hold its header and an
// inline payload inside its bytes, and never name an outside address as its payload.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "foundation/OXLDSerializedData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> flat(data, size);
    if (!CheckFlatArbValue(flat).empty()) return 0;
    if (size < kArbMinValueSize) std::abort();
    const OXLDSerializedHeader header = ReadArbHeader(flat);
    if (!header.isInline || header.payloadSize < 0) std::abort();
    if (kArbHeaderSize + size_t(header.payloadSize) > size) std::abort();
    return 0;
}
