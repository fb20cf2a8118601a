/*
 * Builds reference bytes for the tests by hand, independent of the code under test. ByteWriter
 * appends little-endian fields, and the Golden*Payload functions use it to lay out each kind's
 * header, records and 12-byte zero tail. The Fill* functions put the same per-record values from
 * Channel and Coordinate into the real sample structs, so golden bytes and struct bytes must agree
 * field for field. ZlibDataFile and ZlibReadDataFile are a separate zlib encoder and decoder for
 * data-file images made of an 8-byte header and a stream. The remaining helpers cut or flip bytes,
 * read and write files, and give a temporary folder that is deleted with its contents when it goes
 * out of scope.
 */
#include "PaintTestData.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "PaintPayloadHeaders.h"
#include "TavrinSamples.h"

namespace tavrin::testing {
namespace {

// Values of sample i: distinct per field so that a swapped or shifted field shows.
float Channel(int32_t i, int32_t field) {
    // The result lies in 0 to 1 plus field × 0.001, so neighbouring fields differ. For example, i
    // = 3 and field 2 give 3/250 + 0.002 = 0.014, and i = 250 gives 1.0 before the field offset.
    return float(i % 251) / 250.0f + float(field) * 0.001f;
}
int16_t Coordinate(int32_t i, int32_t field) {
    // The modulus keeps the value below 30000, so it fits int16. For example, i = 2 and field 1
    // give 14 + 13 = 27.
    return int16_t((i * 7 + field * 13) % 30000);
}

}  // namespace

ByteWriter& ByteWriter::Int32(int32_t value) {
    const uint32_t bits = uint32_t(value);
    // The least significant byte comes first, so 0x01020304 is appended as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(uint8_t(bits >> shift));
    return *this;
}

ByteWriter& ByteWriter::Int16(int16_t value) {
    m_bytes.push_back(uint8_t(uint16_t(value)));
    m_bytes.push_back(uint8_t(uint16_t(value) >> 8));
    return *this;
}

ByteWriter& ByteWriter::Float(float value) {
    uint32_t bits;
    // The float's bits are copied unchanged and written like an int32, so the bytes match the
    // struct memory on a little-endian machine.
    std::memcpy(&bits, &value, sizeof(bits));
    return Int32(int32_t(bits));
}

ByteWriter& ByteWriter::Byte(uint8_t value) {
    m_bytes.push_back(value);
    return *this;
}

ByteWriter& ByteWriter::Zeros(size_t count) {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
}

// Bytes 0 to 3 are zero, byte 4 is the flag, bytes 5 to 7 are padding, then width, height and
// count. Records of 40 bytes start at 20, and 12 zero bytes end the payload, for 40 × count + 32
// bytes in all.
std::vector<uint8_t> GoldenFramePayload(uint8_t headerFlag, int32_t width, int32_t height, int32_t count) {
    ByteWriter w;
    w.Int32(0).Byte(headerFlag).Zeros(3).Int32(width).Int32(height).Int32(count);
    for (int32_t i = 0; i < count; ++i) {
        w.Float(Channel(i, 0)).Float(Channel(i, 1)).Float(Channel(i, 2)).Float(Channel(i, 3));
        // The operation cycles through 1 to 7. FillFrameSample must use the same rule.
        w.Int16(Coordinate(i, 0)).Int16(Coordinate(i, 1)).Float(Channel(i, 4)).Int32(1 + i % 7);
        w.Float(Channel(i, 5)).Float(Channel(i, 6)).Float(Channel(i, 7));
    }
    return w.Zeros(12).Bytes();
}

std::vector<uint8_t> GoldenFillPayload(uint8_t headerFlag, int32_t width, int32_t height, int32_t count) {
    ByteWriter w;
    w.Int32(0).Byte(headerFlag).Zeros(3).Int32(width).Int32(height).Int32(count);
    for (int32_t i = 0; i < count; ++i) {
        // This makes a 48-byte record: 16 zero bytes, x and y, 8 zero bytes, weight, then red,
        // green, blue and alpha.
        w.Zeros(16).Int16(Coordinate(i, 0)).Int16(Coordinate(i, 1)).Zeros(8).Float(Channel(i, 4));
        w.Float(Channel(i, 0)).Float(Channel(i, 1)).Float(Channel(i, 2)).Float(Channel(i, 3));
    }
    return w.Zeros(12).Bytes();
}

// The glimmet header is only 12 bytes, with count at offset 8, and each record is 80 bytes.
std::vector<uint8_t> GoldenGlimmetPayload(uint8_t headerFlag, int32_t count) {
    ByteWriter w;
    w.Int32(0).Byte(headerFlag).Zeros(3).Int32(count);
    for (int32_t i = 0; i < count; ++i) {
        w.Float(Channel(i, 0)).Float(Channel(i, 1)).Float(Channel(i, 2)).Float(Channel(i, 3));
        w.Int16(Coordinate(i, 0)).Int16(Coordinate(i, 1)).Float(Channel(i, 4)).Int32(9);
        for (int32_t f = 5; f < 11; ++f) w.Float(Channel(i, f));  // position x y z w, radius, radius²
        // The byte 1 is the materialId flag that FillGlimmetSample sets, followed by 3 padding
        // bytes.
        w.Byte(1).Zeros(3).Float(Channel(i, 11)).Float(Channel(i, 12)).Float(Channel(i, 13));
        w.Float(Channel(i, 14)).Int32(i % 5).Float(Channel(i, 15));
    }
    return w.Zeros(12).Bytes();
}

// There is no flag here. The header is a zero, width and height. Each 16-byte pixel stores alpha
// first, then red, green and blue. A zero or negative side gives no pixels.
std::vector<uint8_t> GoldenBrushPayload(int32_t width, int32_t height) {
    ByteWriter w;
    w.Int32(0).Int32(width).Int32(height);
    for (int32_t i = 0; i < width * height; ++i) {
        w.Float(Channel(i, 3)).Float(Channel(i, 0)).Float(Channel(i, 1)).Float(Channel(i, 2));
    }
    return w.Zeros(12).Bytes();
}

// The values are built in a local struct and copied with memcpy, so the target may be any
// unaligned spot inside a payload buffer.
void FillFrameSample(void* sample, int32_t i) {
    TavrinFrameSampleData s;
    s.red = Channel(i, 0), s.green = Channel(i, 1), s.blue = Channel(i, 2), s.alpha = Channel(i, 3);
    s.x = Coordinate(i, 0), s.y = Coordinate(i, 1), s.coverage = Channel(i, 4), s.operation = 1 + i % 7;
    s.keepWeight = Channel(i, 5), s.paintWeight = Channel(i, 6), s.restoreWeight = Channel(i, 7);
    std::memcpy(sample, &s, sizeof(s));
}

void FillFillSample(void* sample, int32_t i) {
    TavrinFillSampleData s;
    s.x = Coordinate(i, 0), s.y = Coordinate(i, 1), s.weight = Channel(i, 4);
    s.red = Channel(i, 0), s.green = Channel(i, 1), s.blue = Channel(i, 2), s.alpha = Channel(i, 3);
    std::memcpy(sample, &s, sizeof(s));
}

void FillGlimmetSample(void* sample, int32_t i) {
    TavrinGlimmetSampleData s;
    s.red = Channel(i, 0), s.green = Channel(i, 1), s.blue = Channel(i, 2), s.alpha = Channel(i, 3);
    s.cellX = Coordinate(i, 0), s.cellY = Coordinate(i, 1), s.strength = Channel(i, 4), s.operation = 9;
    s.refX = Channel(i, 5), s.refY = Channel(i, 6), s.refZ = Channel(i, 7), s.refW = Channel(i, 8);
    s.radius = Channel(i, 9), s.radiusSquared = Channel(i, 10);
    // This matches the Byte(1) that GoldenGlimmetPayload writes at the same place.
    s.materialId.flag = 1;
    s.materialId.red = Channel(i, 11), s.materialId.green = Channel(i, 12),
    s.materialId.blue = Channel(i, 13);
    s.idAlpha = Channel(i, 14), s.meshGroup = i % 5, s.distance = Channel(i, 15);
    std::memcpy(sample, &s, sizeof(s));
}

void FillBrushPixel(void* pixel, int32_t i) {
    TavrinBrushPixel p;
    p.alpha = Channel(i, 3), p.red = Channel(i, 0), p.green = Channel(i, 1), p.blue = Channel(i, 2);
    std::memcpy(pixel, &p, sizeof(p));
}

// The stream is compressed at level 1 into a buffer of compressBound size, and the output is
// trimmed to the real stream size. announcedSize is written as given, so callers can build images
// whose header disagrees with the stream.
std::vector<uint8_t> ZlibDataFile(std::span<const uint8_t> payload, int32_t announcedSize) {
    uLongf streamSize = compressBound(uLong(payload.size()));
    std::vector<uint8_t> stream(streamSize);
    if (compress2(stream.data(), &streamSize, payload.data(), uLong(payload.size()), 1) != Z_OK) {
        throw std::runtime_error("zlib compress2 failed");
    }
    ByteWriter header;
    header.Int32(0).Int32(announcedSize);
    std::vector<uint8_t> image = header.Bytes();
    image.insert(image.end(), stream.begin(), stream.begin() + ptrdiff_t(streamSize));
    return image;
}

// This announces the true payload size.
std::vector<uint8_t> ZlibDataFile(std::span<const uint8_t> payload) {
    return ZlibDataFile(payload, int32_t(payload.size()));
}

// Any failure gives an empty vector, so an empty payload cannot be told apart from an error here.
std::vector<uint8_t> ZlibReadDataFile(std::span<const uint8_t> image) {
    if (image.size() < 8) return {};
    int32_t announced;
    // The size is read in host order from bytes 4 to 7, the same place ZlibDataFile writes it.
    std::memcpy(&announced, image.data() + 4, sizeof(announced));
    if (announced < 0) return {};
    std::vector<uint8_t> payload(size_t(announced) + 1);  // one spare byte shows a stream that runs long
    uLongf produced = uLongf(payload.size());
    if (uncompress(payload.data(), &produced, image.data() + 8, uLong(image.size() - 8)) != Z_OK) return {};
    // A stream that decodes to fewer bytes, or to the spare extra byte, does not match the header
    // and is refused.
    if (produced != uLongf(announced)) return {};
    payload.resize(produced);
    return payload;
}

// A size past the end is clamped, so the result is then the whole input.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t size) {
    return {bytes.begin(), bytes.begin() + ptrdiff_t(std::min(size, bytes.size()))};
}

