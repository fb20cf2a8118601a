// OpenEXR files as other renderers write them, made with OpenEXR itself rather than the host's writer: a
// data window apart from the display window, and channels of any name.
#pragma once

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <cstddef>
#include <string>
#include <vector>

namespace aehost::testing {

/// A window from (left, top) to (right, bottom), both included, as OpenEXR gives them.
inline Imath::Box2i Window(int left, int top, int right, int bottom) {
    return Imath::Box2i(Imath::V2i(left, top), Imath::V2i(right, bottom));
}

/// Writes float channels named `names` over the data window, channel k of file pixel (x, y) being
/// value(k, x, y), the image's size being the display window.
template <class F>
void WriteExr(const std::string& path, const Imath::Box2i& display, const Imath::Box2i& data,
              const std::vector<std::string>& names, F value) {
    const int width = data.max.x - data.min.x + 1, height = data.max.y - data.min.y + 1;
    Imf::Header header(display, data);
    std::vector<std::vector<float>> planes(names.size(), std::vector<float>(std::size_t(width) * height));
    Imf::FrameBuffer fb;
    for (std::size_t k = 0; k < names.size(); ++k) {
        header.channels().insert(names[k], Imf::Channel(Imf::FLOAT));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                planes[k][std::size_t(y) * width + x] = value(int(k), data.min.x + x, data.min.y + y);
        float* origin = planes[k].data() - (std::ptrdiff_t(data.min.y) * width + data.min.x);
        fb.insert(names[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(origin), sizeof(float),
                                       sizeof(float) * std::size_t(width)));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(fb);
    file.writePixels(height);
}

}  // namespace aehost::testing
