// A run's data folder is its own. A run names its paint entities after its fixed timeline, so every run of
// a scenario writes the same data files (the promise of byte-for-byte runs); a run of another scenario into
// the folder would name its paint alike, write over the files a saved project of the first run names, and
// delete them at its end when it does not save. A marker beside the data folder, in the run's data root,
// names the scenario that paints there.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScenarioData.h"

namespace aehost {

/// The marker's file name in the data root; it holds "scenario <digest in hex>".
inline constexpr char kDataFolderMarkerName[] = ".daubrix-scenario";

/// A folder the command line gave that the run may not use: the run is refused before anything loads,
/// and the command line is to name another folder.
class FolderRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A data folder that holds paint this scenario's runs did not write.
class DataFolderTaken : public FolderRefused {
  public:
    using FolderRefused::FolderRefused;
};

struct DataFolderClaim {
    std::string root;                    ///< the data root of the run (--cache): the marker goes here
    std::string dataFolder;              ///< the folder under it where the plug-ins keep their data files
    std::uint64_t digest = 0;            ///< the scenario's (Scenario::digest)
    std::vector<PlacedDataFile> placed;  ///< copies of the scenario's own files, which it may meet there
    std::string option;                  ///< what the command line gives to use another folder
};

/// Takes the data folder for the scenario. Throws DataFolderTaken, naming the folder and the option, when
/// the root is not marked as the scenario's and the folder holds paint data files other than unchanged
/// copies of the scenario's own; otherwise marks the root (a folder without such files may change hands).
/// Throws std::runtime_error when the folder cannot be read or the root marked.
void ClaimDataFolder(const DataFolderClaim& claim);

}  // namespace aehost
