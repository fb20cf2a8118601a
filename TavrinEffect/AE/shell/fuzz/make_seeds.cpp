// Writes the fuzzer's first inputs: flat handles as our writer leaves them, with the current header
// and with the older one (block 16 bytes earlier, no magic pair), with and without brushes.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "BrushValues.h"
#include "FlatSequenceReplay.h"

using namespace tavrin;

namespace {

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

FlatSequenceState SavedState(int brushes) {
    FlatSequenceState state;
    state.stateUID = 0x1122334455667788ull;
    state.glimmetPaintUID = 42;
    state.cacheFolder = "/cache/Daubrix";
    state.changeCounter = 7;
    state.gallery.galleryStamp = 99;
    state.gallery.selectedBrushUID = 3;
    for (int i = 1; i <= brushes; ++i) {
        BrushParams& brush = state.gallery.brushParams[uint64_t(i)];
        brush.uid = uint64_t(i);
        brush.source = i;
        brush.name = "brush " + std::to_string(i);
        for (int32_t slot = 0; slot < kBrushSlotCount; ++slot)
            SetBrushWord(brush.blocks[slot], BrushValue(i % kBrushValueCount), uint32_t(i * 1000 + slot));
    }
    return state;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    for (int brushes : {0, 1, 3}) {
        const std::vector<uint8_t> current = FlatHandleWithHeader(SavedState(brushes));
        Save(folder + "/current-" + std::to_string(brushes), current);
        // The blocks moved up to where the older header ends.
        std::vector<uint8_t> older(current.size() - kFlatBlockOffset + kFlatBlockOffsetOlder);
        std::copy(current.begin(), current.begin() + kFlatBlockOffsetOlder, older.begin());
        std::copy(current.begin() + kFlatBlockOffset, current.end(), older.begin() + kFlatBlockOffsetOlder);
        std::fill(older.begin(), older.begin() + 16, uint8_t(0));  // no magic pair
        Save(folder + "/older-header-" + std::to_string(brushes), older);
    }
    return 0;
}
