#pragma once
// The reverse direction: a PNG image written as a version-1 brush file with one sampled tip.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "Messages.h"

namespace abraxa {

/// A grey 8-bit tip to be saved.
struct GreyTip {
    std::vector<uint8_t> samples;
    int32_t width = 0;
    int32_t height = 0;
};

/// Grey samples (299 R + 587 G + 114 B) / 1000 of 8-bit RGBA pixels, inverted with `invert`.
GreyTip GreyTipFromRgba(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool invert);

/// The bytes of a version-1 brush file holding `tips`, raw 8-bit samples.
std::vector<uint8_t> EncodeVersion1Abr(const std::vector<GreyTip>& tips);

/// Writes `tips` as a version-1 brush file at `path`: 0, or -1 when it cannot be created or written in full.
int save_abr(const std::string& path, const std::vector<GreyTip>& tips, const Log& log);

/// Decodes the PNG at `pngPath` and saves it beside it with the extension ".abr"; 0 or -1.
int convert_png_to_abr(const std::string& pngPath, const std::string& options, const Log& log);

}  // namespace abraxa
