// PNG decoding with LodePNG.
#include <lodepng.h>

#include "PngBrush.h"
#include "foundation/OX_PngFault.h"

namespace tavrin {

bool DecodePng(std::span<const uint8_t> file, PngBrushImage& image, std::string& error) {
    unsigned width = 0, height = 0;
    // Room for the largest allowed tip, 1000 * 1000 * 4 = 4,000,000 bytes, so decoding into the
    // vector does not have to grow it.
    image.rgba.reserve(size_t(kPngBrushMaxSide) * kPngBrushMaxSide * 4);
    // Asking for LCT_RGBA at 8 bits converts any source colour type; a nonzero code is a failure,
    // worded by PngReadFault.
    if (const unsigned code =
            lodepng::decode(image.rgba, width, height, file.data(), file.size(), LCT_RGBA, 8))
        return error = "the file " + std::string(PngReadFault(code)), false;
    // The size is written only after a successful decode.
    image.width = width, image.height = height;
    return true;
}

}  // namespace tavrin
