// Writes the fuzzer's first inputs: values as the effect saves them (the 72-byte state value with its
// two identifiers, the 64-byte keyframe value naming an entity) and a shared value with a payload.

#include <fstream>
#include <string>
#include <vector>

#include "foundation/OXLDSerializedData.h"

namespace {

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Value(size_t size, bool shareOnLoad) {
    std::vector<uint8_t> value(size, 0);
    WriteDefaultArbHeader(value, shareOnLoad);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    std::vector<uint8_t> state = Value(72, false);
    WriteU64(state, 56, 0x1111);
    WriteU64(state, 64, 0x2222);
    Save(folder + "/state", state);
    std::vector<uint8_t> keyframe = Value(64, false);
    WriteU64(keyframe, kArbContentUIDOffset, 42);
    Save(folder + "/keyframe", keyframe);
    std::vector<uint8_t> shared = Value(60, true);
    WriteI32(shared, kArbPayloadSizeOffset, 12);
    Save(folder + "/shared", shared);
    return 0;
}
