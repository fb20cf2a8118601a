/*
 * Reads and writes host images, choosing the format by the path's ending. ReadImageFile sends
 * ".png" to ReadPng, which decodes through DecodePngFile and repacks the RGBA bytes into host
 * pixels, and sends ".exr" to ReadExrFile. WriteImageFile first checks the output path, then has
 * EncodeImage match the ending to the world type and build the file bytes in memory. PutImageFile
 * then replaces the file whole and turns the outcome into a message. An empty string means success
 * throughout.
 */
#include "aehost/ImageFiles.h"

#include <algorithm>
#include <cstring>

#include "ImageCodecs.h"
#include "foundation/OX_InputFile.h"

namespace aehost {

namespace {

constexpr char kErrorUnknownExtension[] = "not a .png or .exr file";
constexpr char kErrorWrongDepthForFile[] = "PNG holds 8- or 16-bit worlds, EXR float worlds";
constexpr char kErrorCannotCreate[] = "cannot be created";
constexpr char kErrorCannotWrite[] = "could not be written in full";

// Case-sensitive, so "photo.PNG" matches neither ending and is reported as an unknown extension.
bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// PNG's 16-bit range 0..65535 against the host's 0..32768, rounded both ways so a host value survives.
A_u_short From65535(unsigned v) {
    // Rounds up on the way in. 65535 gives (65535*32768+32767)/65535 = 32768, and 0 gives 0. The
    // largest product, 65535*32768, still fits in 32 bits.
    return A_u_short((v * 32768u + 32767u) / 65535u);
}
unsigned To65535(A_u_short v) {
    // Host values above 32768 are clamped to full white first. The +16384 rounds to nearest, so
    // 32768 gives 65535 and host 1 gives 2, which From65535 turns back into 1.
    return (unsigned(std::min<A_u_short>(v, 32768)) * 65535u + 16384u) / 32768u;
}

ImageReadResult ReadPng(const std::string& path) {
    ImageReadResult result;
    RgbaPixels rgba;
    if (std::string error = DecodePngFile(path, rgba); !error.empty()) return {{}, error};
    const bool deep = rgba.deep;
    HostImage& image = result.image;
    image.width = A_long(rgba.width), image.height = A_long(rgba.height);
    image.type = deep ? AEGP_WorldType_16 : AEGP_WorldType_8;
    const size_t count = size_t(rgba.width) * rgba.height;
    // Four bytes per 8-bit pixel and eight per 16-bit pixel, packed with no row padding.
    image.pixels.resize(count * (deep ? 8 : 4));
    for (size_t i = 0; i < count; ++i) {
        if (!deep) {
            const unsigned char* s = &rgba.bytes[i * 4];
            // The braces follow the host pixel's field order, alpha first, so the file's R,G,B,A
            // bytes are reordered here.
            PF_Pixel p{s[3], s[0], s[1], s[2]};
            std::memcpy(&image.pixels[i * 4], &p, 4);
            continue;
        }
        const unsigned char* s = &rgba.bytes[i * 8];
        // Each channel is a big-endian pair with the high byte first, rescaled into the host's
        // 0..32768 range.
        const auto c = [&](int k) { return From65535(unsigned(s[2 * k]) << 8 | s[2 * k + 1]); };
        PF_Pixel16 p{c(3), c(0), c(1), c(2)};
        std::memcpy(&image.pixels[i * 8], &p, 8);
    }
    return result;
}

std::string EncodeWorldPng(const PF_EffectWorld& world, bool deep, std::string& file) {
    RgbaPixels pixels{unsigned(world.width), unsigned(world.height), deep, {}};
    std::vector<unsigned char>& rgba = pixels.bytes;
    // The output is tightly packed, while source rows are stepped by rowbytes through WorldRow, so
    // padded worlds are read correctly.
    rgba.resize(size_t(world.width) * world.height * (deep ? 8 : 4));
    size_t o = 0;
    for (A_long y = 0; y < world.height; ++y)
        for (A_long x = 0; x < world.width; ++x) {
            if (!deep) {
                const PF_Pixel p = reinterpret_cast<const PF_Pixel*>(WorldRow(world, y))[x];
                for (A_u_char c : {p.red, p.green, p.blue, p.alpha}) rgba[o++] = c;
                continue;
            }
            const PF_Pixel16 p = reinterpret_cast<const PF_Pixel16*>(WorldRow(world, y))[x];
            for (A_u_short c : {p.red, p.green, p.blue, p.alpha}) {
                const unsigned v = To65535(c);
                // Written back as big-endian pairs, high byte first, as RgbaPixels requires.
                rgba[o++] = (unsigned char)(v >> 8), rgba[o++] = (unsigned char)(v & 255);
            }
        }
    return EncodePng(pixels, file);
}

std::string EncodeImage(const std::string& path, const PF_EffectWorld& world, AEGP_WorldType type,
                        std::string& file) {
    // PNG takes only 8- and 16-bit worlds and EXR only float worlds; any other pairing is refused
    // before encoding.
    const bool png = EndsWith(path, ".png"), exr = EndsWith(path, ".exr");
    if (png && (type == AEGP_WorldType_8 || type == AEGP_WorldType_16))
        return EncodeWorldPng(world, type == AEGP_WorldType_16, file);
    if (exr && type == AEGP_WorldType_32) return EncodeExr(world, file);
    // A known ending with the wrong depth gets its own message, separate from an unknown ending.
    return png || exr ? kErrorWrongDepthForFile : kErrorUnknownExtension;
}

}  // namespace

ImageReadResult ReadImageFile(const std::string& path) {
    if (EndsWith(path, ".png")) return ReadPng(path);
    if (EndsWith(path, ".exr")) return ReadExrFile(path);
    return {{}, kErrorUnknownExtension};
}

std::string WriteImageFile(const std::string& path, const PF_EffectWorld& world, AEGP_WorldType type) {
    // Opening a FIFO for writing would wait for a reader forever.
    if (const std::string problem = OutputFileProblem(path, "file"); !problem.empty()) return problem;
    std::string file;
    // Nothing is written unless encoding fully succeeded, so an encoding error never touches the
    // existing file.
    if (std::string error = EncodeImage(path, world, type, file); !error.empty()) return error;
    return PutImageFile(path, file);
}

std::string PutImageFile(const std::string& path, const std::string& file) {
    // Written beside and put in place whole: a failed or cut write leaves the file that stood there.
    std::string cause;
    // Any cause ReplaceWhole reports is appended after a colon to the matching message.
    switch (ReplaceWhole(path, file.data(), file.size(), &cause)) {
        case WholeFileWrite::kWritten:
            return "";
        case WholeFileWrite::kCannotCreate:
            return kErrorCannotCreate + (": " + cause);
        case WholeFileWrite::kCannotWrite:
            break;
    }
    // kCannotWrite breaks out of the switch to reach this line, as does any value the switch does
    // not name.
    return kErrorCannotWrite + (": " + cause);
}

}  // namespace aehost
