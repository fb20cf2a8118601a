// The host-free part of the data-file import modules: the identifier in a file name, the stored options
// record of both systems, and the module information of the four variants.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "parsers/TavrinParserOptions.h"
#include "parsers/TavrinParserUID.h"
#include "parsers/TavrinParserVariant.h"

namespace {

using tavrin::PathSeparators;

// One path case: name labels a failure, and uid is the expected result, 0 for a refused path.
struct UIDCase {
    const char* name;
    std::u16string path;
    PathSeparators separators;
    uint64_t uid;
};

// The rows cover both separator sets, underscores, a missing extension, too-short and empty paths,
// non-digit and empty digit runs, the other system's separator, the uint64_t limit and one past
// it, and non-ASCII folders before the digits.
TEST(ParserUID, IdentifierOfAPathTable) {
    const UIDCase cases[] = {
        {"macOS path", u"/cache/12345.tqf", PathSeparators::MacOS, 12345},
        {"underscore before the digits", u"/cache/cache_987.tqp", PathSeparators::MacOS, 987},
        {"Windows path", u"C:\\x\\555.tqg", PathSeparators::Windows, 555},
        {"Windows path with underscore", u"C:\\Daubrix\\run_42.tqb", PathSeparators::Windows, 42},
        {"no separator at all", u"77777.tqf", PathSeparators::MacOS, 77777},
        {"no extension", u"/cache/31415", PathSeparators::MacOS, 31415},
        {"four units", u"/1.t", PathSeparators::MacOS, 0},
        {"empty", u"", PathSeparators::MacOS, 0},
        {"letter before the dot is refused", u"/cache/12a.tqf", PathSeparators::MacOS, 0},
        {"no digits before the dot", u"/cache/.tqf", PathSeparators::MacOS, 0},
        {"backslash is no separator on macOS", u"/c/x\\555.tqg", PathSeparators::MacOS, 0},
        {"slash is no separator on Windows", u"C:\\x/555.tqg", PathSeparators::Windows, 0},
        {"largest identifier", u"/c/18446744073709551615.tqf", PathSeparators::MacOS,
         18446744073709551615ull},
        {"one past the largest", u"/c/18446744073709551616.tqf", PathSeparators::MacOS, 0},
        {"non-ASCII folder", u"/Users/J\u00FCrgen/\u65E5\u672C/88.tqf", PathSeparators::MacOS, 88},
    };
    // Streams the case name into the failure message so a failing row names itself.
    for (const UIDCase& c : cases) EXPECT_EQ(tavrin::ParseUIDFromPath(c.path, c.separators), c.uid) << c.name;
}

// Reads `width` bytes at `at` as a little-endian unsigned value, matching the order
// WriteLittleEndian writes.
uint64_t ReadLittle(const std::vector<uint8_t>& bytes, std::size_t at, std::size_t width) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= uint64_t(bytes[at + i]) << (8 * i);
    return value;
}

// One layout's expectations: its record size and the offset, width and value of each field.
struct LayoutCase {
    tavrin::OptionsLayout layout;
    std::size_t size;
    // offset, width, value of every non-zero field
    std::vector<std::tuple<std::size_t, std::size_t, uint64_t>> fields;
};

// The expected positions are written out independently of the field table, so a moved field or
// changed value fails here.
TEST(ParserOptions, BothLayoutsHoldTheirFieldsAtTheirOffsetsAndZeroElsewhere) {
    const LayoutCase cases[] = {
        {tavrin::OptionsLayout::MacOS,
         368,
         {{264, 8, 720}, {272, 8, 480}, {280, 8, 2880}, {288, 8, 1}, {304, 2, 32}, {360, 4, 0}, {364, 4, 1}}},
        {tavrin::OptionsLayout::Windows,
         336,
         {{264, 4, 720}, {268, 4, 480}, {272, 4, 2880}, {276, 4, 1}, {288, 2, 32}, {328, 4, 0}, {332, 4, 1}}},
    };
    for (const LayoutCase& c : cases) {
        // Checks the record size first, because the loops below index by it.
        ASSERT_EQ(tavrin::OptionsRecordSize(c.layout), c.size);
        // Prefilled with 0xEE so that any byte the writer skipped shows up as nonzero instead of
        // passing by chance.
        std::vector<uint8_t> record(c.size, 0xEE);
        ASSERT_TRUE(tavrin::WriteDefaultOptions(record, c.layout));
        // Marks the bytes of each listed field; every unmarked byte must then be 0, which checks
        // the gaps between fields.
        std::vector<bool> covered(c.size, false);
        for (const auto& [offset, width, value] : c.fields) {
            EXPECT_EQ(ReadLittle(record, offset, width), value) << "offset " << offset;
            for (std::size_t i = 0; i < width; ++i) covered[offset + i] = true;
        }
        for (std::size_t i = 0; i < c.size; ++i) {
            if (!covered[i]) {
                EXPECT_EQ(record[i], 0) << "byte " << i << " of layout " << c.size;
            }
        }
    }
}

