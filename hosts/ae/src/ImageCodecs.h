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
/// The pixels as the bytes of an RGBA PNG file of their depth, into `file`. "" or an error.
std::string EncodePng(const RgbaPixels& pixels, std::string& file);
/// Reads an OpenEXR file's R, G, B and A as a float image of its display window (the data window's pixels
/// where the file puts them, transparent zero around them) with the file's channel names, or an error.
ImageReadResult ReadExrFile(const std::string& path);
/// A float world as the bytes of an OpenEXR file, into `file`. "" or an error.
std::string EncodeExr(const PF_EffectWorld& world, std::string& file);

}  // namespace aehost
