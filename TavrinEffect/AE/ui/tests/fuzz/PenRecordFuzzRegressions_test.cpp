// Replays the inputs the pen-record fuzz target kept through the target's own checks (linked in here: a
// failed check aborts the test), and hostile numbers in a record as the client hands them on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "KeptFuzzInputs.h"
#include "PenRecordState.h"
#include "TabletRecordSync.h"

namespace {

TEST(PenRecordFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(std::filesystem::path(UI_TEST_DATA) / "pen-fuzz-regressions", FuzzTargetEndsDefined);
}

// Any local process may write the shared record: a number that is not finite, or a pressure or tilt out of
// its range, never reaches the brush dynamics as it stands. Tilts are handed on in degrees from upright.
TEST(PenRecordFuzzRegressions, HostileNumbersAreHandedOnWithinTheirRanges) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        float x, pressure, tiltX, tiltY;
        float wantX, wantPressure, wantTiltX, wantTiltY;
    };
    const Row rows[] = {
        {"as the server writes it", 40.5f, 0.25f, -0.5f, 0.75f, 40.5f, 0.25f, -45.0f, 67.5f},
        {"not a number", kNaN, kNaN, kNaN, kNaN, 0, 0, 0, 0},
        {"infinite", kInf, kInf, -kInf, kInf, 0, 0, 0, 0},
        {"beyond the ranges", 1e30f, 7.0f, -3.0f, 2.0f, 1e30f, 1.0f, -90.0f, 90.0f},
        {"below the ranges", -2.0f, -0.5f, -1.5f, -9.0f, -2.0f, 0.0f, -90.0f, -90.0f},
    };
    for (const Row& row : rows) {
        OXLD_TabletServerData record;
        record.inUse = 1, record.x = row.x, record.pressure = row.pressure;
        record.tiltX = row.tiltX, record.tiltY = row.tiltY;
        const TabletRecordBytes bytes = EncodeTabletRecord(record);
        TabletSharedRecord shared{};
        std::memcpy(shared.words, bytes.data(), bytes.size());
        OXLD_TabletServerData read;
        ASSERT_TRUE(ReadTabletRecord(shared, read)) << row.name;
        const GraphicPenStateData state = PenStateOfRecord(read);
        EXPECT_TRUE(state.inUse) << row.name;
        EXPECT_EQ(state.x, row.wantX) << row.name;
        EXPECT_EQ(state.pressure, row.wantPressure) << row.name;
        EXPECT_EQ(state.tiltX, row.wantTiltX) << row.name;
        EXPECT_EQ(state.tiltY, row.wantTiltY) << row.name;
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << row.name;
    }
}

}  // namespace
