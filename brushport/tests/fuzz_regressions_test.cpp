// Replays every input kept in data/fuzz-regressions: each once made the reader fail (a hang, a
// sanitizer report or an undefined result) and must now end defined.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ReaderHarness.h"

using namespace abrtest;
namespace fs = std::filesystem;

namespace {

const fs::path kRegressions = fs::path(BRUSHPORT_TEST_DATA) / "fuzz-regressions";

TEST(FuzzRegressions, EveryKeptInputEndsDefined) {
    size_t replayed = 0;
    for (const auto& entry : fs::directory_iterator(kRegressions)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        for (const char* options : {"", "-i"}) ExpectDefined(ReadWithin(bytes, options));
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no inputs in " << kRegressions;
}

}  // namespace
