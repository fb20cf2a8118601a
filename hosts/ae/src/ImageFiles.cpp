#include "aehost/ImageFiles.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <lodepng.h>

#include <cmath>
#include <cstring>
#include <exception>

namespace aehost {

namespace {

constexpr char kErrorUnknownExtension[] = "not a .png or .exr file";
constexpr char kErrorImageSize[] = "image size outside 1 to 30000 pixels";
// The largest layer the host accepts.
constexpr A_long kMaxSide = 30000;
constexpr char kErrorWrongDepthForFile[] = "PNG holds 8- or 16-bit worlds, EXR float worlds";

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

const unsigned char* Row(const PF_EffectWorld& w, A_long y) {
    return static_cast<const unsigned char*>(w.data) + std::ptrdiff_t(w.rowbytes) * y;
}

// PNG's 16-bit range 0..65535 against the host's 0..32768, rounded both ways so a host value survives.
A_u_short From65535(unsigned v) {
    return A_u_short((v * 32768u + 32767u) / 65535u);
}
unsigned To65535(A_u_short v) {
    return (unsigned(std::min<A_u_short>(v, 32768)) * 65535u + 16384u) / 32768u;
}

ImageReadResult ReadPng(const std::string& path) {
    ImageReadResult result;
    std::vector<unsigned char> file;
    if (unsigned err = lodepng::load_file(file, path)) return {{}, lodepng_error_text(err)};
    lodepng::State state;
    unsigned w = 0, h = 0;
    if (unsigned err = lodepng_inspect(&w, &h, &state, file.data(), file.size()))
        return {{}, lodepng_error_text(err)};
    const bool deep = state.info_png.color.bitdepth == 16;
    std::vector<unsigned char> rgba;
    if (unsigned err = lodepng::decode(rgba, w, h, file, LCT_RGBA, deep ? 16 : 8))
        return {{}, lodepng_error_text(err)};
    HostImage& image = result.image;
    image.width = A_long(w), image.height = A_long(h);
    image.type = deep ? AEGP_WorldType_16 : AEGP_WorldType_8;
    const size_t count = size_t(w) * h;
    image.pixels.resize(count * (deep ? 8 : 4));
    for (size_t i = 0; i < count; ++i) {
        if (!deep) {
            const unsigned char* s = &rgba[i * 4];
            PF_Pixel p{s[3], s[0], s[1], s[2]};
            std::memcpy(&image.pixels[i * 4], &p, 4);
            continue;
        }
        const unsigned char* s = &rgba[i * 8];
        const auto c = [&](int k) { return From65535(unsigned(s[2 * k]) << 8 | s[2 * k + 1]); };
        PF_Pixel16 p{c(3), c(0), c(1), c(2)};
        std::memcpy(&image.pixels[i * 8], &p, 8);
    }
    return result;
}

std::string WritePng(const std::string& path, const PF_EffectWorld& world, bool deep) {
    std::vector<unsigned char> rgba(size_t(world.width) * world.height * (deep ? 8 : 4));
    size_t o = 0;
    for (A_long y = 0; y < world.height; ++y)
        for (A_long x = 0; x < world.width; ++x) {
            if (!deep) {
                const PF_Pixel p = reinterpret_cast<const PF_Pixel*>(Row(world, y))[x];
                for (A_u_char c : {p.red, p.green, p.blue, p.alpha}) rgba[o++] = c;
                continue;
            }
            const PF_Pixel16 p = reinterpret_cast<const PF_Pixel16*>(Row(world, y))[x];
            for (A_u_short c : {p.red, p.green, p.blue, p.alpha}) {
                const unsigned v = To65535(c);
                rgba[o++] = (unsigned char)(v >> 8), rgba[o++] = (unsigned char)(v & 255);
            }
        }
    const unsigned err =
        lodepng::encode(path, rgba, unsigned(world.width), unsigned(world.height), LCT_RGBA, deep ? 16 : 8);
    return err == 0 ? "" : lodepng_error_text(err);
}

// Channel slices over interleaved float ARGB pixels.
void AddSlices(Imf::FrameBuffer& fb, float* base, A_long width, bool fillAlpha) {
    const size_t xStride = sizeof(PF_PixelFloat), yStride = xStride * size_t(width);
    const char* names[] = {"A", "R", "G", "B"};
    for (int k = 0; k < 4; ++k)
        fb.insert(names[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(base + k), xStride, yStride, 1, 1,
                                       k == 0 && fillAlpha ? 1.0 : 0.0));
}

ImageReadResult ReadExr(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i dw = file.header().dataWindow();
        HostImage image;
        image.width = A_long(int64_t(dw.max.x) - dw.min.x + 1),
        image.height = A_long(int64_t(dw.max.y) - dw.min.y + 1);
        image.type = AEGP_WorldType_32;
        if (dw.max.x < dw.min.x || dw.max.y < dw.min.y || image.width > kMaxSide || image.height > kMaxSide)
            return {{}, kErrorImageSize};
        image.pixels.resize(size_t(image.width) * image.height * sizeof(PF_PixelFloat));
        auto* base = reinterpret_cast<float*>(image.pixels.data()) -
                     (size_t(dw.min.x) + size_t(dw.min.y) * image.width) * 4;
        Imf::FrameBuffer fb;
        AddSlices(fb, base, image.width, true);
        file.setFrameBuffer(fb);
        file.readPixels(dw.min.y, dw.max.y);
        return {std::move(image), ""};
    } catch (const std::exception& e) {
        return {{}, e.what()};
    }
}

std::string WriteExr(const std::string& path, const PF_EffectWorld& world) {
    try {
        std::vector<PF_PixelFloat> compact(size_t(world.width) * world.height);
        for (A_long y = 0; y < world.height; ++y)
            std::memcpy(&compact[size_t(y) * world.width], Row(world, y),
                        size_t(world.width) * sizeof(PF_PixelFloat));
        Imf::Header header(world.width, world.height);
        for (const char* name : {"A", "R", "G", "B"})
            header.channels().insert(name, Imf::Channel(Imf::FLOAT));
        Imf::OutputFile file(path.c_str(), header);
        Imf::FrameBuffer fb;
        AddSlices(fb, reinterpret_cast<float*>(compact.data()), world.width, false);
        file.setFrameBuffer(fb);
        file.writePixels(world.height);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

ImageReadResult ReadImageFile(const std::string& path) {
    if (EndsWith(path, ".png")) return ReadPng(path);
    if (EndsWith(path, ".exr")) return ReadExr(path);
    return {{}, kErrorUnknownExtension};
}

std::string WriteImageFile(const std::string& path, const PF_EffectWorld& world, AEGP_WorldType type) {
    if (EndsWith(path, ".png") && (type == AEGP_WorldType_8 || type == AEGP_WorldType_16))
        return WritePng(path, world, type == AEGP_WorldType_16);
    if (EndsWith(path, ".exr") && type == AEGP_WorldType_32) return WriteExr(path, world);
    if (!EndsWith(path, ".png") && !EndsWith(path, ".exr")) return kErrorUnknownExtension;
    return kErrorWrongDepthForFile;
}

}  // namespace aehost
