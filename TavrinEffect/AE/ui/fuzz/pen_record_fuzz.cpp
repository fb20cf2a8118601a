// Fuzz target of the pen record that the tablet server shares: the input's first 64 bytes (zeros after a
// short one) lie in the shared record, its sequence word made even (a record mid-write is the read
// bound's business, not the bytes'). The read must succeed, and the pen state handed on must hold finite
// numbers, the pressure within 0..1 and the tilts within -90..90 degrees from upright.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PenRecordState.h"
#include "TabletRecordSync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TabletSharedRecord shared{};
    std::memcpy(shared.words, data, size < sizeof shared.words ? size : sizeof shared.words);
    shared.words[0] &= ~1u;
    OXLD_TabletServerData record;
    if (!ReadTabletRecord(shared, record)) std::abort();
    const GraphicPenStateData state = PenStateOfRecord(record);
    for (float value : {state.x, state.y, state.pressure, state.tiltX, state.tiltY})
        if (!std::isfinite(value)) std::abort();
    if (state.pressure < 0.0f || state.pressure > 1.0f) std::abort();
    if (std::fabs(state.tiltX) > 90.0f || std::fabs(state.tiltY) > 90.0f) std::abort();
    return 0;
}
