#include "c4dhost/PassFiles.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <lodepng.h>

#include <cstdio>

namespace c4dhost {

namespace {

constexpr char kUvPrefix[] = "Glimmet Pass ";
constexpr char kIdPrefix[] = "Glimmet ID ";
constexpr const char* kChannels[] = {"R", "G", "B"};

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

void AddSlices(Imf::FrameBuffer& fb, float* base, Int32 width) {
    const size_t xStride = 3 * sizeof(float), yStride = xStride * size_t(width);
    for (int k = 0; k < 3; ++k)
        fb.insert(kChannels[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(base + k), xStride, yStride));
}

std::string WriteExr(const std::string& path, const PassImage& image) {
    try {
        Imf::Header header(image.width, image.height);
        for (const char* name : kChannels) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
        Imf::OutputFile file(path.c_str(), header);
        Imf::FrameBuffer fb;
        AddSlices(fb, const_cast<float*>(image.floats.data()), image.width);
        file.setFrameBuffer(fb);
        file.writePixels(image.height);
        return "";
    } catch (const std::exception& e) {
        return path + ": " + e.what();
    }
}

std::string WritePng(const std::string& path, const PassImage& image) {
    const unsigned err =
        lodepng::encode(path, image.bytes, unsigned(image.width), unsigned(image.height), LCT_RGB, 8);
    return err ? path + ": " + lodepng_error_text(err) : "";
}

std::string FrameNumber(Int32 frame) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", frame);
    return number;
}

}  // namespace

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

std::string WritePassFile(const std::string& path, const PassImage& image) {
    return image.depth == 32 ? WriteExr(path, image) : WritePng(path, image);
}

PassFile ReadPassFile(const std::string& path) {
    PassFile out;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) {
        unsigned w = 0, h = 0;
        if (const unsigned err = lodepng::decode(out.bytes, w, h, path, LCT_RGB, 8))
            out.error = lodepng_error_text(err);
        out.width = Int32(w);
        out.height = Int32(h);
        return out;
    }
    try {
        Imf::InputFile file(path.c_str());
        const auto box = file.header().dataWindow();
        out.width = box.max.x - box.min.x + 1;
        out.height = box.max.y - box.min.y + 1;
        out.floats.assign(size_t(3 * out.width * out.height), 0.0f);
        Imf::FrameBuffer fb;
        AddSlices(fb, out.floats.data(), out.width);
        file.setFrameBuffer(fb);
        file.readPixels(box.min.y, box.max.y);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

}  // namespace c4dhost
