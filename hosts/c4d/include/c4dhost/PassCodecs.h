// The pass files' two formats, written by the host itself on every platform: OpenEXR scanline files of
// 32-bit float R, G, B without compression, and 8-bit RGB PNG. The readers take back what the writers
// make (the native tests read the same files with OpenEXR and lodepng as well). Pixels are 3 channels,
// rows top first.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace c4dhost {

std::string EncodeExrRgb(const float* rgb, int width, int height);
/// Writes the same file as EncodeExrRgb line by line into `file`; false when writing failed.
bool WriteExrRgb(std::ostream& file, const float* rgb, int width, int height);
std::string EncodePngRgb(const unsigned char* rgb, int width, int height);

/// A decoded image, or an error that says why the bytes were refused.
template <typename T>
struct DecodedRgb {
    int width = 0, height = 0;
    std::vector<T> pixels;
    std::string error;
};

/// Uncompressed scanline files whose channels are exactly B, G and R in 32-bit float.
DecodedRgb<float> DecodeExrRgb(const std::string& bytes);
/// 8-bit RGB PNG without interlacing, any row filter.
DecodedRgb<unsigned char> DecodePngRgb(const std::string& bytes);

}  // namespace c4dhost
