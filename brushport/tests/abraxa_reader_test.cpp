// The reader over small files built by the test-side writer: format dispatch, the old format, the
// sectioned format, tool presets and the tint of the tips.

#include <gtest/gtest.h>

#include "ReaderHarness.h"

using namespace abrtest;
using abraxa::kAbrCorrupted;
using abraxa::kAbrOk;
using abraxa::kAbrUnsupported;

namespace {

// Joins the byte buffers, in order, into one buffer.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Returns the characters of s as bytes, with no terminating zero.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Builds a descriptor with a two-element "Brsh" list and two brush objects, each naming a tip by
// its identifier.
Bytes TwoBrushDescriptor(const std::string& id1, const std::string& id2) {
    DescriptorWriter d;
    d.List("Brsh", 2);
    BrushObject(d, u"First", 10, id1);
    BrushObject(d, u"Second", 20, id2);
    return d.Data();
}

struct DispatchCase {
    const char* name;
    Bytes bytes;
    int result;
    int version;
    const char* log;
};

// The first two bytes are read big-endian as the version, so text files report their character
// codes: "8B" is 0x38 0x42 = 14402, and "IM" is 0x49 0x4D = 18765 as the sub-version. Fewer than
// two bytes is a truncation, a missing sub-version reads as 0, and a TPL file also reports 14402
// because it too starts with "8B".
TEST(AbrDispatch, FormatsAndSignatures) {
    const std::vector<DispatchCase> cases = {
        {"version 3", ByteWriter().I16(3).I16(0).Data(), kAbrUnsupported, 3,
         "found unsupported ABR format 3.0\n"},
        {"version 13", ByteWriter().I16(13).I16(1).Data(), kAbrUnsupported, 13,
         "found unsupported ABR format 13.0\n"},
        {"8BIM", Text("8BIMsamp"), kAbrUnsupported, 14402, "found unsupported ABR format 14402.18765\n"},
        {"8B and nothing more", Text("8B"), kAbrUnsupported, 14402, "found unsupported ABR format 14402.0\n"},
        {"empty",
         {},
         kAbrCorrupted,
         0,
         "file is corrupted: truncated ('t.abr' ends at byte 0, before its records do)\n"},
        {"one byte",
         {1},
         kAbrCorrupted,
         0,
         "file is corrupted: truncated ('t.abr' ends at byte 1, before its records do)\n"},
        {"v1 count 0", ByteWriter().I16(1).I16(0).Data(), kAbrOk, 1,
         "t.abr: ABR format 1.0 with 0 brushes\n"},
        {"v1 count 1", OldFormatFile(1, {PatternTip(3, 2)}), kAbrOk, 1,
         "t.abr: ABR format 1.0 with 1 brush\n"},
        {"v2 count 2", OldFormatFile(2, {PatternTip(3, 2), PatternTip(1, 1)}), kAbrOk, 2,
         "t.abr: ABR format 2.0 with 2 brushes\n"},
        {"v6 without samp", Concat({ByteWriter().I16(6).I16(2).Raw("8BIMpatt").I32(0).Data()}),
         kAbrUnsupported, 6, "found unsupported file format\n"},
        {"v6 with nothing after the version", ByteWriter().I16(6).I16(2).Data(), kAbrUnsupported, 6,
         "found unsupported file format\n"},
        {"TPL without tppa", ByteWriter().Raw("8BTP").I16(1).I16(0).I32(0).Raw("8BIMtptp").I32(0).Data(),
         kAbrOk, 14402, "t.abr: TPL with 0 brushes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = Read(c.bytes);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.log, c.log);
        // A failed read must leave neither tips nor settings behind.
        if (r.result != kAbrOk) {
            EXPECT_TRUE(r.tips.empty());
            EXPECT_TRUE(r.settings.empty());
        }
    }
}

// Version 1 records hold no name, yet the reader still gives the tip one list with an empty "Nm  "
// TEXT item.
TEST(AbrOldFormat, Version1TipHasEmptyNameAndOneNameItem) {
    TipSpec tip = PatternTip(5, 3);
    ReadResult r = Read(OldFormatFile(1, {tip}));
    ASSERT_EQ(r.result, kAbrOk);
    ASSERT_EQ(r.tips.size(), 1u);
    EXPECT_EQ(r.tips[0].width, 5);
    EXPECT_EQ(r.tips[0].height, 3);
    EXPECT_EQ(r.tips[0].name, "");
    EXPECT_EQ(Alpha(r.tips[0]), tip.samples);
    ASSERT_EQ(r.settings.size(), 1u);
    ASSERT_EQ(r.settings[0].size(), 1u);
    EXPECT_EQ(r.settings[0][0].key, "Nm  ");
    EXPECT_EQ(r.settings[0][0].type, "TEXT");
    EXPECT_EQ(r.settings[0][0].value, "");
}

struct NameCase {
    std::u16string stored;
    std::string read;
};

// Each stored UTF-16 unit gives its bytes high byte first, with zero bytes dropped, so plain ASCII
// reads back unchanged and the empty name stays empty; the tip name and the settings name item
// must agree.
TEST(AbrOldFormat, Version2NamesKeepEveryByteThatIsNotZero) {
    const std::vector<NameCase> cases = {
        {u"Soft 10", "Soft 10"},
        {u"\u0141b", std::string("\x01\x41") + "b"},  // a unit above 255: its bytes, high byte first
        {u"", ""},
    };
    for (const auto& c : cases) {
        TipSpec tip = PatternTip(2, 2);
        tip.name = c.stored;
        ReadResult r = Read(OldFormatFile(2, {tip}));
        ASSERT_EQ(r.result, kAbrOk);
        EXPECT_EQ(r.tips.at(0).name, c.read);
        EXPECT_EQ(r.settings.at(0).at(0).value, c.read);
    }
}

// Every third sample holds its index modulo 256 and the rest are zero, which yields both repeat
// runs and literal runs when packed; the packed tip must match both the samples and the raw tip's
// pixels.
TEST(AbrOldFormat, PackBitsTipEqualsRawTip) {
    TipSpec raw = PatternTip(40, 9);
    raw.samples.assign(raw.samples.size(), 0);
    for (size_t i = 0; i < raw.samples.size(); i += 3)
        raw.samples[i] = static_cast<uint8_t>(i);  // runs and literals
    TipSpec packed = raw;
    packed.compression = 1;
    ReadResult r = Read(OldFormatFile(2, {raw, packed}));
    ASSERT_EQ(r.result, kAbrOk);
    ASSERT_EQ(r.tips.size(), 2u);
    EXPECT_EQ(Alpha(r.tips[1]), raw.samples);
    EXPECT_EQ(r.tips[0].pixels, r.tips[1].pixels);
}

// Five records: a 20000-row tip, a depth 1 tip, a depth 0 tip, a record of another type holding
// three bytes, and a good tip. The first four each log an unsupported line and reading goes on, so
// only the last tip comes out, while the summary still gives the header's count of 5.
TEST(AbrOldFormat, SkippedRecordsLetTheNextOneBeRead) {
    TipSpec tall;  // 20000 rows: skipped before any data is read
    tall.bottom = 20000;
    tall.right = 1;
    TipSpec depth1 = PatternTip(2, 2);
    depth1.depth = 1;
    TipSpec depth0 = PatternTip(2, 2);
    depth0.depth = 0;
    TipSpec good = PatternTip(3, 3);
    ByteWriter w;
    w.I16(1).I16(5);
    OldTipRecord(w, 1, tall);
    OldTipRecord(w, 1, depth1);
    OldTipRecord(w, 1, depth0);
    w.I16(1).I32(3).Raw("abc");  // a record of another type
    OldTipRecord(w, 1, good);
    ReadResult r = Read(w.Data());
    ASSERT_EQ(r.result, kAbrOk);
    ASSERT_EQ(r.tips.size(), 1u);
    EXPECT_EQ(Alpha(r.tips[0]), good.samples);
    std::string skipped;
    for (int i = 0; i < 4; ++i) skipped += "found unsupported brush type\n";
    EXPECT_EQ(r.log, skipped + "t.abr: ABR format 1.0 with 5 brushes\n");
}

// Each 16-bit sample is written as s followed by 255 - s; the reader keeps only the first, high
// byte, so both the raw and the packed tip read back as the 8-bit pattern.
TEST(AbrOldFormat, SixteenBitSamplesGiveTheirHighByte) {
    TipSpec tip = PatternTip(3, 2);
    tip.depth = 16;
    Bytes wide;
    for (uint8_t s : tip.samples) wide.insert(wide.end(), {s, static_cast<uint8_t>(255 - s)});
    tip.samples = wide;
    for (uint8_t compression : {0, 1}) {
        tip.compression = compression;
        ReadResult r = Read(OldFormatFile(1, {tip}));
        ASSERT_EQ(r.result, kAbrOk);
        ASSERT_EQ(r.tips.size(), 1u);
        EXPECT_EQ(Alpha(r.tips[0]), PatternTip(3, 2).samples);
    }
}

// Dropping the last byte cuts the second record short; the message names the byte where the file
// ends, which is the shortened size.
TEST(AbrOldFormat, RecordPastTheEndIsCorrupted) {
    Bytes file = OldFormatFile(1, {PatternTip(4, 4), PatternTip(4, 4)});
    file.resize(file.size() - 1);
    ReadResult r = Read(file);
    EXPECT_EQ(r.result, kAbrCorrupted);
    EXPECT_EQ(r.log, "file is corrupted: truncated ('t.abr' ends at byte " + std::to_string(file.size()) +
                         ", before its records do)\n");
    EXPECT_TRUE(r.tips.empty());
    EXPECT_TRUE(r.settings.empty());
}

// Either -i or -j, alone or together, makes the red, green and blue of every tip pixel 255; no
// option, or an unknown one such as -x, leaves them at 0. Only the colour bytes are checked, since
// the fourth byte of each pixel is the alpha.
TEST(AbrTint, OptionsChooseBlackOrWhiteTips) {
    const std::vector<std::pair<std::string, uint8_t>> cases = {
        {"", 0}, {"-i", 255}, {"-j", 255}, {"-ij", 255}, {"-x", 0}};
    for (const auto& [options, colour] : cases) {
        SCOPED_TRACE(options);
        ReadResult r = Read(OldFormatFile(1, {PatternTip(2, 2)}), options);
        ASSERT_EQ(r.tips.size(), 1u);
        for (size_t i = 0; i < r.tips[0].pixels.size(); i += 4) {
            EXPECT_EQ(r.tips[0].pixels[i], colour);
            EXPECT_EQ(r.tips[0].pixels[i + 1], colour);
            EXPECT_EQ(r.tips[0].pixels[i + 2], colour);
        }
    }
}

// Sub-versions 1 and 2 read alike: each tip takes its identifier as its name, each brush object
// becomes a list led by its "Objc" item with the brush name right after it, and each tip logs its
// number, size and identifier.
TEST(AbrSectioned, TipsAndBrushObjectsBySubVersion) {
    for (int16_t sub : {1, 2}) {
        SCOPED_TRACE(sub);
        TipSpec a = PatternTip(4, 3, 1), b = PatternTip(6, 5, 0, 9);
        a.id = TipId(1);
        b.id = TipId(2);
        Bytes desc = TwoBrushDescriptor(a.id, b.id);
        ReadResult r = Read(V6File(sub, {a, b}, &desc));
        ASSERT_EQ(r.result, kAbrOk);
        ASSERT_EQ(r.tips.size(), 2u);
        EXPECT_EQ(r.tips[0].name, a.id);
        EXPECT_EQ(Alpha(r.tips[1]), b.samples);
        ASSERT_EQ(r.settings.size(), 2u);
        EXPECT_EQ(r.settings[0][0].key, "Objc");
        EXPECT_EQ(r.settings[0][0].value, "brushPreset 2");
        EXPECT_EQ(r.settings[1][1].value, "Second");
        EXPECT_EQ(r.log, "found brush #1 with dimensions 4x3 and name " + a.id +
                             "\nfound brush #2 with dimensions 6x5 and name " + b.id +
                             "\nt.abr: ABR format 6." + std::to_string(sub) + " with 2 brushes\n");
    }
}

// With no descriptor, the reader still gives one empty list per tip, so lists and tips keep the
// same length.
TEST(AbrSectioned, WithoutDescriptorEveryTipGetsAnEmptyList) {
    TipSpec a = PatternTip(2, 2), b = PatternTip(3, 3);
    ReadResult r = Read(V6File(2, {a, b}, nullptr));
    ASSERT_EQ(r.result, kAbrOk);
    EXPECT_EQ(r.tips.size(), 2u);
    ASSERT_EQ(r.settings.size(), 2u);
    EXPECT_TRUE(r.settings[0].empty());
    EXPECT_TRUE(r.settings[1].empty());
    EXPECT_EQ(r.tips[0].name, "");  // no "$": no identifier
}

// The tip is one pixel wide, but its right edge of 9000 lies beyond 8000, which by itself marks
// the file corrupted.
TEST(AbrSectioned, RightEdgeBeyond8000IsCorrupted) {
    TipSpec tip;
    tip.left = 8999;
    tip.right = 9000;
    tip.bottom = 1;
    tip.samples = {7};
    ReadResult r = Read(V6File(2, {tip}, nullptr));
    EXPECT_EQ(r.result, kAbrCorrupted);
    EXPECT_EQ(r.log, "file is corrupted\n");
    EXPECT_TRUE(r.tips.empty());
}

// The "long" element after the three objects ends the reading, so the Bool after it never appears
// and the last list ends with C's 3.00. With no tips at all, the summary counts the three lists.
TEST(AbrSectioned, ThreeBrushObjectsGiveThreeListsAndANumberElementEndsTheItems) {
    DescriptorWriter d;
    d.List("Brsh", 4);
    BrushObject(d, u"A", 1);
    BrushObject(d, u"B", 2);
    BrushObject(d, u"C", 3);
    d.Writer().Raw("long").I32(5);  // a list element that is a number: not recognised
    d.Bool("after", 1);
    ReadResult r = Read(V6File(2, {}, &d.Data()));
    ASSERT_EQ(r.result, kAbrOk);
    ASSERT_EQ(r.settings.size(), 3u);
    EXPECT_EQ(r.settings[2].back().value, "3.00");
    EXPECT_EQ(r.log, "t.abr: ABR format 6.2 with 3 brushes\n");
}

// Presets are read in order, one list each: the first list starts with Pencil's name, and the
// second holds Chalk's name followed by its count as "3". TPL log lines give no brush number.
TEST(AbrPreset, TipsAndPresetsAreRead) {
    TipSpec a = PatternTip(3, 2, 1), b = PatternTip(2, 2);
    a.id = TipId(7);
    b.id = TipId(8);
    DescriptorWriter p1, p2;
    p1.Text("Nm  ", u"Pencil").Object("Brsh", "sampledBrush", 1).Text("sampledData", u"x");
    p2.Text("Nm  ", u"Chalk").Long("Cnt ", 3);
    ReadResult r = Read(TplFile({a, b}, {p1.Data(), p2.Data()}));
    ASSERT_EQ(r.result, kAbrOk);
    ASSERT_EQ(r.tips.size(), 2u);
    EXPECT_EQ(r.tips[0].name, a.id);
    EXPECT_EQ(Alpha(r.tips[0]), a.samples);
    ASSERT_EQ(r.settings.size(), 2u);
    EXPECT_EQ(r.settings[0][0].value, "Pencil");
    EXPECT_EQ(r.settings[1][1].value, "3");
    EXPECT_EQ(r.log, "found brush with dimensions 3x2 and name " + a.id +
                         "\nfound brush with dimensions 2x2 and name " + b.id +
                         "\nt.abr: TPL with 2 brushes\n");
}

TEST(AbrPreset, RecordWithoutIdentifierIsSkipped) {
    TipSpec noId = PatternTip(2, 2), good = PatternTip(2, 2);
    good.id = TipId(3);
    ReadResult r = Read(TplFile({noId, good}, {}));
    ASSERT_EQ(r.result, kAbrOk);
    ASSERT_EQ(r.tips.size(), 1u);
    EXPECT_EQ(r.tips[0].name, good.id);
    // The 29 characters are the unsupported line, newline included, which must come first in the
    // log.
    EXPECT_EQ(r.log.substr(0, 29), "found unsupported brush type\n");
}

// The 800 x 700 tip gives 560,000 samples, so the file alone outgrows the search window, while its
// settings, stored last, still fall inside it.
TEST(AbrPreset, SettingsAreFoundOnlyInTheWindowsAtTheEnd) {
    TipSpec big = PatternTip(800, 700);  // 560,000 bytes: the file is longer than the search window
    big.id = TipId(4);
    DescriptorWriter preset;
    preset.Text("Nm  ", u"Big").Long("Cnt ", 2);
    Bytes near = TplFile({big}, {preset.Data()});
    ReadResult r = Read(near);
    ASSERT_EQ(r.result, kAbrOk);
    EXPECT_EQ(r.tips.size(), 1u);
    ASSERT_EQ(r.settings.size(), 1u);
    EXPECT_EQ(r.settings[0][0].value, "Big");

    // 500,000 bytes after the settings start: "tptp" now lies before the last 499,990 bytes.
    Bytes far = near;
    // Half a million zero bytes after the settings push their start out of the window: the tip
    // still reads, but no settings do.
    far.insert(far.end(), 500000, 0);
    r = Read(far);
    ASSERT_EQ(r.result, kAbrOk);
    EXPECT_EQ(r.tips.size(), 1u);
    EXPECT_TRUE(r.settings.empty());
}

}  // namespace

namespace {

// A preset whose every item hides a preset start ("PbTl") in its last eight bytes, right before the next
// item: read from each start to the end of the file, the items read grow with the square of the count.
Bytes PresetPackedWithStarts(int items) {
    // Each item is 20 bytes: a zero length, the key "Cnt ", the type "doub", and an eight-byte
    // value made of "PbTl" and four zeros. So 1000 items make 20,000 bytes.
    ByteWriter w;
    for (int i = 0; i < items; ++i) w.I32(0).Raw("Cnt ").Raw("doub").Raw("PbTl").Zeros(4);
    return w.Data();
}

// Counts the items over every list the reader returned.
size_t ItemsRead(const ReadResult& r) {
    size_t items = 0;
    for (const auto& list : r.settings) items += list.size();
    return items;
}

}  // namespace

// A crafted file of 48 KB once cost seconds and hundreds of megabytes; each item is now read once, so
// the work doubles when the file doubles.
TEST(AbrPreset, PresetStartsInsideItemsCostWorkLinearInTheFileSize) {
    // The caps allow about one item per packed item, plus a little, however many hidden starts lie
    // inside; reading from each start to the end of the file would give roughly the square of the
    // item count.
    for (const int items : {1000, 2000}) {
        const ReadResult r = ReadWithin(TplFile({}, {PresetPackedWithStarts(items)}));
        ASSERT_EQ(r.result, kAbrOk) << items;
        EXPECT_LE(ItemsRead(r), size_t(items) + 1) << items << " items";
        EXPECT_LE(r.settings.size(), size_t(items) + 2) << items << " items";
    }
}

// A file cut short inside its brush records says so; the whole file reads.
TEST(AbrTruncated, ACutInsideTheRecordsSaysTheFileIsTruncated) {
    TipSpec tip = PatternTip(4, 4);
    tip.id = TipId(2);
    const Bytes v6 = V6File(2, {tip}, nullptr);
    const Bytes old = OldFormatFile(1, {PatternTip(4, 4)});
    struct Cut {
        const Bytes* whole;
        size_t at;
    };
    const Cut cuts[] = {
        {&old, 1}, {&old, 5}, {&old, old.size() / 2}, {&old, old.size() - 1}, {&v6, v6.size() / 2}};
    // Each full file must read first, so a corrupted result can only come from the cut; the cuts
    // fall after one byte, after five, halfway, and one byte short.
    for (const Cut& cut : cuts) {
        ASSERT_EQ(Read(*cut.whole).result, kAbrOk);
        const ReadResult r = Read(Bytes(cut.whole->begin(), cut.whole->begin() + std::ptrdiff_t(cut.at)));
        EXPECT_EQ(r.result, kAbrCorrupted) << cut.at;
        EXPECT_NE(r.log.find("file is corrupted: truncated"), std::string::npos)
            << "cut at " << cut.at << ": " << r.log;
    }
}