// The vector is taken by value, so the caller's bytes stay as they are. An index past the end
// returns the copy unchanged.
std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes, size_t index, uint8_t mask) {
    if (index < bytes.size()) bytes[index] ^= mask;
    return bytes;
}

// A file that cannot be opened reads as an empty vector, not as an error.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // Any existing file is truncated, so a shorter prefix never keeps old bytes from a longer one.
    // A failed write throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A random name that create_directory claims atomically: a folder that exists already is never reused.
ScratchFolder::ScratchFolder() {
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_path = std::filesystem::temp_directory_path() / ("daubrix-paint-" + std::to_string(names()));
        // create_directory returns false when the name is already taken, so the loop tries a new
        // random name, up to 100 times.
        if (std::filesystem::create_directory(m_path)) return;
    }
    throw std::runtime_error("no scratch folder could be made");
}

// This only makes the path, as UTF-8 text. It creates no file.
std::string ScratchFolder::File(const std::string& name) const {
    return Utf8Text(m_path / Utf8Path(name));
}

std::filesystem::path Utf8Path(const std::string& text) {
    // The bytes are taken as char8_t, so a UTF-8 name keeps its meaning on every platform instead
    // of being read in the native narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing. A folder that cannot be removed
    // is left in place.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace tavrin::testing
