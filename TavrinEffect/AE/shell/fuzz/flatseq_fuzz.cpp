// Fuzz target of the flattened sequence data reader, over every form it accepts (current and older
// header, current and version-0 records): any bytes must read defined and restore a sound block.

#include <cstdint>
#include <cstdlib>

#include "FlatSequenceReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!tavrin::ReplayFlatSequenceInput({data, size})) std::abort();
    return 0;
}
