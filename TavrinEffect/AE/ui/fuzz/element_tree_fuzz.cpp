// Fuzz target of the stored element tree reader: any bytes are refused with a reason, or read into a
// tree that writes back and reads again to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/OX_UIGlobalData.h"
#include "ui/UIClassFactory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_UIGlobalData globalData;
    const UITreeReadResult read = ReadElementTree(&globalData, {data, size});
    if (!read.Ok()) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    if (read.bytesRead > size) std::abort();
    const std::vector<uint8_t> written = WriteElementTree(*read.root);
    const UITreeReadResult again = ReadElementTree(&globalData, written);
    if (!again.Ok() || again.bytesRead != written.size() || WriteElementTree(*again.root) != written)
        std::abort();
    return 0;
}
