/*
 * Reads one brush tip record and turns its grey samples into RGBA pixels. load_brush_v6v10 bounds
 * a sub-cursor to the record, whose length is rounded up to 4, and always moves the outer cursor
 * past it. ReadRecordBody takes the identifier from a fixed place for brushes or after a '$'
 * marker for presets, then reads the tip header and samples. Samples are raw or PackBits per row,
 * and sizes are checked against the bytes left before anything is allocated.
 */
#include "AbrTip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace abraxa {
namespace {

constexpr uint8_t kIdMarker = '$';
constexpr int64_t kIdLength = 36;
constexpr int64_t kBrushIdProbe = 37;
constexpr int64_t kHeaderSkipSubVersion1 = 47;
constexpr int64_t kHeaderSkipOther = 301;
constexpr int64_t kPresetIdSearch = 500;
// A preset's tip header starts this many bytes after the identifier's first byte.
constexpr int64_t kPresetHeaderAfterId = 76;
// PackBits turns two input bytes into at most 128 output bytes.
constexpr int64_t kPackBitsMaxGrowth = 64;

// 7 gives 8; 8 stays 8.
int64_t RoundUpTo4(int64_t n) {
    return (n + 3) / 4 * 4;
}

bool IsAcceptedDepth(int16_t depth) {
    return depth == 8 || depth == 16;
}

bool IsAcceptedSide(int64_t side) {
    return side >= 1 && side <= kMaxTipSide;
}

// Raw samples must all be present. Compressed ones need a 2-byte count per row, and the rest may
// expand at most 64 times: with 1000 bytes left and 10 rows, at most (1000 - 20) x 64 = 62720
// sample bytes.
bool FitsInBytesLeft(const ByteCursor& file, const TipHeader& header, int64_t dataSize) {
    const int64_t left = static_cast<int64_t>(file.Left());
    if (header.compression == 0) return dataSize <= left;
    const int64_t countBytes = header.Height() * 2;
    return countBytes <= left && dataSize <= (left - countBytes) * kPackBitsMaxGrowth;
}

// Every pixel gets the tint in all four channels, then the sample replaces its alpha: tint mode 0
// gives black, any other mode white.
void MakePixels(std::span<const uint8_t> samples, int64_t bytesPerSample, int tintMode, brush& tip) {
    const uint8_t tint = tintMode != 0 ? 255 : 0;
    const size_t count = samples.size() / static_cast<size_t>(bytesPerSample);
    tip.pixels.assign(count * 4, tint);
    // Big-endian samples: the first byte of a 16-bit sample is its high byte.
    for (size_t i = 0; i < count; ++i) tip.pixels[i * 4 + 3] = samples[i * bytesPerSample];
}

// A '$' then 36 identifier bytes; anything else gives an empty name.
std::string ReadBrushId(ByteCursor& record) {
    auto probe = record.Bytes(kBrushIdProbe);
    if (!probe || (*probe)[0] != kIdMarker) return {};
    return std::string(probe->begin() + 1, probe->end());
}

/// Finds the identifier of a preset's tip and leaves the cursor at the tip header.
int FindPresetId(ByteCursor& record, std::string& id) {
    auto window = record.From(record.Position());
    // The marker is searched for only in the next 500 bytes of the record.
    window = window.first(std::min<size_t>(window.size(), kPresetIdSearch));
    auto marker = std::find(window.begin(), window.end(), kIdMarker);
    if (marker == window.end()) return kAbrCorrupted;
    const size_t idStart = record.Position() + static_cast<size_t>(marker - window.begin()) + 1;
    if (!record.Seek(idStart)) return kAbrCorrupted;
    auto idBytes = record.Bytes(kIdLength);
    if (!idBytes) return kAbrCorrupted;
    id.assign(idBytes->begin(), idBytes->end());
    return record.Seek(idStart + kPresetHeaderAfterId) ? kAbrOk : kAbrCorrupted;
}

int ReadRecordBody(ByteCursor& record, int16_t subVersion, int tintMode, brush& tip, bool isPreset) {
    std::string id;
    if (isPreset) {
        if (int result = FindPresetId(record, id); result != kAbrOk) return result;
    } else {
        id = ReadBrushId(record);
        // The probe moved the cursor, and the header skip is counted from the record's start.
        record.Seek(0);
        if (!record.Skip(subVersion == 1 ? kHeaderSkipSubVersion1 : kHeaderSkipOther)) return kAbrUnsupported;
    }
    TipHeader header;
    if (!ReadTipHeader(record, header)) return kAbrCorrupted;
    // Header values past these limits mark the record corrupted before the side and depth checks
    // in ReadTipSamples.
    if (header.right > kMaxSectionedRight || header.depth > kMaxDepth || header.compression > kMaxCompression)
        return kAbrCorrupted;
    int result = ReadTipSamples(record, header, tintMode, tip);
    if (result == kAbrOk) tip.name = std::move(id);
    return result;
}

}  // namespace

