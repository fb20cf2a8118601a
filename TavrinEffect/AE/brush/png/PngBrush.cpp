#include "PngBrush.h"

#include <dirent.h>
#include <lodepng.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tavrin {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kIhdrEnd = 24;  // signature, chunk length, "IHDR", width, height

uint32_t BigEndian32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           uint32_t(bytes[at + 3]);
}

bool NamesPng(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find(".png") != std::string::npos;
}

}  // namespace

bool ReadPngHeaderSize(std::span<const uint8_t> file, uint32_t& width, uint32_t& height) {
    if (file.size() < kIhdrEnd || std::memcmp(file.data(), kPngSignature, 8) != 0 ||
        std::memcmp(file.data() + 12, "IHDR", 4) != 0)
        return false;
    width = BigEndian32(file, 16);
    height = BigEndian32(file, 20);
    return true;
}

bool LoadPngBrushImage(const std::string& path, PngBrushImage& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    uint32_t w = 0, h = 0;
    if (!in.good() && !in.eof()) return error = "cannot read " + path, false;
    if (!ReadPngHeaderSize(file, w, h)) return error = "not a PNG file: " + path, false;
    // Checked before decoding: a header may claim a size whose pixels would exhaust memory.
    if (w > kPngBrushMaxSide || h > kPngBrushMaxSide)
        return error = std::to_string(w) + " x " + std::to_string(h) + " is larger than a brush may be",
               false;
    unsigned dw = 0, dh = 0;
    image.rgba.clear();
    image.rgba.reserve(size_t(kPngBrushMaxSide) * kPngBrushMaxSide * 4);
    if (const unsigned code = lodepng::decode(image.rgba, dw, dh, file, LCT_RGBA, 8))
        return error = lodepng_error_text(code), false;
    if (dw != w || dh != h) return error = "the image does not match its header", false;
    image.width = dw, image.height = dh;
    return true;
}

void PlacePngBrush(const PngBrushImage& image, float* texture, int32_t side) {
    const int32_t top = side / 2 - int32_t(image.height) / 2, left = side / 2 - int32_t(image.width) / 2;
    for (uint32_t i = 0; i < image.height; ++i) {
        const uint8_t* in = image.rgba.data() + size_t(i) * image.width * 4;
        float* out = texture + (size_t(top + int32_t(i)) * size_t(side) + size_t(left)) * 4;
        for (uint32_t j = 0; j < image.width; ++j, in += 4, out += 4) {
            out[0] = float(double(in[3]) / 255.0);
            out[1] = float(double(in[0]) / 255.0);
            out[2] = float(double(in[1]) / 255.0);
            out[3] = float(double(in[2]) / 255.0);
        }
    }
}

int ParseDir(const std::string& folder, std::vector<std::string>& paths) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return -1;
    const char last = folder.empty() ? '\0' : folder.back();
    const std::string prefix = last == '/' || last == '\\' || last == ':' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = prefix + name;
        struct stat info {};
        // A link is never walked as a folder, so a link back up the tree cannot loop.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (name[0] != '(') ParseDir(path, paths);
        } else if ((S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && NamesPng(name)) {
            paths.push_back(path);
        }
    }
    ::closedir(dir);
    return 0;
}

}  // namespace tavrin
