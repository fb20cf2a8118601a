// Fuzz target of the PNG brush tips read from the user's brush folder: any bytes are refused with a reason
// or decode to a tip of at most kPngBrushMaxSide on a side whose pixels fill its rows, which is then placed
// centred in its square texture as the gallery does.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PngBrush.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tavrin::PngBrushImage image;
    std::string error;
    if (!tavrin::DecodePngBrush({data, size}, "input.png", image, error)) {
        if (error.empty() || !image.rgba.empty()) std::abort();
        return 0;
    }
    if (image.width > tavrin::kPngBrushMaxSide || image.height > tavrin::kPngBrushMaxSide) std::abort();
    if (image.rgba.size() != size_t(image.width) * image.height * 4) std::abort();
    const int32_t side = tavrin::PngBrushTextureSide(image.width, image.height);
    std::vector<float> texture(size_t(side) * size_t(side) * 4, 0.0f);
    tavrin::PlacePngBrush(image, texture.data(), side);
    return 0;
}
