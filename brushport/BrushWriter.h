#pragma once
// Writer of the converted brushes: per brush a square PNG tip and a JSON settings text in the
// brush-settings layout the brush panel reads, into one output folder per brush file.

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "BrushSettingsTable.h"
#include "abraxa.h"

namespace abraxa {

/// Reads the brush file at `path` and writes its PNG tips and JSON settings into `outFolder`, with
/// progress on `log`. `settings` is emptied first and receives the reader's lists. Returns kAbrOk,
/// the reader's failure code, or kAbrCorrupted after a PNG that could not be encoded or written or a
/// settings file that could not be written (each named with why; every other file is still written).
/// A failed read is named on one line with the reader's sentence and its code.
int convert_abr_to_png(const std::string& path, const std::string& options, const std::string& outFolder,
                       std::vector<SettingsList>& settings, const Log& log);

/// The JSON key of a descriptor item under `parent`: a setting's key, "Name" for a brush name,
/// "Dual Brush" for the dual-brush object, the key itself outside any object, else empty.
std::string getDesc(const std::string& key, const std::string& parent, OnceFlags& once);

/// Replaces every `search`, scanning on after each inserted replacement.
std::string strReplace(std::string text, const std::string& search, const std::string& replacement);

/// The file's base name: the path less its last four characters and its folders, quotes removed.
std::string BrushBaseName(const std::string& path);
/// A brush name's bytes kept for a file name, with a "$$$/...=" resource prefix removed.
std::string CleanBrushName(const std::string& value);
/// The name of one brush before it is made unique: base and cleaned name, or empty.
std::string BrushFileName(const SettingsList& list, const std::string& base);
/// Makes `name` unique, ignoring case, among `given` and records it there lower-cased.
std::string UniqueName(const std::string& name, const std::string& base, std::set<std::string>& given);

/// Side of the square PNG canvas of a tip: (int) sqrt(2 m^2), m the larger of width and height.
int64_t CanvasSide(int64_t width, int64_t height);
/// Copies the tip's rows to the centre of a square canvas of `side` (8-bit RGBA, already transparent).
void PlaceTipOnCanvas(const brush& tip, int64_t side, uint8_t* canvas);
/// The tip centred on a transparent square canvas of CanvasSide, 8-bit RGBA.
std::vector<uint8_t> BuildTipCanvas(const brush& tip, int64_t& side);
/// The JSON settings text of one brush, without the terminating 0 byte.
std::string BuildSettingsJson(const SettingsList& list, bool parametric);
/// A JSON string literal of `text`: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text);

}  // namespace abraxa
