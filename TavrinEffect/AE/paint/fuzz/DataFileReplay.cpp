#include "DataFileReplay.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "DataFileCodec.h"
#include "EntityDecode.h"
#include "PaintPayload.h"
#include "TavrinSamples.h"
#include "brush/TextureInfo.h"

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

// The last-sample-of-each-pixel pass over the samples of an accepted frame-paint or fill payload: it keeps
// at least one and at most all of them, and no pixel twice.
template <class Sample>
bool DecodesSamples(std::span<const uint8_t> payload, const PaintPayloadInfo& info) {
    std::vector<Sample> samples(size_t(info.count));
    if (!samples.empty())
        std::memcpy(samples.data(), payload.data() + info.elementsOffset, samples.size() * sizeof(Sample));
    const int32_t kept = KeepLastSampleOfEachPixel(samples.data(), info.count);
    if (kept > info.count || (info.count > 0 && kept < 1)) return false;
    std::set<std::pair<int16_t, int16_t>> pixels;
    for (int32_t k = 0; k < kept; ++k)
        if (!pixels.emplace(samples[size_t(k)].x, samples[size_t(k)].y).second) return false;
    return true;
}

// A brush's texture, made from the file's own width and height, rows copied from the payload.
bool DecodesBrush(std::span<const uint8_t> payload, const PaintPayloadInfo& info) {
    TextureInfo texture;
    if (DecodeBrushTexture(payload.data(), texture) != PF_Err_NONE) return true;  // refused, as a host may
    return int64_t(texture.Width()) * texture.Height() == int64_t(info.count);
}

// What a fetch makes of the accepted payload, by kind.
bool Decodes(int32_t kind, std::span<const uint8_t> payload, const PaintPayloadInfo& info) {
    switch (kind) {
        case kTavrinFramePaint:
            return DecodesSamples<TavrinFrameSampleData>(payload, info);
        case kTavrinFillPaint:
            return DecodesSamples<TavrinFillSampleData>(payload, info);
        case kTavrinBrush:
            return DecodesBrush(payload, info);
        default:
            return true;  // glimmet paint is used where it lies
    }
}

// The payload check, then the decode of every element of an accepted payload.
bool PayloadEndsDefined(int32_t kind, std::span<const uint8_t> payload) {
    const PaintPayloadReadResult read = ReadPaintPayload(kind, payload);
    if (!read.info) return read.error != nullptr;
    return ElementsInside(payload, *read.info) && Decodes(kind, payload, *read.info);
}

int32_t PickedKind(uint8_t pick) {
    return kReplayKinds[pick % std::size(kReplayKinds)];
}

}  // namespace

bool ReplayDataFileInput(std::span<const uint8_t> input) {
    if (input.empty()) return true;
    const std::span<const uint8_t> image = input.subspan(1);
    const std::optional<size_t> announced = DataFilePayloadSize(image);
    HeapBytes memory;
    const std::optional<std::span<uint8_t>> payload = DecodeDataFile(image, memory.Allocator());
    if (!payload) return true;
    if (!announced || payload->size() != *announced) return false;
    return PayloadEndsDefined(PickedKind(input[0]), *payload);
}

bool ReplayDataFilePayloadInput(std::span<const uint8_t> input) {
    if (input.empty()) return true;
    const std::span<const uint8_t> written = input.subspan(1);
    HeapBytes image;
    if (!EncodeDataFile(written, image)) return false;
    HeapBytes memory;
    const std::optional<std::span<uint8_t>> payload = DecodeDataFile(image.Bytes(), memory.Allocator());
    if (!payload || !std::equal(payload->begin(), payload->end(), written.begin(), written.end()))
        return false;
    return PayloadEndsDefined(PickedKind(input[0]), *payload);
}

}  // namespace tavrin
