#include "ScenarioDataFolder.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "TavrinEntityTypes.h"
#include "foundation/OX_InputFile.h"

namespace aehost {

namespace {

// Far more than "scenario " and sixteen digits: a larger file is not a marker.
constexpr std::uint64_t kMarkerLimit = 256;

std::string MarkerText(std::uint64_t digest) {
    char text[48];
    std::snprintf(text, sizeof text, "scenario %016" PRIx64 "\n", digest);
    return text;
}

// A copy of the scenario's own file, as the run places it again: the run writes the same bytes over it and
// never deletes it.
bool IsPlacedCopy(const std::filesystem::path& file, const std::vector<PlacedDataFile>& placed) {
    const std::string name = file.filename().string();
    for (const PlacedDataFile& own : placed)
        if (own.name == name && FileBytes(file.string()) == FileBytes(own.source)) return true;
    return false;
}

// Only files the stores read as paint count: temporary files of cut-off writes are swept, and a folder
// named like a data file holds no paint.
bool HoldsOtherPaint(const DataFolderClaim& claim) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(claim.dataFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if (tavrin::EntityKindFromExtension(extension) && it->is_regular_file(error) &&
            !IsPlacedCopy(it->path(), claim.placed))
            return true;
    }
    if (error)
        throw std::runtime_error("cannot read the data folder " + claim.dataFolder + ": " + error.message());
    return false;
}

// False for a marker that is missing, not a regular file (a FIFO is never opened) or of another scenario.
bool MarkedAs(const std::filesystem::path& marker, const std::string& text) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(marker, error)) return false;
    std::string found, problem;
    return ReadInputText(marker.string(), kMarkerLimit, "marker", found, problem) && found == text;
}

}  // namespace

void ClaimDataFolder(const DataFolderClaim& claim) {
    const std::filesystem::path marker = std::filesystem::path(claim.root) / kDataFolderMarkerName;
    const std::string text = MarkerText(claim.digest);
    if (MarkedAs(marker, text)) return;
    if (HoldsOtherPaint(claim))
        throw DataFolderTaken("the data folder " + claim.dataFolder +
                              " holds paint files that runs of this scenario did not write (a project saved "
                              "with them needs them), which this run could write over and delete: give it " +
                              claim.option);
    if (ReplaceWhole(marker.string(), text.data(), text.size()) != WholeFileWrite::kWritten)
        throw std::runtime_error("cannot write to the data folder's root " + claim.root);
}

}  // namespace aehost
