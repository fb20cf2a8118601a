#pragma once
// Test-side writer of brush and preset files: builds the small version 1, 2, 6 and tool-preset files
// the tests read, byte by byte, so that every field a fixture sets is visible in the test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace abrtest {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
  public:
    ByteWriter& U8(uint8_t v);
    ByteWriter& I16(int16_t v);
    ByteWriter& I32(int32_t v);
    ByteWriter& F64(double v);
    ByteWriter& Raw(const std::string& text);
    ByteWriter& Raw(const Bytes& bytes);
    ByteWriter& Zeros(size_t n);
    /// int32 unit count, then the units big-endian.
    ByteWriter& Utf16(const std::u16string& text);
    /// Writes v over the four bytes at `at`.
    void PatchI32(size_t at, int32_t v);
    size_t Size() const { return m_bytes.size(); }
    const Bytes& Data() const { return m_bytes; }

  private:
    Bytes m_bytes;
};

/// One sampled tip as a fixture writes it. Samples are depth/8 bytes each, row after row.
struct TipSpec {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int16_t depth = 8;
    uint8_t compression = 0;  // 0 raw, else PackBits
    Bytes samples;
    std::u16string name;            // version 2 files
    std::string id;                 // 36 characters in sectioned and preset files; empty writes no "$"
    std::optional<Bytes> fileData;  // written in place of the samples when set
};

/// A tip of width x height with samples (x * 7 + y * 13 + seed) & 255.
TipSpec PatternTip(int32_t width, int32_t height, uint8_t compression = 0, int seed = 0);
/// A 36-character identifier made from `n`.
std::string TipId(int n);

/// PackBits rows: int16 count per row, then each row's runs and literals.
Bytes PackBits(const Bytes& samples, size_t rowBytes, size_t rows);
/// The sample bytes of a tip as the file holds them (raw or PackBits).
Bytes TipData(const TipSpec& tip);

/// Version 1 or 2 file with one type-2 record per tip.
Bytes OldFormatFile(int16_t version, const std::vector<TipSpec>& tips);
void OldTipRecord(ByteWriter& w, int16_t version, const TipSpec& tip);

/// Descriptor items, written flat in file order.
class DescriptorWriter {
  public:
    DescriptorWriter& Long(const std::string& key, int32_t v);
    DescriptorWriter& UnitFloat(const std::string& key, double v, const std::string& unit = "#Pxl");
    DescriptorWriter& Double(const std::string& key, double v);
    DescriptorWriter& Bool(const std::string& key, uint8_t v);
    DescriptorWriter& Enum(const std::string& key, const std::string& typeId, const std::string& valueId);
    DescriptorWriter& Text(const std::string& key, const std::u16string& text);
    DescriptorWriter& RawData(const std::string& key, const std::string& bytes);
    DescriptorWriter& List(const std::string& key, int32_t count);
    DescriptorWriter& Object(const std::string& key, const std::string& classId, int32_t count);
    /// An object element of a list: "Objc" and an object header.
    DescriptorWriter& ListObject(const std::string& classId, int32_t count);
    /// A key and a type code with nothing after it.
    DescriptorWriter& KeyAndType(const std::string& key, const std::string& type);
    ByteWriter& Writer() { return m_w; }
    const Bytes& Data() const { return m_w.Data(); }

  private:
    void Key(const std::string& key);
    void ObjectHeader(const std::string& classId, int32_t count);
    ByteWriter m_w;
};

/// One brush object of a descriptor list: name, a "Brsh" object and its diameter; optional tip id.
DescriptorWriter& BrushObject(DescriptorWriter& d, const std::u16string& name, double diameter,
                              const std::string& tipId = "");

/// Sectioned file (version 6 unless given, up to 12): "samp" with the tips, an empty "patt", and "desc" with
/// `descriptorItems` when given.
Bytes V6File(int16_t subVersion, const std::vector<TipSpec>& tips, const Bytes* descriptorItems,
             int16_t version = 6);
void V6TipRecord(ByteWriter& w, int16_t subVersion, const TipSpec& tip);

/// Tool-preset file: "tppa" with the tips, then "tptp" and one "PbTl" per preset's items.
Bytes TplFile(const std::vector<TipSpec>& tips, const std::vector<Bytes>& presets);
void TplTipRecord(ByteWriter& w, const TipSpec& tip);

}  // namespace abrtest
