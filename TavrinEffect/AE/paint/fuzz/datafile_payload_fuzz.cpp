// Fuzz target of the payload and entity decoders behind the data-file reader: the first byte picks the kind
// of entity, the rest is the payload, which is written into a data file by our encoder and read back. A
// mutated file almost never passes the stream's checksum; a mutated payload always does.

#include <cstdint>
#include <cstdlib>

#include "DataFileReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!tavrin::ReplayDataFilePayloadInput({data, size})) std::abort();
    return 0;
}
