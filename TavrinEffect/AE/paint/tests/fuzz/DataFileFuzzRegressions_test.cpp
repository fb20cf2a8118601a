// Replays the inputs the data-file fuzz target kept, and runs its checks over every single-bit flip of
// a real file of each kind, so that the fuzz harness's own rules are exercised by every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DataFileCodec.h"
#include "DataFileReplay.h"
#include "KeptFuzzInputs.h"
#include "PaintPayload.h"
#include "PaintTestData.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(DataFileFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(PAINT_TEST_DATA) / "fuzz-regressions", ReplayDataFileInput);
}

// An input as the seeds are made: the kind's pick byte, then the file our encoder wrote.
std::vector<uint8_t> SeedInput(uint8_t pick) {
    const int32_t kind = kReplayKinds[pick];
    PaintPayloadInfo header{TavrinEntityTypes(kind), 1, 4, 3, 2};
    if (kind == kTavrinBrush) header.count = header.width * header.height;
    std::vector<uint8_t> payload(size_t(*PaintDataSize(kind, header.count)) + 8, 0x5A);
    EXPECT_TRUE(WritePaintPayloadHeader(header, payload));
    HeapBytes image;
    EXPECT_TRUE(EncodeDataFile(payload, image));
    std::vector<uint8_t> input{pick};
    input.insert(input.end(), image.Bytes().begin(), image.Bytes().end());
    return input;
}

TEST(DataFileFuzzRegressions, EveryBitFlipOfEachKindsFileEndsDefined) {
    for (uint8_t pick = 0; pick < std::size(kReplayKinds); ++pick) {
        const std::vector<uint8_t> input = SeedInput(pick);
        ASSERT_TRUE(ReplayDataFileInput(input));
        for (size_t index = 1; index < input.size(); ++index)
            for (int bit = 0; bit < 8; ++bit)
                EXPECT_TRUE(ReplayDataFileInput(testing::Flipped(input, index, uint8_t(1 << bit))))
                    << "kind pick " << int(pick) << " byte " << index << " bit " << bit;
    }
}

}  // namespace
}  // namespace tavrin
