/*
 * Builds brush-file fixtures in memory, every number big-endian. ByteWriter appends integers,
 * doubles, text and UTF-16 strings, and can overwrite an int32 written earlier; record writers
 * reserve a length with I32(0), write the body, then PatchI32 the real length. TipData turns a
 * TipSpec into its stored sample bytes, which OldTipRecord and the shared TipRecord wrap for
 * old-format, sectioned and preset files. DescriptorWriter writes items flat, so the counts given
 * to List, Object and ListObject are written as given and the caller must write that many items
 * after them. Block frames a section as "8BIM", key, int32 length, body.
 */
#include "AbrFixtureWriter.h"

#include <bit>
#include <cstdio>
#include <functional>

namespace abrtest {

ByteWriter& ByteWriter::U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
}

// Casting to uint16_t first keeps negative values in two's complement, high byte first: -1 gives
// FF FF, 2 gives 00 02.
ByteWriter& ByteWriter::I16(int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    return U8(static_cast<uint8_t>(u >> 8)).U8(static_cast<uint8_t>(u));
}

ByteWriter& ByteWriter::I32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) U8(static_cast<uint8_t>(u >> shift));
    return *this;
}

// bit_cast takes the IEEE-754 bit pattern, written most significant byte first: 1.0 gives 3F F0
// and six zero bytes.
ByteWriter& ByteWriter::F64(double v) {
    const auto u = std::bit_cast<uint64_t>(v);
    for (int shift = 56; shift >= 0; shift -= 8) U8(static_cast<uint8_t>(u >> shift));
    return *this;
}

ByteWriter& ByteWriter::Raw(const std::string& text) {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

ByteWriter& ByteWriter::Raw(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::Zeros(size_t n) {
    m_bytes.insert(m_bytes.end(), n, 0);
    return *this;
}

// The count is in UTF-16 code units, not bytes: u"ab" gives 00 00 00 02 00 61 00 62.
ByteWriter& ByteWriter::Utf16(const std::u16string& text) {
    I32(static_cast<int32_t>(text.size()));
    for (char16_t u : text) I16(static_cast<int16_t>(u));
    return *this;
}

// Fills a placeholder reserved earlier, so `at` + 4 must not exceed Size().
void ByteWriter::PatchI32(size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(u >> (24 - 8 * i));
}

// Bounds are 0, 0, height, width, so bottom - top is the row count, with one byte per sample for
// the default depth 8; at x = 1, y = 1, seed 0 the sample is 20.
TipSpec PatternTip(int32_t width, int32_t height, uint8_t compression, int seed) {
    TipSpec tip;
    tip.bottom = height;
    tip.right = width;
    tip.compression = compression;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            tip.samples.push_back(static_cast<uint8_t>((x * 7 + y * 13 + seed) & 255));
    return tip;
}

// 8 + 4 + 4 + 4 + 12 hex digits and four dashes make 36 characters; TipId(1) gives
// "00000001-0000-4000-8000-000000000001".
std::string TipId(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", n, n);
    return id;
}

namespace {

// Runs of 3 to 128 equal bytes become the count byte 1 - run, read as signed, then the byte;
// anything else becomes a literal of up to 128 bytes, headed by its length minus 1, that ends
// where three equal bytes begin. {5, 5, 5, 7} gives FE 05 00 07.
void PackRow(ByteWriter& w, const uint8_t* row, size_t n) {
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            w.U8(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(run)))).U8(row[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < n && literal < 128 &&
               !(i + literal + 2 < n && row[i + literal] == row[i + literal + 1] &&
                 row[i + literal] == row[i + literal + 2]))
            ++literal;
        w.U8(static_cast<uint8_t>(literal - 1));
        for (size_t k = 0; k < literal; ++k) w.U8(row[i + k]);
        i += literal;
    }
}

}  // namespace

// Each row is packed on its own so its byte count can go in the int16 table, which is written
// before all the packed rows; rowBytes * rows must not exceed the samples.
Bytes PackBits(const Bytes& samples, size_t rowBytes, size_t rows) {
    ByteWriter counts, data;
    for (size_t r = 0; r < rows; ++r) {
        const size_t before = data.Size();
        PackRow(data, samples.data() + r * rowBytes, rowBytes);
        counts.I16(static_cast<int16_t>(data.Size() - before));
    }
    counts.Raw(data.Data());
    return counts.Data();
}

