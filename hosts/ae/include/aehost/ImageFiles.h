// Image files of the headless host: PNG (8 and 16 bits per channel) and OpenEXR (32-bit float) in and out.
// Pixels are held as the host's worlds hold them: alpha, red, green, blue, straight colour; 16-bit channels
// 0..32768 (PNG's 0..65535 is rescaled); EXR values as written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ae/AEGP_RenderSuites.h"

namespace aehost {

/// A decoded image with compact rows (row bytes = width x pixel size).
struct HostImage {
    A_long width = 0;
    A_long height = 0;
    AEGP_WorldType type = AEGP_WorldType_NONE;
    std::vector<unsigned char> pixels;
    /// An OpenEXR file's channel names as it lists them (those beside R, G, B and A are not read); empty
    /// for PNG.
    std::vector<std::string> channels;
};

/// The image, or an error message (the image is then empty). Never throws.
struct ImageReadResult {
    HostImage image;
    std::string error;
};

/// Whether this host reads and writes OpenEXR files: the Windows one has no OpenEXR build to do it with.
#ifdef _WIN32
inline constexpr bool kHostHasExr = false;
#else
inline constexpr bool kHostHasExr = true;
#endif

/// Reads a .png (8 or 16 bits per channel; any colour type is widened to RGBA) or .exr (R, G, B, A as
/// float; missing channels read 0, alpha 1; the display window is the image, the data window's pixels lie
/// where the file puts them in it, and what lies outside the data window is transparent zero).
ImageReadResult ReadImageFile(const std::string& path);
/// Writes the world's pixels: .png for 8- and 16-bit worlds, .exr for float worlds. Returns "" or an error.
/// The file is written whole or not at all: a write that fails leaves the file that stood at `path`.
std::string WriteImageFile(const std::string& path, const PF_EffectWorld& world, AEGP_WorldType type);
/// Puts the bytes of an encoded image file at `path` (UTF-8), whole or not at all. Returns "" or an error.
std::string PutImageFile(const std::string& path, const std::string& file);

}  // namespace aehost
