// The shared record: its bytes, and the lock-free publishing between the server and its readers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "TabletRecordSync.h"
#include "TabletServerData.h"

namespace {

OXLD_TabletServerData SampleRecord() {
    OXLD_TabletServerData record;
    record.sequence = 6;
    record.inUse = 1;
    record.x = 1.0f;         // 00 00 80 3f
    record.y = -2.0f;        // 00 00 00 c0
    record.pressure = 0.5f;  // 00 00 00 3f
    record.tiltX = 0.25f;    // 00 00 80 3e
    record.tiltY = -1.0f;    // 00 00 80 bf
    record.eraser = 1;
    record.lastUpTime = 1.5L;     // mantissa c000000000000000, exponent 3fff
    record.lastDownTime = -2.0L;  // mantissa 8000000000000000, exponent c000
    return record;
}

std::vector<int> Bytes(const TabletRecordBytes& bytes) {
    std::vector<int> out;
    for (std::byte b : bytes) out.push_back(static_cast<int>(b));
    return out;
}

TEST(TabletServerData, EncodesTheGoldenBytes) {
    const std::vector<int> expected = {
        0x06, 0,    0,    0,    0x01, 0,    0,    0,     // sequence, inUse, padding
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0,  // x, y
        0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x80, 0x3e,  // pressure, tiltX
        0x00, 0x00, 0x80, 0xbf, 0x01, 0x00, 0x00, 0x00,  // tiltY, eraser, reserved, padding
        0,    0,    0,    0,    0,    0,    0,    0xc0,
        0xff, 0x3f, 0,    0,    0,    0,    0,    0,  // lastUpTime, 80-bit then zeros
        0,    0,    0,    0,    0,    0,    0,    0x80,
        0x00, 0xc0, 0,    0,    0,    0,    0,    0,  // lastDownTime
    };
    EXPECT_EQ(Bytes(EncodeTabletRecord(SampleRecord())), expected);
}

// Guards the padding of the 80-bit times: whatever lies in the 6 bytes after them in memory never
// reaches the record.
TEST(TabletServerData, TimePaddingIsAlwaysZero) {
    OXLD_TabletServerData record = SampleRecord();
    std::memset(reinterpret_cast<std::byte*>(&record.lastUpTime) + 10, 0xAB, 6);
    const TabletRecordBytes bytes = EncodeTabletRecord(record);
    for (size_t i = 42; i < 48; ++i) EXPECT_EQ(bytes[i], std::byte{0}) << "byte " << i;
}

TEST(TabletServerData, DecodesWhatItEncodes) {
    const OXLD_TabletServerData decoded = DecodeTabletRecord(EncodeTabletRecord(SampleRecord()));
    const OXLD_TabletServerData original = SampleRecord();
    EXPECT_EQ(decoded.sequence, original.sequence);
    EXPECT_EQ(decoded.inUse, 1);
    EXPECT_EQ(decoded.x, 1.0f);
    EXPECT_EQ(decoded.y, -2.0f);
    EXPECT_EQ(decoded.pressure, 0.5f);
    EXPECT_EQ(decoded.tiltX, 0.25f);
    EXPECT_EQ(decoded.tiltY, -1.0f);
    EXPECT_EQ(decoded.eraser, 1);
    EXPECT_EQ(decoded.lastUpTime, 1.5L);
    EXPECT_EQ(decoded.lastDownTime, -2.0L);
}

TEST(TabletRecordSync, PublishedStateReadsBackWithAnEvenSequence) {
    TabletSharedRecord shared{};
    TabletRecordWriter writer(shared);
    writer.State() = SampleRecord();
    writer.Publish();
    OXLD_TabletServerData read;
    ASSERT_TRUE(ReadTabletRecord(shared, read));
    EXPECT_EQ(read.x, 1.0f);
    EXPECT_EQ(read.lastDownTime, -2.0L);
    EXPECT_EQ(read.sequence % 2, 0u);
    EXPECT_GT(read.sequence, 0u);
}

// Guards a record left mid-write (odd) by a writer that died: the next writer still ends even.
TEST(TabletRecordSync, PublishingOverAStaleOddSequenceEndsEven) {
    TabletSharedRecord shared{};
    shared.words[0] = 41;
    TabletRecordWriter writer(shared);
    writer.Publish();
    EXPECT_EQ(shared.words[0] % 2, 0u);
    OXLD_TabletServerData read;
    EXPECT_TRUE(ReadTabletRecord(shared, read));
}

// Guards the hang of the old spin lock: a record that stays mid-write makes the reader give up in
// bounded time and leave its output alone.
TEST(TabletRecordSync, ReaderGivesUpOnARecordStuckMidWrite) {
    TabletSharedRecord shared{};
    shared.words[0] = 7;
    OXLD_TabletServerData read;
    read.x = 42.0f;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadTabletRecord(shared, read));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0) << "a loaded machine may delay it, but only a hang by this much";
    EXPECT_EQ(read.x, 42.0f);
}

// One writer publishes records whose fields all follow from one counter; readers on other threads
// must never see fields of two different records.
TEST(TabletRecordSync, ReadersNeverSeeATornRecord) {
    constexpr int kWrites = 200000;
    constexpr long kMinReads =
        20000;  // the readers must overlap the writer, however the threads are scheduled
    TabletSharedRecord shared{};
    TabletRecordWriter writer(shared);
    std::atomic<bool> done{false};
    std::atomic<long> torn{0}, reads{0};
    std::vector<std::thread> readers;
    const auto readLoop = [&] {
        OXLD_TabletServerData read;
        while (!done.load()) {
            if (!ReadTabletRecord(shared, read)) continue;
            ++reads;
            const float n = read.x;
            if (read.y != 2 * n || read.pressure != n / kWrites || read.tiltX != -n ||
                read.lastDownTime != static_cast<PenTime>(n) ||
                read.lastUpTime != static_cast<PenTime>(n) + 0.5L) {
                ++torn;
            }
        }
    };
    const auto publish = [&](int i) {
        OXLD_TabletServerData& state = writer.State();
        const float n = static_cast<float>(i % kWrites);  // stays exact as a float
        state.x = n;
        state.y = 2 * n;
        state.pressure = n / kWrites;
        state.tiltX = -n;
        state.lastDownTime = static_cast<PenTime>(n);
        state.lastUpTime = static_cast<PenTime>(n) + 0.5L;
        writer.Publish();
    };
    publish(0);  // the readers start from a consistent record
    for (int r = 0; r < 3; ++r) readers.emplace_back(readLoop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 1; i <= kWrites || (reads.load() < kMinReads && std::chrono::steady_clock::now() < deadline);
         ++i) {
        publish(i);
    }
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(reads.load(), kMinReads);
}

}  // namespace