bool ReadTipHeader(ByteCursor& file, TipHeader& header) {
    auto top = file.I32(), left = file.I32(), bottom = file.I32(), right = file.I32();
    auto depth = file.I16();
    auto compression = file.U8();
    // Any short read fails the whole header, though the cursor may already have moved.
    if (!top || !left || !bottom || !right || !depth || !compression) return false;
    header = {*top, *left, *bottom, *right, *depth, static_cast<int8_t>(*compression)};
    return true;
}

int ReadTipSamples(ByteCursor& file, const TipHeader& header, int tintMode, brush& tip) {
    if (!IsAcceptedSide(header.Width()) || !IsAcceptedSide(header.Height()) || !IsAcceptedDepth(header.depth))
        return kAbrUnsupported;
    const int64_t bytesPerSample = header.depth / 8;
    // A 100 x 50 tip at 16 bits holds 10000 bytes.
    const int64_t dataSize = header.Width() * header.Height() * bytesPerSample;
    if (!FitsInBytesLeft(file, header, dataSize)) return kAbrCorrupted;
    if (header.compression == 0) {
        auto raw = file.Bytes(dataSize);
        if (!raw) return kAbrCorrupted;
        MakePixels(*raw, bytesPerSample, tintMode, tip);
    } else {
        std::vector<uint8_t> samples(static_cast<size_t>(dataSize), 0);
        if (!abr_rle_decode(file, samples, header.Height())) return kAbrCorrupted;
        MakePixels(samples, bytesPerSample, tintMode, tip);
    }
    tip.width = static_cast<int32_t>(header.Width());
    tip.height = static_cast<int32_t>(header.Height());
    return kAbrOk;
}

bool abr_rle_decode(ByteCursor& file, std::span<uint8_t> out, int64_t rows) {
    std::vector<int16_t> counts;
    for (int64_t r = 0; r < rows; ++r) {
        auto count = file.I16();
        if (!count) return false;
        counts.push_back(*count);
    }
    const std::span<const uint8_t> in = file.From(file.Position());
    size_t at = 0;
    size_t written = 0;
    for (int16_t count : counts) {
        for (int64_t consumed = 0; consumed < count;) {
            if (at >= in.size()) return false;
            // Each count includes the control byte. n >= 0 copies the next n + 1 bytes; n from
            // -127 to -1 repeats one byte 1 - n times (-3 gives 4 copies); -128 does nothing.
            const auto n = static_cast<int8_t>(in[at++]);
            ++consumed;
            if (n == -128) continue;
            const size_t length = n >= 0 ? size_t(n) + 1 : size_t(1 - n);
            const size_t taken = n >= 0 ? length : 1;
            if (in.size() - at < taken) return false;
            // Output past the buffer's end is dropped, but the input is still consumed, so the
            // per-row counts stay in step.
            const size_t room = std::min(length, out.size() - written);
            if (n >= 0)
                std::memcpy(out.data() + written, in.data() + at, room);
            else
                std::memset(out.data() + written, in[at], room);
            written += room;
            at += taken;
            consumed += static_cast<int64_t>(taken);
        }
    }
    // The cursor moves only after decoding succeeds, past every byte taken.
    return file.Skip(static_cast<int64_t>(at));
}

int load_brush_v6v10(ByteCursor& file, int16_t subVersion, int tintMode, brush& tip, bool isPreset) {
    auto length = file.I32();
    if (!length) return kAbrCorrupted;
    const size_t afterLength = file.Position();
    // A negative length would send the reading backwards for ever: every record must move forward.
    if (*length < 0) return kAbrCorrupted;
    // A length of 5 ends the record 8 bytes after the length field.
    const int64_t end = static_cast<int64_t>(afterLength) + RoundUpTo4(*length);
    if (end > static_cast<int64_t>(file.Size())) return kAbrCorrupted;
    ByteCursor record(file.From(afterLength).first(static_cast<size_t>(end) - afterLength));
    int result = ReadRecordBody(record, subVersion, tintMode, tip, isPreset);
    // A failed record is skipped whole, so that the next one is read from its own start.
    file.Seek(static_cast<uint64_t>(end));
    return result;
}

}  // namespace abraxa