// fileData wins over the compression setting. The row length is derived as samples / rows, so a
// 16-bit tip gets twice the bytes per row; zero rows give empty data instead of a division by
// zero.
Bytes TipData(const TipSpec& tip) {
    if (tip.fileData) return *tip.fileData;
    if (tip.compression == 0) return tip.samples;
    const size_t rows = static_cast<size_t>(tip.bottom - tip.top);
    return PackBits(tip.samples, rows == 0 ? 0 : tip.samples.size() / rows, rows);
}

// 4 int32 bounds, an int16 depth and a compression byte: 19 bytes.
static void TipHeader(ByteWriter& w, const TipSpec& tip) {
    w.I32(tip.top).I32(tip.left).I32(tip.bottom).I32(tip.right).I16(tip.depth).U8(tip.compression);
}

// The size counts everything after its own field; for a raw 3 x 1 version-1 tip that is 4 + 2 + 1
// + 8 + 19 + 3 = 37. The short bounds are the int32 bounds cut to int16.
void OldTipRecord(ByteWriter& w, int16_t version, const TipSpec& tip) {
    w.I16(2);
    const size_t sizeAt = w.Size();
    w.I32(0);
    w.I32(0).I16(25);  // misc, spacing
    if (version == 2) w.Utf16(tip.name);
    w.U8(1);  // antialiasing
    w.I16(static_cast<int16_t>(tip.top)).I16(static_cast<int16_t>(tip.left));
    w.I16(static_cast<int16_t>(tip.bottom)).I16(static_cast<int16_t>(tip.right));
    TipHeader(w, tip);
    w.Raw(TipData(tip));
    w.PatchI32(sizeAt, static_cast<int32_t>(w.Size() - sizeAt - 4));
}

Bytes OldFormatFile(int16_t version, const std::vector<TipSpec>& tips) {
    ByteWriter w;
    w.I16(version).I16(static_cast<int16_t>(tips.size()));
    for (const auto& tip : tips) OldTipRecord(w, version, tip);
    return w.Data();
}

// Four-character keys are written with length 0 and then their characters; any other key with its
// real length, so "sampledData" is preceded by 11.
void DescriptorWriter::Key(const std::string& key) {
    m_w.I32(key.size() == 4 ? 0 : static_cast<int32_t>(key.size())).Raw(key);
}

// The class id, unlike a key, always carries its length, even when it has four characters.
void DescriptorWriter::ObjectHeader(const std::string& classId, int32_t count) {
    m_w.Utf16(u"");
    m_w.I32(static_cast<int32_t>(classId.size())).Raw(classId).I32(count);
}

DescriptorWriter& DescriptorWriter::KeyAndType(const std::string& key, const std::string& type) {
    Key(key);
    m_w.Raw(type);
    return *this;
}

DescriptorWriter& DescriptorWriter::Long(const std::string& key, int32_t v) {
    KeyAndType(key, "long");
    m_w.I32(v);
    return *this;
}

// The four-character unit comes before the value.
DescriptorWriter& DescriptorWriter::UnitFloat(const std::string& key, double v, const std::string& unit) {
    KeyAndType(key, "UntF");
    m_w.Raw(unit).F64(v);
    return *this;
}

DescriptorWriter& DescriptorWriter::Double(const std::string& key, double v) {
    KeyAndType(key, "doub");
    m_w.F64(v);
    return *this;
}

DescriptorWriter& DescriptorWriter::Bool(const std::string& key, uint8_t v) {
    KeyAndType(key, "bool");
    m_w.U8(v);
    return *this;
}

// The type and value ids are written the way keys are.
DescriptorWriter& DescriptorWriter::Enum(const std::string& key, const std::string& typeId,
                                         const std::string& valueId) {
    KeyAndType(key, "enum");
    Key(typeId);
    Key(valueId);
    return *this;
}

DescriptorWriter& DescriptorWriter::Text(const std::string& key, const std::u16string& text) {
    KeyAndType(key, "TEXT");
    m_w.Utf16(text);
    return *this;
}

DescriptorWriter& DescriptorWriter::RawData(const std::string& key, const std::string& bytes) {
    KeyAndType(key, "tdta");
    m_w.I32(static_cast<int32_t>(bytes.size())).Raw(bytes);
    return *this;
}

// Only the count is written; the elements must follow, for example through ListObject.
DescriptorWriter& DescriptorWriter::List(const std::string& key, int32_t count) {
    KeyAndType(key, "VlLs");
    m_w.I32(count);
    return *this;
}

