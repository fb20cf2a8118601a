// PNG writing with LodePNG.
#include <lodepng.h>

#include "PngBrush.h"

namespace tavrin {

bool EncodePngFile(const std::string& path, std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
    if (rgba.size() != size_t(width) * height * 4) return false;
    return lodepng::encode(path, rgba.data(), width, height) == 0;
}

}  // namespace tavrin
