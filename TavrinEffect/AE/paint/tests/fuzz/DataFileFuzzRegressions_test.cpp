// Replays the inputs the data-file fuzz targets kept, and runs their checks over every single-bit flip of
// a real file and a real payload of each kind, so that the harnesses' own rules are exercised by every
// test run.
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

TEST(DataFileFuzzRegressions, EveryKeptPayloadEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(PAINT_TEST_DATA) / "payload-fuzz-regressions", ReplayDataFilePayloadInput);
}

// A payload of the kind `pick` chooses, as the seeds are made: our header writer, then filler.
std::vector<uint8_t> SeedPayload(uint8_t pick) {
    const int32_t kind = kReplayKinds[pick];
    PaintPayloadInfo header{TavrinEntityTypes(kind), 1, 4, 3, 2};
    if (kind == kTavrinBrush) header.count = header.width * header.height;
    std::vector<uint8_t> payload(size_t(*PaintDataSize(kind, header.count)) + 8, 0x5A);
    EXPECT_TRUE(WritePaintPayloadHeader(header, payload));
    return payload;
}

// The pick byte, then the payload as the payload target takes it or the file our encoder wrote of it.
std::vector<uint8_t> SeedInput(uint8_t pick, bool encoded) {
    const std::vector<uint8_t> payload = SeedPayload(pick);
    HeapBytes image;
    if (encoded) {
        EXPECT_TRUE(EncodeDataFile(payload, image));
    }
    const std::span<const uint8_t> bytes = encoded ? std::span<const uint8_t>(image.Bytes()) : payload;
    std::vector<uint8_t> input{pick};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

// Every single-bit flip of each kind's seed: in the file (where the checksum refuses nearly all) and in
// the payload (where each reaches the payload and entity decoders).
TEST(DataFileFuzzRegressions, EveryBitFlipOfEachKindsSeedEndsDefined) {
    const struct {
        const char* form;
        bool encoded;
        bool (*replay)(std::span<const uint8_t>);
    } forms[] = {{"file", true, ReplayDataFileInput}, {"payload", false, ReplayDataFilePayloadInput}};
    for (const auto& form : forms)
        for (uint8_t pick = 0; pick < std::size(kReplayKinds); ++pick) {
            const std::vector<uint8_t> input = SeedInput(pick, form.encoded);
            ASSERT_TRUE(form.replay(input)) << form.form;
            for (size_t index = 1; index < input.size(); ++index)
                for (int bit = 0; bit < 8; ++bit)
                    EXPECT_TRUE(form.replay(testing::Flipped(input, index, uint8_t(1 << bit))))
                        << form.form << " kind pick " << int(pick) << " byte " << index << " bit " << bit;
        }
}

}  // namespace
}  // namespace tavrin
