// Writes the fuzzer's first inputs: small tips as brush folders hold them (square, wide, tall, one pixel).

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "PngBrush.h"

// argv[1] is the output folder. It returns 2 on wrong arguments and 1 when encoding or writing
// fails.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const struct {
        const char* name;
        uint32_t width, height;
    } tips[] = {{"square.png", 4, 4}, {"wide.png", 7, 2}, {"tall.png", 1, 5}, {"dot.png", 1, 1}};
    for (const auto& tip : tips) {
        std::vector<uint8_t> rgba(size_t(tip.width) * tip.height * 4);
        // Bytes wrap modulo 256, so the pixels vary within each tip.
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> png;
        if (!tavrin::EncodePng(rgba, tip.width, tip.height, png)) return 1;
        std::ofstream out(std::string(argv[1]) + "/" + tip.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (!out.flush()) return 1;
    }
    return 0;
}
