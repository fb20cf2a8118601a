// A small glue scene without the pass exporter: a card moving over a backdrop, with the UV and ID passes
// a 3D package renders for it, as image sequences.
#pragma once

#include <filesystem>
#include <string>

#include "ae/AEGP_RenderSuites.h"

namespace demoassets {

/// Writes compact rows of pixels of the given world type (.png for 8/16 bits, .exr for float). "" or an
/// error.
std::string WritePixels(const std::filesystem::path& path, int width, int height, AEGP_WorldType type,
                        void* pixels);

/// Writes card_NNNN.png, uv_NNNN.png (16 bits) and id_NNNN.png for every frame of the example into dir.
/// "" when all were written, else the file and what failed.
std::string WriteGlueAssets(const std::filesystem::path& dir);

}  // namespace demoassets
