// The file formats under the host's image files (ImageFiles.cpp), one body per system: lodepng and
// OpenEXR natively (src/posix), the Windows Imaging Component on Windows (src/win, no EXR there).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "aehost/ImageFiles.h"

namespace aehost {

/// Straight RGBA in file order: 8 bits a channel, or 16 bits a channel as big-endian byte pairs.
struct RgbaPixels {
    unsigned width = 0;
    unsigned height = 0;
    bool deep = false;
    std::vector<unsigned char> bytes;
};

/// The first byte of row `y` of a world.
inline const unsigned char* WorldRow(const PF_EffectWorld& w, A_long y) {
    return static_cast<const unsigned char*>(w.data) + std::ptrdiff_t(w.rowbytes) * y;
}

/// Reads a PNG of any colour type, widened to RGBA at its own depth (8 or 16 bits). "" or an error.
std::string DecodePngFile(const std::string& path, RgbaPixels& out);
/// Writes the pixels as an RGBA PNG of their depth. "" or an error (a file that cannot be written too).
std::string EncodePngFile(const std::string& path, const RgbaPixels& pixels);
/// Reads an OpenEXR file's R, G, B and A as a float image, or an error.
ImageReadResult ReadExrFile(const std::string& path);
/// Writes a float world as an OpenEXR file. "" or an error.
std::string WriteExrFile(const std::string& path, const PF_EffectWorld& world);

}  // namespace aehost
