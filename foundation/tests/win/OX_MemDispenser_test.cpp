// The pooled memory dispenser: magazines open on demand, requests are contiguous within one,
// oversized and negative requests give null, and a magazine that cannot be made changes nothing.
#include "foundation/OX_MemDispenser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

constexpr int32_t kSampleBytes = 80;
constexpr int32_t kSampleMagazine = 800000;  // 10,000 samples

TEST(OX_MemDispenser, FirstRequestOpensTheFirstMagazine) {
    OX_MemDispenser dispenser(nullptr, 1000);
    EXPECT_EQ(dispenser.MagazineCount(), 0);
    EXPECT_EQ(dispenser.MagazinesInUse(), 0);
    EXPECT_EQ(dispenser.MagazineAddress(0), nullptr);
    void* first = dispenser.GetMem(16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dispenser.MagazineCount(), 1);
    EXPECT_EQ(dispenser.MagazinesInUse(), 1);
    EXPECT_EQ(first, dispenser.MagazineAddress(0));
}

// A rewound pool serves its records again from the first magazine on and makes no new magazine until
// the ones it has are full.
TEST(OX_MemDispenser, ARewoundPoolRefillsItsMagazinesInOrder) {
    OX_MemDispenser dispenser(nullptr, 100);
    char* first = static_cast<char*>(dispenser.GetMem(60));
    char* second = static_cast<char*>(dispenser.GetMem(60));  // does not fit: the second magazine
    ASSERT_NE(second, nullptr);
    dispenser.Rewind();
    EXPECT_EQ(dispenser.MagazinesInUse(), 0);
    EXPECT_EQ(dispenser.GetMem(60), first);
    EXPECT_EQ(dispenser.GetMem(40), first + 60) << "the first magazine is empty again";
    EXPECT_EQ(dispenser.GetMem(60), second);
    EXPECT_EQ(dispenser.MagazineCount(), 2);
    EXPECT_NE(dispenser.GetMem(60), nullptr);
    EXPECT_EQ(dispenser.MagazineCount(), 3) << "a new magazine only once the kept ones are full";
}

// Samples are found by index alone: record i at magazine i / 10,000, offset (i mod 10,000) x 80.
TEST(OX_MemDispenser, EightyByteRecordsFillAMagazineWithExactlyTenThousand) {
    OX_MemDispenser dispenser(nullptr, kSampleMagazine);
    constexpr int32_t kPerMagazine = kSampleMagazine / kSampleBytes;
    for (int32_t i = 0; i < 2 * kPerMagazine + 1; ++i) {
        char* record = static_cast<char*>(dispenser.GetMem(kSampleBytes));
        ASSERT_NE(record, nullptr) << i;
        ASSERT_EQ(record, dispenser.MagazineAddress(i / kPerMagazine) + (i % kPerMagazine) * kSampleBytes)
            << i;
        std::memset(record, i & 0xFF, kSampleBytes);  // the whole record is ours (ASan checks)
        if (i % kPerMagazine == 0) {
            EXPECT_EQ(dispenser.MagazineCount(), i / kPerMagazine + 1) << i;
        }
    }
    EXPECT_EQ(dispenser.MagazineCount(), 3);
}

TEST(OX_MemDispenser, ARequestThatDoesNotFitTheRestGoesToANewMagazine) {
    OX_MemDispenser dispenser(nullptr, 100);
    char* a = static_cast<char*>(dispenser.GetMem(60));
    char* b = static_cast<char*>(dispenser.GetMem(50));
    char* c = static_cast<char*>(dispenser.GetMem(40));
    char* d = static_cast<char*>(dispenser.GetMem(11));
    EXPECT_EQ(a, dispenser.MagazineAddress(0));
    EXPECT_EQ(b, dispenser.MagazineAddress(1));
    EXPECT_EQ(c, b + 50);
    EXPECT_EQ(d, dispenser.MagazineAddress(2));
    EXPECT_EQ(dispenser.MagazinesInUse(), 3);
}

struct NullRequest {
    const char* name;
    int32_t size;
    int32_t magazinesUsed;  // after the request, on a fresh dispenser
};

TEST(OX_MemDispenser, OversizedAndNegativeRequestsGiveNull) {
    const NullRequest cases[] = {
        {"larger than a magazine: opens one, which serves the next request", 101, 1},
        {"int32 max: no wrap of the fill mark", std::numeric_limits<int32_t>::max(), 1},
        {"negative: would move the mark back", -8, 0},
    };
    for (const NullRequest& c : cases) {
        OX_MemDispenser dispenser(nullptr, 100);
        EXPECT_EQ(dispenser.GetMem(c.size), nullptr) << c.name;
        EXPECT_EQ(dispenser.MagazinesInUse(), c.magazinesUsed) << c.name;
        char* next = static_cast<char*>(dispenser.GetMem(10));
        EXPECT_EQ(next, dispenser.MagazineAddress(0)) << c.name;
        EXPECT_EQ(dispenser.MagazineCount(), 1) << c.name;
    }
}

TEST(OX_MemDispenser, LargeRequestOnAPartlyUsedMagazineDoesNotWrap) {
    OX_MemDispenser dispenser(nullptr, 100);
    ASSERT_NE(dispenser.GetMem(90), nullptr);
    EXPECT_EQ(dispenser.GetMem(std::numeric_limits<int32_t>::max() - 50), nullptr);
    EXPECT_EQ(dispenser.MagazinesInUse(), 2);
    EXPECT_EQ(static_cast<char*>(dispenser.GetMem(10)), dispenser.MagazineAddress(1));
}

TEST(OX_MemDispenser, EmptyRequestGivesTheFillMarkWithoutMovingIt) {
    OX_MemDispenser dispenser(nullptr, 100);
    char* a = static_cast<char*>(dispenser.GetMem(0));
    char* b = static_cast<char*>(dispenser.GetMem(4));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, dispenser.MagazineAddress(0));
}

// A magazine that cannot be obtained throws OX_EXCEPTION 1 and leaves the dispenser as it was.
TEST(OX_MemDispenser, AMagazineThatCannotBeMadeThrowsAndChangesNothing) {
    for (int32_t magazineSize : {0, -1}) {
        OX_MemDispenser dispenser(nullptr, magazineSize);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                dispenser.GetMem(8);
                ADD_FAILURE() << "no exception for magazine size " << magazineSize;
            } catch (OX_EXCEPTION e) {
                EXPECT_EQ(int32_t(e), 1);
            }
            EXPECT_EQ(dispenser.MagazineCount(), 0);
            EXPECT_EQ(dispenser.MagazinesInUse(), 0);
        }
    }
}

TEST(OX_MemDispenser, MovingKeepsTheMagazines) {
    OX_MemDispenser dispenser(nullptr, 100);
    char* a = static_cast<char*>(dispenser.GetMem(30));
    OX_MemDispenser moved = std::move(dispenser);
    EXPECT_EQ(moved.MagazineAddress(0), a);
    EXPECT_EQ(static_cast<char*>(moved.GetMem(10)), a + 30);
}

}  // namespace
