// Test material for paint data, built without our own writer: payloads assembled field by field at the
// offsets the data-file format fixes, files compressed by zlib, and a scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tavrin::testing {

/// Appends little-endian fields; the golden payloads are written with it, never through our structs.
class ByteWriter {
  public:
    ByteWriter& Int32(int32_t value);
    ByteWriter& Int16(int16_t value);
    ByteWriter& Float(float value);
    ByteWriter& Byte(uint8_t value);
    ByteWriter& Zeros(size_t count);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
};

/// Golden payloads of each kind whose sample i carries values derived from i (see PaintTestData.cpp);
/// the matching struct-built payloads come from the Fill*Sample functions.
std::vector<uint8_t> GoldenFramePayload(uint8_t headerFlag, int32_t width, int32_t height, int32_t count);
std::vector<uint8_t> GoldenFillPayload(uint8_t headerFlag, int32_t width, int32_t height, int32_t count);
std::vector<uint8_t> GoldenGlimmetPayload(uint8_t headerFlag, int32_t count);
std::vector<uint8_t> GoldenBrushPayload(int32_t width, int32_t height);

/// The same values through our records, for payloads built by our own writer.
void FillFrameSample(void* sample, int32_t i);
void FillFillSample(void* sample, int32_t i);
void FillGlimmetSample(void* sample, int32_t i);
void FillBrushPixel(void* pixel, int32_t i);

/// A data file made by zlib (level 1) of `payload`, announcing `announcedSize` in its header.
std::vector<uint8_t> ZlibDataFile(std::span<const uint8_t> payload, int32_t announcedSize);
std::vector<uint8_t> ZlibDataFile(std::span<const uint8_t> payload);

/// The payload of a data file as zlib's own uncompress reads it; empty when zlib refuses it.
std::vector<uint8_t> ZlibReadDataFile(std::span<const uint8_t> image);

/// The first `size` bytes (all when fewer), and a copy with byte `index` xor-ed with `mask`: the two
/// ways the damaged fixtures are cut from good files.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t size);
std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes, size_t index, uint8_t mask);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

/// The path that UTF-8 text names, and the UTF-8 text of a path: the system's paths are UTF-8 on every
/// platform, while path::string() would give the ANSI code page on Windows.
std::filesystem::path Utf8Path(const std::string& text);
std::string Utf8Text(const std::filesystem::path& path);

/// A fresh folder under the system's temporary folder, removed with its content when dropped.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    /// The UTF-8 path of `name` (UTF-8) in the folder.
    std::string File(const std::string& name) const;

  private:
    std::filesystem::path m_path;
};

}  // namespace tavrin::testing
