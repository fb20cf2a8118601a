#include "ImageCodecs.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfStdIO.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "foundation/OX_PngFault.h"

namespace aehost {

namespace {

constexpr char kErrorImageSize[] = "image size outside 1 to 30000 pixels";
// The largest layer the host accepts, and the largest data window it reads a row of.
constexpr A_long kMaxSide = 30000;

// Channel slices over interleaved float ARGB pixels; a row stride of 0 lays every line on one row.
void AddSlices(Imf::FrameBuffer& fb, float* base, size_t yStride, bool fillAlpha) {
    const size_t xStride = sizeof(PF_PixelFloat);
    const char* names[] = {"A", "R", "G", "B"};
    for (int k = 0; k < 4; ++k)
        fb.insert(names[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(base + k), xStride, yStride, 1, 1,
                                       k == 0 && fillAlpha ? 1.0 : 0.0));
}

int64_t Span(int min, int max) {
    return int64_t(max) - min + 1;
}

bool SidesFit(const Imath::Box2i& box) {
    const int64_t width = Span(box.min.x, box.max.x), height = Span(box.min.y, box.max.y);
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

std::vector<std::string> ChannelNames(const Imf::Header& header) {
    std::vector<std::string> names;
    for (auto channel = header.channels().begin(); channel != header.channels().end(); ++channel)
        names.emplace_back(channel.name());
    return names;
}

// Reads the rows of the data window that fall in the display window, one at a time through a row of the
// data window's width (the library writes every pixel of a line), and keeps what lies in the display window.
void ReadShownRows(Imf::InputFile& file, const Imath::Box2i& display, const Imath::Box2i& data,
                   HostImage& image) {
    const int left = std::max(display.min.x, data.min.x), right = std::min(display.max.x, data.max.x);
    const int top = std::max(display.min.y, data.min.y), bottom = std::min(display.max.y, data.max.y);
    if (left > right || top > bottom) return;
    std::vector<PF_PixelFloat> row(size_t(Span(data.min.x, data.max.x)));
    Imf::FrameBuffer fb;
    AddSlices(fb, reinterpret_cast<float*>(row.data() - std::ptrdiff_t(data.min.x)), 0, true);
    file.setFrameBuffer(fb);
    auto* pixels = reinterpret_cast<PF_PixelFloat*>(image.pixels.data());
    for (int y = top; y <= bottom; ++y) {
        file.readPixels(y);
        std::memcpy(pixels + size_t(y - display.min.y) * size_t(image.width) + size_t(left - display.min.x),
                    &row[size_t(left - data.min.x)], size_t(Span(left, right)) * sizeof(PF_PixelFloat));
    }
}

}  // namespace

// The display window is the image: the data window's pixels land where the file puts them in it, and
// what lies outside the data window is transparent zero.
ImageReadResult ReadExrFile(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i display = file.header().displayWindow(), data = file.header().dataWindow();
        if (!SidesFit(display) || !SidesFit(data)) return {{}, kErrorImageSize};
        HostImage image;
        image.width = A_long(Span(display.min.x, display.max.x));
        image.height = A_long(Span(display.min.y, display.max.y));
        image.type = AEGP_WorldType_32;
        image.pixels.assign(size_t(image.width) * image.height * sizeof(PF_PixelFloat), 0);
        image.channels = ChannelNames(file.header());
        ReadShownRows(file, display, data, image);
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
            AddSlices(fb, reinterpret_cast<float*>(compact.data()),
                      sizeof(PF_PixelFloat) * size_t(world.width), false);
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
