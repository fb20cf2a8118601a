// Fuzz target of the data-file reader: the first byte picks the kind of entity, the rest is the file
// image. Any bytes must decode to nothing or to a payload of exactly the announced size, and a payload
// the checker accepts must hold every element it announces.

#include <cstdint>
#include <cstdlib>

#include "DataFileReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!tavrin::ReplayDataFileInput({data, size})) std::abort();
    return 0;
}
