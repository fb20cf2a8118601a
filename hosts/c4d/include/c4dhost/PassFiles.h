// Pass images on disk: "Glimmet Pass <buffer>" as <buffer>_uv_####.exr (32-bit float R, G, B) and
// "Glimmet ID <buffer>" as <buffer>_id_####.png (8-bit RGB), the normal image as image_####.png, and
// reading them back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "c4dhost/FrameRender.h"

namespace c4dhost {

/// A path from UTF-8 text, and back (file names hold buffer names, which may hold any letter).
std::filesystem::path Utf8Path(const std::string& text);
std::string Utf8Text(const std::filesystem::path& path);

/// The file name of a pass buffer at a frame, or "" for buffers that are not passes.
std::string PassFileName(const std::string& bufferName, Int32 frame);
/// The file name of the normal image at a frame: image_####.png.
std::string ImageFileName(Int32 frame);
/// Writes one pass image; returns "" or an error.
std::string WritePassFile(const std::string& path, const PassImage& image);

/// A pass file read back: 3 channels per pixel.
struct PassFile {
    Int32 width = 0, height = 0;
    std::vector<float> floats;         // EXR
    std::vector<unsigned char> bytes;  // PNG
    std::string error;
};
PassFile ReadPassFile(const std::string& path);

}  // namespace c4dhost
