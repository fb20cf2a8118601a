#include "DataFileReplay.h"

#include <optional>

#include "DataFileCodec.h"
#include "PaintPayload.h"

namespace tavrin {

namespace {

// Reads every element of an accepted payload through the same bounds the renderers use.
bool ElementsInside(std::span<const uint8_t> payload, const PaintPayloadInfo& info) {
    const size_t end = size_t(info.elementsOffset) + size_t(info.count) * size_t(info.elementSize);
    if (info.count < 0 || info.elementSize <= 0 || end > payload.size()) return false;
    uint64_t sum = 0;
    for (size_t i = size_t(info.elementsOffset); i < end; i += size_t(info.elementSize)) sum += payload[i];
    return sum != uint64_t(-1);
}

}  // namespace

bool ReplayDataFileInput(std::span<const uint8_t> input) {
    if (input.empty()) return true;
    const int32_t kind = kReplayKinds[input[0] % std::size(kReplayKinds)];
    const std::span<const uint8_t> image = input.subspan(1);
    const std::optional<size_t> announced = DataFilePayloadSize(image);
    HeapBytes memory;
    const std::optional<std::span<uint8_t>> payload = DecodeDataFile(image, memory.Allocator());
    if (!payload) return true;
    if (!announced || payload->size() != *announced) return false;
    const PaintPayloadReadResult read = ReadPaintPayload(kind, *payload);
    if (!read.info) return read.error != nullptr;
    return ElementsInside(*payload, *read.info);
}

}  // namespace tavrin
