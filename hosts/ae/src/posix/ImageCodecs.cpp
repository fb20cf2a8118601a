#include "ImageCodecs.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfStdIO.h>
#include <lodepng.h>

#include <cstring>
#include <exception>

#include "foundation/OX_PngFault.h"

namespace aehost {

namespace {

constexpr char kErrorImageSize[] = "image size outside 1 to 30000 pixels";
// The largest layer the host accepts.
constexpr A_long kMaxSide = 30000;

// Channel slices over interleaved float ARGB pixels.
void AddSlices(Imf::FrameBuffer& fb, float* base, A_long width, bool fillAlpha) {
    const size_t xStride = sizeof(PF_PixelFloat), yStride = xStride * size_t(width);
    const char* names[] = {"A", "R", "G", "B"};
    for (int k = 0; k < 4; ++k)
        fb.insert(names[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(base + k), xStride, yStride, 1, 1,
                                       k == 0 && fillAlpha ? 1.0 : 0.0));
}

}  // namespace

ImageReadResult ReadExrFile(const std::string& path) {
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

std::string EncodeExr(const PF_EffectWorld& world, std::string& file) {
    try {
        std::vector<PF_PixelFloat> compact(size_t(world.width) * world.height);
        for (A_long y = 0; y < world.height; ++y)
            std::memcpy(&compact[size_t(y) * world.width], WorldRow(world, y),
                        size_t(world.width) * sizeof(PF_PixelFloat));
        Imf::Header header(world.width, world.height);
        for (const char* name : {"A", "R", "G", "B"})
            header.channels().insert(name, Imf::Channel(Imf::FLOAT));
        Imf::StdOSStream stream;
        {
            // The file's line offsets go out when the writer closes.
            Imf::OutputFile exr(stream, header);
            Imf::FrameBuffer fb;
            AddSlices(fb, reinterpret_cast<float*>(compact.data()), world.width, false);
            exr.setFrameBuffer(fb);
            exr.writePixels(world.height);
        }
        file = stream.str();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string DecodePngFile(const std::string& path, RgbaPixels& out) {
    const auto fault = [](unsigned err) { return "the file " + std::string(PngReadFault(err)); };
    std::vector<unsigned char> file;
    if (unsigned err = lodepng::load_file(file, path)) return fault(err);
    lodepng::State state;
    if (unsigned err = lodepng_inspect(&out.width, &out.height, &state, file.data(), file.size()))
        return fault(err);
    out.deep = state.info_png.color.bitdepth == 16;
    const unsigned err = lodepng::decode(out.bytes, out.width, out.height, file, LCT_RGBA, out.deep ? 16 : 8);
    return err == 0 ? "" : fault(err);
}

std::string EncodePng(const RgbaPixels& pixels, std::string& file) {
    std::vector<unsigned char> png;
    const unsigned err =
        lodepng::encode(png, pixels.bytes, pixels.width, pixels.height, LCT_RGBA, pixels.deep ? 16 : 8);
    if (err != 0) return lodepng_error_text(err);
    file.assign(png.begin(), png.end());
    return "";
}

}  // namespace aehost
