#pragma once
// Reader of brush files (ABR versions 1, 2 and 6 to 12) and tool-preset files (TPL): the sampled tips
// as 8-bit RGBA images and the brush settings as flat lists of descriptor items. Host-free, one thread.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "Messages.h"

namespace abraxa {

/// Results of the reader and the writer.
constexpr int kAbrOk = 0;
constexpr int kAbrCannotOpen = -1;
constexpr int kAbrUnsupported = -2;
constexpr int kAbrCorrupted = -4;

/// The largest brush file read: far above real ones, below what would exhaust memory.
constexpr uint64_t kMaxBrushFileBytes = uint64_t(2) << 30;

/// One sampled tip. Pixels are R, G, B, A with R = G = B = the tint colour and A the sample value.
/// The name is the brush name in version 1 and 2 files, else the tip's 36-character identifier.
struct brush {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    std::string name;
};

/// One descriptor item: key, four-character type code and the value as text.
struct BrushParam {
    std::string key;
    std::string type;
    std::string value;
};

using SettingsList = std::vector<BrushParam>;

/// Tint mode from the options text: 2 with "-j", else 1 with "-i", else 0 (black tips).
int TintModeFromOptions(const std::string& options);

/// Reads the file at `path` and writes progress and problems to `log`. Returns kAbrOk,
/// kAbrCannotOpen, kAbrUnsupported or kAbrCorrupted; on the last two both outputs are emptied.
/// `version` receives the file's first int16 as soon as it is read.
int load_abr(const std::string& path, const std::string& options, std::vector<brush>& tips,
             std::vector<SettingsList>& settings, int& version, const Log& log);

/// The same over bytes already in memory; `path` only labels the messages. Never reads outside `bytes`.
int LoadAbrBytes(std::span<const uint8_t> bytes, const std::string& path, const std::string& options,
                 std::vector<brush>& tips, std::vector<SettingsList>& settings, int& version, const Log& log);

}  // namespace abraxa
