#include "c4dhost/PassFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "c4dhost/PassCodecs.h"
#include "foundation/OX_InputFile.h"

// Natively the files are read back with OpenEXR and lodepng, apart from the host's own writers; Windows
// builds have neither and read them with the host's own readers.
#ifndef _WIN32
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <lodepng.h>
#endif

namespace c4dhost {

namespace {

constexpr char kUvPrefix[] = "Glimmet Pass ";
constexpr char kIdPrefix[] = "Glimmet ID ";

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string FrameNumber(Int32 frame) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", frame);
    return number;
}

bool EndsWithPng(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
}

#ifndef _WIN32
PassFile ReadExr(const std::string& path) {
    PassFile out;
    try {
        Imf::InputFile file(path.c_str());
        const auto box = file.header().dataWindow();
        out.width = box.max.x - box.min.x + 1;
        out.height = box.max.y - box.min.y + 1;
        out.floats.assign(size_t(3 * out.width * out.height), 0.0f);
        Imf::FrameBuffer fb;
        const size_t xStride = 3 * sizeof(float), yStride = xStride * size_t(out.width);
        const char* channels[] = {"R", "G", "B"};
        for (int k = 0; k < 3; ++k)
            fb.insert(channels[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(out.floats.data() + k),
                                              xStride, yStride));
        file.setFrameBuffer(fb);
        file.readPixels(box.min.y, box.max.y);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

PassFile ReadPng(const std::string& path) {
    PassFile out;
    unsigned w = 0, h = 0;
    if (const unsigned err = lodepng::decode(out.bytes, w, h, path, LCT_RGB, 8))
        out.error = lodepng_error_text(err);
    out.width = Int32(w);
    out.height = Int32(h);
    return out;
}
#else
std::string ReadBytes(const std::string& path, std::string& error) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) error = "cannot read " + path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

PassFile ReadExr(const std::string& path) {
    std::string error;
    DecodedRgb<float> image = DecodeExrRgb(ReadBytes(path, error));
    return {image.width, image.height, std::move(image.pixels), {}, error.empty() ? image.error : error};
}

PassFile ReadPng(const std::string& path) {
    std::string error;
    DecodedRgb<unsigned char> image = DecodePngRgb(ReadBytes(path, error));
    return {image.width, image.height, {}, std::move(image.pixels), error.empty() ? image.error : error};
}
#endif

}  // namespace

std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string PassFileName(const std::string& bufferName, Int32 frame) {
    const std::string number = FrameNumber(frame);
    if (StartsWith(bufferName, kUvPrefix))
        return bufferName.substr(sizeof kUvPrefix - 1) + "_uv_" + number + ".exr";
    if (StartsWith(bufferName, kIdPrefix))
        return bufferName.substr(sizeof kIdPrefix - 1) + "_id_" + number + ".png";
    return "";
}

std::string ImageFileName(Int32 frame) {
    return "image_" + FrameNumber(frame) + ".png";
}

// What a user reads when a pass cannot be written, before the system's words for the cause.
constexpr char kPassCannotCreate[] = "cannot be created";
constexpr char kPassCannotWrite[] = "could not be written in full";

// Paths are UTF-8 (buffer names may hold any letter). The file goes out piece by piece into a file beside
// the path that takes its place once whole: a pass as large as the image is never held twice, and a write
// that fails or is cut short leaves the pass that stood there.
std::string WritePassFile(const std::string& path, const PassImage& image) {
    // Opening a FIFO for writing would wait for a reader forever.
    if (const std::string problem = OutputFileProblem(path, "pass file"); !problem.empty())
        return path + ": " + problem;
    std::string cause;
    const WholeFileWrite written = ReplaceWhole(
        path,
        [&image](std::FILE* file) {
            const ByteSink put = [file](const char* bytes, size_t size) {
                return std::fwrite(bytes, 1, size, file) == size;
            };
            return image.depth == 32 ? WriteExrRgb(put, image.floats.data(), image.width, image.height)
                                     : WritePngRgb(put, image.bytes.data(), image.width, image.height);
        },
        &cause);
    if (written == WholeFileWrite::kWritten) return "";
    return path + ": " + (written == WholeFileWrite::kCannotCreate ? kPassCannotCreate : kPassCannotWrite) +
           ": " + cause;
}

PassFile ReadPassFile(const std::string& path) {
    return EndsWithPng(path) ? ReadPng(path) : ReadExr(path);
}

}  // namespace c4dhost
