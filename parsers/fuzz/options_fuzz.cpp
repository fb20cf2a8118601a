// Fuzz target of the import options record stored in projects: any flat bytes are copied into a fresh
// record of each layout's size (exactly that large, so a write past it is caught) as far as both reach,
// the rest of the record left cleared; a record of the native layout still has its size.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "parsers/TavrinParserOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavrin;
    for (OptionsLayout layout : {OptionsLayout::MacOS, OptionsLayout::Windows}) {
        const size_t recordSize = OptionsRecordSize(layout);
        const auto record = std::make_unique<uint8_t[]>(recordSize);
        const size_t copied = CopyFlatOptions({data, size}, {record.get(), recordSize});
        if (copied != std::min(size, recordSize)) std::abort();
        if (copied != 0 && std::memcmp(record.get(), data, copied) != 0) std::abort();
        if (std::any_of(record.get() + copied, record.get() + recordSize, [](uint8_t b) { return b != 0; }))
            std::abort();
    }
    return 0;
}
