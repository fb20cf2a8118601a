// PNG encoding with LodePNG.
#include <lodepng.h>

#include "PngBrush.h"

namespace tavrin {

bool EncodePng(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& file) {
    file.clear();
    // The pixels must be exactly width * height * 4 bytes (2 x 3 needs 24); otherwise false with
    // `file` left empty.
    if (rgba.size() != size_t(width) * height * 4) return false;
    return lodepng::encode(file, rgba.data(), width, height) == 0;
}

}  // namespace tavrin
