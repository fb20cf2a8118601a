/*
 * Checks the byte-buffer writer and reader that serialized classes use. The writer stores text
 * with its terminating zero and integers in little-endian order at a moving position inside a
 * fixed buffer, and the reader reads them back in the same order. Both throw OXLD_SerializeError
 * rather than run past the end, and a failed read or write leaves the position where it was. The
 * reader also checks element counts against the bytes left and limits how deeply levels nest,
 * while OXLD_PrintableText turns bytes into a short printable form.
 */
#include "foundation/OXLD_SerialBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SerialWriter, WritesLittleEndianTextAndZeros) {
    // Nineteen bytes preset to 0xEE: the writes fill 3 + 8 + 4 + 1 + 2 = 18, so the last byte
    // shows whether anything ran over.
    Bytes buffer(19, 0xEE);
    OXLD_SerialWriter writer(buffer);
    writer.WriteText("ab");
    writer.WriteU64(0x0102030405060708ull);
    writer.WriteI32(-2);
    writer.WriteU8(9);
    writer.WriteZeros(2);
    EXPECT_EQ(writer.Position(), 18u);
    // -2 as a 32-bit value is FE FF FF FF in little-endian order, and the U64 comes out lowest
    // byte first, 08 down to 01.
    const Bytes expected = {'a', 'b', 0, 8, 7, 6, 5, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0xEE};
    EXPECT_EQ(buffer, expected) << "the byte after the last write stays untouched";
}

TEST(SerialWriter, RefusesToWritePastTheEnd) {
    Bytes buffer(7);
    OXLD_SerialWriter writer(buffer);
    // Seven bytes cannot hold eight, and the failed write must not advance the position.
    EXPECT_THROW(writer.WriteU64(1), OXLD_SerializeError);
    EXPECT_EQ(writer.Position(), 0u);
    writer.WriteI32(1);
    // After four bytes only three remain, too few for three letters plus their zero.
    EXPECT_THROW(writer.WriteText("abc"), OXLD_SerializeError);
}

TEST(SerialReader, ReadsWhatTheWriterWrote) {
    // 18 = 5 for the name and its zero, 8, 4, and one spare zero byte that is read at the end.
    Bytes buffer(18);
    OXLD_SerialWriter writer(buffer);
    writer.WriteText("name");
    writer.WriteU64(0xFEDCBA9876543210ull);
    writer.WriteI32(-123456);
    OXLD_SerialReader reader(buffer);
    EXPECT_EQ(reader.PeekText(), "name");
    EXPECT_EQ(reader.Position(), 0u) << "peek moved";
    // PeekText left the position at 0, so Skip(5) steps over the four letters and the terminator.
    reader.Skip(5);
    EXPECT_EQ(reader.ReadU64(), 0xFEDCBA9876543210ull);
    EXPECT_EQ(reader.ReadI32(), -123456);
    EXPECT_EQ(reader.Remaining(), 1u);
    EXPECT_EQ(reader.ReadU8(), 0);
    EXPECT_THROW(reader.ReadU8(), OXLD_SerializeError);
}

TEST(SerialReader, RefusesShortReadsWithoutMoving) {
    const Bytes bytes = {1, 2, 3};
    OXLD_SerialReader reader(bytes);
    // With three bytes every short read or skip throws, and the position stays at zero throughout.
    EXPECT_THROW(reader.ReadI32(), OXLD_SerializeError);
    EXPECT_THROW(reader.ReadU64(), OXLD_SerializeError);
    EXPECT_THROW(reader.Skip(4), OXLD_SerializeError);
    EXPECT_EQ(reader.Position(), 0u);
}

TEST(SerialReader, TextNeedsItsZeroInsideTheBytes) {
    const Bytes bytes = {'a', 'b', 'c'};
    OXLD_SerialReader reader(bytes);
    // Without a zero inside the bytes the text has no end, and an empty buffer has none either.
    EXPECT_THROW(reader.PeekText(), OXLD_SerializeError);
    const Bytes empty;
    OXLD_SerialReader emptyReader(empty);
    EXPECT_THROW(emptyReader.PeekText(), OXLD_SerializeError);
}

TEST(SerialReader, CountsMustBeNonNegativeAndFitTheBytesLeft) {
    struct Case {
        std::int32_t count;
        std::size_t each;
        std::size_t extraBytes;
        bool ok;
    };
    // Each count is written as 4 bytes followed by extraBytes, and it passes only if it is not
    // negative and count times each fits the bytes left: 2 × 8 = 16 fits 16, 3 × 8 = 24 does not,
    // and INT32_MAX × 8 is far beyond 64.
    const Case cases[] = {
        {0, 8, 0, true},           {2, 8, 16, true},          {3, 8, 16, false}, {-1, 8, 64, false},
        {INT32_MAX, 8, 64, false}, {INT32_MIN, 1, 64, false}, {5, 0, 0, true},  // records of no minimum size
                                                                                // are not bounded by the
                                                                                // bytes
    };
    for (const Case& c : cases) {
        Bytes buffer(4 + c.extraBytes);
        OXLD_SerialWriter(buffer).WriteI32(c.count);
        OXLD_SerialReader reader(buffer);
        if (c.ok) {
            EXPECT_EQ(reader.ReadCount(c.each, "record"), c.count);
        } else {
            EXPECT_THROW(reader.ReadCount(c.each, "record"), OXLD_SerializeError) << c.count;
        }
    }
}

TEST(SerialReader, NestingIsLimited) {
    const Bytes bytes;
    OXLD_SerialReader reader(bytes);
    for (int i = 0; i < OXLD_SerialReader::kMaxDepth; ++i) {
        reader.EnterLevel();
    }
    // One level past kMaxDepth throws. OXLD_SerialLevel enters on construction and leaves on
    // destruction, so the scoped one nets nothing and leaves room for exactly one more EnterLevel.
    EXPECT_THROW(reader.EnterLevel(), OXLD_SerializeError);
    reader.LeaveLevel();
    { OXLD_SerialLevel level(reader); }
    reader.EnterLevel();
}

TEST(PrintableText, ReplacesControlAndHighBytesAndCuts) {
    // The 0x01 and 0xFF bytes each become '?', and the explicit length 4 keeps the view from
    // stopping early; 100 characters are cut to 64.
    EXPECT_EQ(OXLD_PrintableText(std::string_view("a\x01\xff"
                                                  "b",
                                                  4)),
              "a??b");
    EXPECT_EQ(OXLD_PrintableText(std::string(100, 'x')).size(), 64u);
}

}  // namespace