DescriptorWriter& DescriptorWriter::Object(const std::string& key, const std::string& classId,
                                           int32_t count) {
    KeyAndType(key, "Objc");
    ObjectHeader(classId, count);
    return *this;
}

// No key is written, since list elements have none.
DescriptorWriter& DescriptorWriter::ListObject(const std::string& classId, int32_t count) {
    m_w.Raw("Objc");
    ObjectHeader(classId, count);
    return *this;
}

// The tip id is widened character by character into UTF-16, which keeps the ASCII ids TipId makes
// unchanged.
DescriptorWriter& BrushObject(DescriptorWriter& d, const std::u16string& name, double diameter,
                              const std::string& tipId) {
    d.ListObject("brushPreset", 2)
        .Text("Nm  ", name)
        .Object("Brsh", tipId.empty() ? "computedBrush" : "sampledBrush", 2);
    d.UnitFloat("Dmtr", diameter);
    if (!tipId.empty()) d.Text("sampledData", std::u16string(tipId.begin(), tipId.end()));
    return d;
}

/// A tip record: int32 length, the bytes before the tip header, header and data, padding to 4.
static void TipRecord(ByteWriter& w, const TipSpec& tip,
                      const std::function<void(ByteWriter&, size_t)>& lead) {
    // The length runs from after its own field to the end of the data and leaves out the zero
    // padding: 50 bytes get 2 padding zeros, 52 get none.
    const size_t lengthAt = w.Size();
    w.I32(0);
    const size_t start = w.Size();
    lead(w, start);
    TipHeader(w, tip);
    w.Raw(TipData(tip));
    const size_t length = w.Size() - start;
    w.Zeros((4 - length % 4) % 4);
    w.PatchI32(lengthAt, static_cast<int32_t>(length));
}

// The lead holds "$" and the id when set, then zeros until it is exactly 47 bytes (sub-version 1)
// or 301 bytes, so the id part must not be longer than that.
void V6TipRecord(ByteWriter& w, int16_t subVersion, const TipSpec& tip) {
    TipRecord(w, tip, [&](ByteWriter& out, size_t start) {
        if (!tip.id.empty()) out.Raw("$").Raw(tip.id);
        out.Zeros((subVersion == 1 ? 47 : 301) - (out.Size() - start));
    });
}

static void Block(ByteWriter& w, const std::string& key, const Bytes& body) {
    w.Raw("8BIM").Raw(key).I32(static_cast<int32_t>(body.size())).Raw(body);
}

// Two int16s, version then sub-version, and then the sections in the order "samp", "patt", "desc".
Bytes V6File(int16_t subVersion, const std::vector<TipSpec>& tips, const Bytes* descriptorItems,
             int16_t version) {
    ByteWriter w, samples;
    w.I16(version).I16(subVersion);
    for (const auto& tip : tips) V6TipRecord(samples, subVersion, tip);
    Block(w, "samp", samples.Data());
    Block(w, "patt", {});
    // A null pointer leaves the "desc" section out entirely.
    if (descriptorItems) {
        ByteWriter desc;
        // version 16, empty name, class "null", one item
        // Version 16, a one-unit empty name, class "null", one top item: with the length field the
        // 26 bytes the reader skips.
        desc.I32(16).I32(1).I16(0).I32(0).Raw("null").I32(1).Raw(*descriptorItems);
        Block(w, "desc", desc.Data());
    }
    return w.Data();
}

// The lead is 20 zeros, then, when an id is set, "$", the id and 40 more zeros.
void TplTipRecord(ByteWriter& w, const TipSpec& tip) {
    TipRecord(w, tip, [&](ByteWriter& out, size_t) {
        out.Zeros(20);
        if (!tip.id.empty()) out.Raw("$").Raw(tip.id).Zeros(40);
    });
}

// The header is "8BTP", int16 1, int16 0 and int32 0; the "tptp" length and each "PbTl" length are
// left as 0 and are never patched.
Bytes TplFile(const std::vector<TipSpec>& tips, const std::vector<Bytes>& presets) {
    ByteWriter w, records;
    w.Raw("8BTP").I16(1).I16(0).I32(0);
    for (const auto& tip : tips) TplTipRecord(records, tip);
    Block(w, "tppa", records.Data());
    w.Raw("8BIM").Raw("tptp").I32(0);
    for (const auto& items : presets) w.Raw("PbTl").I32(0).Raw(items);
    return w.Data();
}

}  // namespace abrtest
