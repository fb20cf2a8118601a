// The pass files' two formats, written by the host itself on every platform: OpenEXR scanline files of
// 32-bit float R, G, B without compression, and 8-bit RGB PNG. The readers take back what the writers
// make (the native tests read the same files with OpenEXR and lodepng as well). Pixels are 3 channels,
// rows top first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace c4dhost {

/// Takes the next piece of a file; false when it could not, which ends the write.
using ByteSink = std::function<bool(const char* bytes, size_t size)>;

/// Hands the file to `put` line by line: beside the pixels only the header, the line offsets and one
/// line are held. False when `put` failed.
bool WriteExrRgb(const ByteSink& put, const float* rgb, int width, int height);
/// Hands the file to `put`; its compressed image data is made whole first (one IDAT chunk). False when
/// `put` failed.
bool WritePngRgb(const ByteSink& put, const unsigned char* rgb, int width, int height);
/// The bytes that the writers hold beside the pixels at most while they write an image of this size.
int64_t ExrWriteMemory(int width, int height);
int64_t PngWriteMemory(int width, int height);
/// The whole file in memory, as the writers hand it out.
std::string EncodeExrRgb(const float* rgb, int width, int height);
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