TEST(ParserOptions, ATooSmallRecordIsLeftAlone) {
    // 335 is one byte short of the Windows size 336.
    std::vector<uint8_t> record(335, 0xEE);
    EXPECT_FALSE(tavrin::WriteDefaultOptions(record, tavrin::OptionsLayout::Windows));
    // The size check comes before zeroing, so the first byte keeps its fill.
    EXPECT_EQ(record[0], 0xEE);
}

TEST(ParserOptions, AFlatRecordIsCopiedAtMostToTheSmallerSize) {
    // A record stored by the Windows build, opened by the macOS build: 336 of 368 bytes; the rest stays
    // clear.
    std::vector<uint8_t> flat(tavrin::kWindowsOptionsSize, 0x5A);
    // Four bytes past the span let the test see that nothing is written beyond it.
    std::vector<uint8_t> record(tavrin::kMacOptionsSize + 4, 0);
    EXPECT_EQ(tavrin::CopyFlatOptions(flat, std::span<uint8_t>(record.data(), tavrin::kMacOptionsSize)),
              tavrin::kWindowsOptionsSize);
    // The last copied byte holds the source fill, and the first byte after the copy stays 0.
    EXPECT_EQ(record[tavrin::kWindowsOptionsSize - 1], 0x5A);
    EXPECT_EQ(record[tavrin::kWindowsOptionsSize], 0);
    // The other way: a 368-byte record into a 336-byte one writes nothing past its end.
    std::vector<uint8_t> big(tavrin::kMacOptionsSize, 0x77);
    // Again four spare bytes past the 336-byte span catch any write beyond it.
    std::vector<uint8_t> small(tavrin::kWindowsOptionsSize + 4, 0);
    EXPECT_EQ(tavrin::CopyFlatOptions(big, std::span<uint8_t>(small.data(), tavrin::kWindowsOptionsSize)),
              tavrin::kWindowsOptionsSize);
    // Byte 336 lies outside the span, so it must still be 0 after copying from the 368-byte
    // record.
    EXPECT_EQ(small[tavrin::kWindowsOptionsSize], 0);
}

// One variant's expectations: kind number, four-character type code, extension, module name,
// registration name and options name.
struct VariantCase {
    int kind;
    const char* code;
    const char* extension;
    const char* name;
    const char* registration;
    const char* flatName;
};

TEST(ParserVariant, ModuleInformationOfTheFourVariants) {
    const VariantCase cases[] = {
        {1, "TQF_", ".tqf", "Daubrix Frame", "Daubrix Frame IO", "flattened_options"},
        {2, "TQP_", ".tqp", "Daubrix Fill", "Daubrix Frame IO", "flattned_options"},
        {3, "TQG_", ".tqg", "Daubrix Glue", "Daubrix Glue IO", "flattened_options"},
        {4, "TQB_", ".tqb", "Daubrix Brush", "Daubrix Brush IO", "flattened_options"},
    };
    for (const VariantCase& c : cases) {
        // Compared by content, since the table's strings need not be the same pointers as the
        // test's literals.
        const tavrin::TavrinParserVariant& variant = tavrin::ParserVariant(c.kind);
        EXPECT_STREQ(variant.registrationName, c.registration);
        EXPECT_STREQ(variant.flatOptionsName, c.flatName);
        const AEIO_ModuleInfo info = tavrin::MakeModuleInfo(variant);
        // Packs the code big-endian, first character in the high byte, so "TQF_" becomes 'T' << 24
        // | 'Q' << 16 | 'F' << 8 | '_'.
        const A_long code =
            A_long((uint32_t(uint8_t(c.code[0])) << 24) | (uint32_t(uint8_t(c.code[1])) << 16) |
                   (uint32_t(uint8_t(c.code[2])) << 8) | uint32_t(uint8_t(c.code[3])));
        EXPECT_EQ(info.sig, code) << c.name;
        EXPECT_STREQ(info.name, c.name);
        // Flags, size limits and counts are the same for every variant.
        EXPECT_EQ(info.flags, 0x10045);
        EXPECT_EQ(info.flags2, 0);
        EXPECT_EQ(info.max_width, 30000);
        EXPECT_EQ(info.max_height, 30000);
        EXPECT_EQ(info.num_filetypes, 1);
        EXPECT_EQ(info.num_extensions, 1);
        EXPECT_EQ(info.num_clips, 0);
        EXPECT_EQ(info.num_aux_extensionsS, 0);
        EXPECT_EQ(info.create_kind.mac.type, code);
        EXPECT_EQ(info.create_kind.mac.creator, AEIO_ANY_CREATOR);
        // The extension is stored with its leading dot, as in ".tqf".
        EXPECT_STREQ(info.create_ext.ext.extension, c.extension);
        EXPECT_EQ(info.read_kinds[0].mac.type, code);
        EXPECT_EQ(info.read_kinds[0].mac.creator, AEIO_ANY_CREATOR);
        EXPECT_STREQ(info.read_kinds[1].ext.extension, c.extension);
        EXPECT_STREQ(info.read_kinds[2].ext.extension, c.extension);
        // The fourth read kind is not set and must stay zeroed.
        EXPECT_EQ(info.read_kinds[3].mac.type, 0);
    }
    // Kind 5 is past the four table entries, so the lookup throws.
    EXPECT_THROW(tavrin::ParserVariant(5), std::out_of_range);
}

}  // namespace
