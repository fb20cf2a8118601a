// Hostile brush files: each read ends in bounded time with a defined result, a message, no output
// on failure and (under the address sanitizer) no report.

#include <gtest/gtest.h>

#include "ReaderHarness.h"

using namespace abrtest;
using abraxa::kAbrCorrupted;
using abraxa::kAbrOk;
using abraxa::kAbrUnsupported;

namespace {

// Offset of the first tip record's length field in a file from V6File.
constexpr size_t kFirstV6Record = 4 + 12;
// Version and sub-version take four bytes and the eight-byte "8BIMsamp" tag follows, so the
// section length sits at 4 + 8 = 12 and the first record length right after it, at 16.
constexpr size_t kV6SampLength = 4 + 8;  // the "samp" length field
// Offset of the first tip record's length field in a file from TplFile.
constexpr size_t kFirstTplRecord = 12 + 12;

// Returns a copy with v stored big-endian over the four bytes at offset at; for example, -8
// becomes FF FF FF F8. Indexing is unchecked, so at + 4 must lie within the buffer.
Bytes WithI32(Bytes bytes, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
    return bytes;
}

TipSpec WithId(TipSpec tip, int n) {
    tip.id = TipId(n);
    return tip;
}

// Builds a tip with the given edges and depth but always sixteen bytes of data, so any rectangle
// needing more, such as tinyRaw's 100 x 100, runs past its record.
TipSpec Bounds(int32_t top, int32_t left, int32_t bottom, int32_t right, int16_t depth = 8) {
    TipSpec tip;
    tip.top = top;
    tip.left = left;
    tip.bottom = bottom;
    tip.right = right;
    tip.depth = depth;
    tip.fileData = Bytes(16, 1);
    return tip;
}

// The expected outcome of one hostile file: the result code, the text the log must start with, and
// how many tips come out.
struct HostileCase {
    const char* name;
    Bytes bytes;
    int result;
    const char* logStart;
    size_t tips;
};

std::vector<HostileCase> HostileCases() {
    // good carries an identifier, without which a TPL record is skipped; each fixture holds two
    // tips so that a broken first tip still leaves the second to read.
    const TipSpec good = WithId(PatternTip(3, 3), 1);
    const Bytes v6 = V6File(2, {good, good}, nullptr);
    const Bytes tpl = TplFile({good, good}, {});
    const Bytes old = OldFormatFile(1, {PatternTip(2, 2), PatternTip(2, 2)});
    TipSpec longRows = PatternTip(2, 2, 1);  // row 0 gives four bytes, row 1 two more: past the buffer
    longRows.fileData = Bytes{0, 2, 0, 2, 0xFD, 9, 0xFF, 4};
    TipSpec shortRows = PatternTip(2, 2, 1);  // one byte in all
    shortRows.fileData = Bytes{0, 2, 0, 0, 0x00, 5};
    TipSpec runsOut = PatternTip(2, 2, 1);  // row counts promise more bytes than the record holds
    runsOut.fileData = Bytes{0, 50, 0, 50, 0x7F, 1};
    TipSpec overExpanding = Bounds(0, 0, 4000, 4000);  // 16M samples from a few bytes
    overExpanding.compression = 1;
    overExpanding.fileData = Bytes(8000, 0);
    TipSpec tinyRaw = Bounds(0, 0, 100, 100);
    TipSpec hugeName = PatternTip(2, 2);
    hugeName.name = u"x";
    // Offset 4 + 2 + 4 + 4 + 2 = 16 is the name count of the single tip's record; 0x7fffffff there
    // promises a name far longer than the file.
    Bytes hugeNameFile = WithI32(OldFormatFile(2, {hugeName}), 4 + 2 + 4 + 4 + 2, 0x7fffffff);
    // A broken length or section makes the file corrupted with no tips, while a bad tip inside an
    // intact record is skipped with a message and the good tip after it is kept. Depth 32 is
    // skipped, but depth 33 makes the file corrupted. (1 << 16) | 9 writes version 1 and count 9
    // into the first four bytes, which is more records than the file holds.
    return {
        {"v6 record length negative", WithI32(v6, kFirstV6Record, -8), kAbrCorrupted, "file is corrupted", 0},
        {"v6 record length past the end", WithI32(v6, kFirstV6Record, 0x7ffffff0), kAbrCorrupted,
         "file is corrupted", 0},
        {"v6 samp length negative", WithI32(v6, kV6SampLength, -100), kAbrOk,
         "t.abr: ABR format 6.2 with 0 brushes", 0},
        {"v6 samp length huge", WithI32(v6, kV6SampLength, 0x7fffffff), kAbrCorrupted, "found brush #1", 0},
        {"block length negative before samp",
         ByteWriter().I16(6).I16(2).Raw("8BIMpatt").I32(-12).Raw("8BIMsamp").I32(0).Data(), kAbrUnsupported,
         "found unsupported file format", 0},
        {"old record size negative", WithI32(old, 6, -6), kAbrCorrupted, "file is corrupted", 0},
        {"old count beyond the records", WithI32(old, 0, (1 << 16) | 9), kAbrCorrupted, "file is corrupted",
         0},
        {"tpl record length negative", WithI32(tpl, kFirstTplRecord, -4), kAbrOk,
         "found unsupported brush type", 1},
        {"tpl tips section huge", WithI32(tpl, kFirstTplRecord - 4, 0x7fffffff), kAbrOk, "found brush with",
         2},
        {"v6 left far negative", V6File(2, {WithId(Bounds(0, INT32_MIN, 2, 100), 2), good}, nullptr), kAbrOk,
         "found unsupported brush type", 1},
        {"v6 top far negative", V6File(2, {WithId(Bounds(INT32_MIN, 0, INT32_MAX, 2), 2), good}, nullptr),
         kAbrOk, "found unsupported brush type", 1},
        {"v6 bottom above top", V6File(2, {WithId(Bounds(10, 0, 2, 2), 2), good}, nullptr), kAbrOk,
         "found unsupported brush type", 1},
        {"v6 empty tip", V6File(2, {WithId(Bounds(0, 0, 0, 2), 2), good}, nullptr), kAbrOk,
         "found unsupported brush type", 1},
        {"v6 depth 1", V6File(2, {WithId(Bounds(0, 0, 2, 2, 1), 2), good}, nullptr), kAbrOk,
         "found unsupported brush type", 1},
        {"v6 depth 0", V6File(2, {WithId(Bounds(0, 0, 2, 2, 0), 2), good}, nullptr), kAbrOk,
         "found unsupported brush type", 1},
        {"v6 depth 32", V6File(2, {WithId(Bounds(0, 0, 1, 1, 32), 2), good}, nullptr), kAbrOk,
         "found unsupported brush type", 1},
        {"v6 depth 33", V6File(2, {WithId(Bounds(0, 0, 1, 1, 33), 2), good}, nullptr), kAbrCorrupted,
         "file is corrupted", 0},
        {"v6 depth negative", V6File(2, {WithId(Bounds(0, 0, 1, 1, -8), 2), good}, nullptr), kAbrOk,
         "found unsupported brush type", 1},
        {"v6 raw data past the record", V6File(2, {WithId(tinyRaw, 2)}, nullptr), kAbrCorrupted,
         "file is corrupted", 0},
        {"v6 PackBits beyond any expansion", V6File(2, {WithId(overExpanding, 2)}, nullptr), kAbrCorrupted,
         "file is corrupted", 0},
        {"old PackBits rows decode long", OldFormatFile(1, {longRows}), kAbrOk, "t.abr", 1},
        {"old PackBits rows decode short", OldFormatFile(1, {shortRows}), kAbrOk, "t.abr", 1},
        {"old PackBits rows run out", OldFormatFile(1, {runsOut}), kAbrCorrupted, "file is corrupted", 0},
        {"old width beyond any tip", OldFormatFile(1, {Bounds(0, 0, 1, 0x40000000)}), kAbrOk,
         "found unsupported brush type", 0},
        {"v2 name count huge", hugeNameFile, kAbrCorrupted, "file is corrupted", 0},
    };
}

TEST(AbrHostile, EachEndsWithADefinedResultAndMessage) {
    for (const auto& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        ReadResult r = ReadWithin(c.bytes);
        ExpectDefined(r);
        EXPECT_EQ(r.result, c.result);
        // rfind from position 0 can only match at the start, so this checks that the log begins
        // with logStart.
        EXPECT_EQ(r.log.rfind(c.logStart, 0), 0u) << r.log;
        EXPECT_EQ(r.tips.size(), c.tips);
    }
}

// Rows are PackBits. A byte n from 0 to 127 copies n + 1 literals, and n from -1 to -127 repeats
// the next byte 1 - n times. In longRows, 0xFD (-3) gives four 9s, filling the 2 x 2 buffer, so
// row 1's two 4s are cut. In shortRows, one literal 5 is read and the rest stays 0.
TEST(AbrHostile, PackBitsRowsThatDecodeLongOrShortAreCutOrZeroFilled) {
    TipSpec longRows = PatternTip(2, 2, 1);
    longRows.fileData = Bytes{0, 2, 0, 2, 0xFD, 9, 0xFF, 4};
    EXPECT_EQ(Alpha(Read(OldFormatFile(1, {longRows})).tips.at(0)), (Bytes{9, 9, 9, 9}));
    TipSpec shortRows = PatternTip(2, 2, 1);
    shortRows.fileData = Bytes{0, 2, 0, 0, 0x00, 5};
    EXPECT_EQ(Alpha(Read(OldFormatFile(1, {shortRows})).tips.at(0)), (Bytes{5, 0, 0, 0}));
    TipSpec noop = PatternTip(2, 1, 1);  // -128 does nothing and takes one byte of the row's count
    noop.fileData = Bytes{0, 4, 0x80, 0x01, 3, 4};
    EXPECT_EQ(Alpha(Read(OldFormatFile(1, {noop})).tips.at(0)), (Bytes{3, 4}));
}

// Reads every proper prefix of three valid files, from empty up to one byte short; each prefix
// must end defined and give no more tips than the whole file. The work grows with the square of
// the file size.
TEST(AbrHostile, EveryPrefixOfValidFilesEndsDefined) {
    TipSpec a = WithId(PatternTip(5, 4, 1), 1), b = WithId(PatternTip(3, 2), 2);
    a.name = u"Soft";
    DescriptorWriter d;
    d.List("Brsh", 2);
    BrushObject(d, u"One", 5, a.id);
    BrushObject(d, u"Two", 6, b.id);
    DescriptorWriter preset;
    preset.Text("Nm  ", u"P").Object("Brsh", "sampledBrush", 1).Text("sampledData", u"x");
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"v2", OldFormatFile(2, {a, b})},
        {"v6", V6File(2, {a, b}, &d.Data())},
        {"tpl", TplFile({a, b}, {preset.Data(), preset.Data()})},
    };
    for (const auto& [name, full] : files) {
        const size_t fullTips = Read(full).tips.size();
        ASSERT_EQ(fullTips, 2u) << name;
        for (size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(std::string(name) + " prefix " + std::to_string(n));
            ReadResult r = ReadWithin(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
            ExpectDefined(r);
            EXPECT_LE(r.tips.size(), fullTips);
            // Stops at the first failing prefix so that one failure does not flood the log with
            // thousands of repeats.
            if (HasFailure()) return;
        }
    }
}

}  // namespace
