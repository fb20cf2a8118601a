/*
 * Writes grey brush tips as a version-1 brush file of big-endian numbers: a version and a tip
 * count, then one sampled tip record per tip with a 34-byte header and raw 8-bit samples.
 * convert_png_to_abr decodes a PNG with lodepng and turns its RGBA pixels into one grey tip. It
 * hands that tip to save_abr, which encodes the bytes, replaces the file whole and logs progress.
 */
#include "AbrSave.h"

#include <lodepng.h>

#include <ostream>

#include "FilePaths.h"
#include "Messages.h"
#include "foundation/OX_InputFile.h"
#include "foundation/OX_PngFault.h"

namespace abraxa {
namespace {

constexpr int16_t kVersion1 = 1;
constexpr int16_t kSampledTip = 2;
// Bytes of a version-1 tip record after its size field, before the samples.
constexpr int32_t kVersion1TipHeader = 34;
// misc 4, spacing 2, antialiasing 1, short bounds 4 x 2, bounds 4 x 4, depth 2, compression 1
static_assert(kVersion1TipHeader == 4 + 2 + 1 + 4 * 2 + 4 * 4 + 2 + 1);

// Big-endian, high byte first: 0x0102 is written as 0x01, 0x02.
void PutI16(std::vector<uint8_t>& out, int16_t v) {
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutI32(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

void PutTip(std::vector<uint8_t>& out, const GreyTip& tip) {
    PutI16(out, kSampledTip);
    // The size counts the bytes after this field: the 34 header bytes plus one byte per sample, so
    // a 10 x 10 tip gives 100 + 34 = 134.
    PutI32(out, tip.width * tip.height + kVersion1TipHeader);
    PutI32(out, 0);    // misc
    PutI16(out, 0);    // spacing
    out.push_back(0);  // antialiasing
    // Bounds are written in the order top, left, bottom, right, the order ReadTipHeader reads
    // them: the tip sits at the origin with bottom = height and right = width.
    for (int16_t v :
         {int16_t{0}, int16_t{0}, static_cast<int16_t>(tip.height), static_cast<int16_t>(tip.width)})
        PutI16(out, v);
    for (int32_t v : {0, 0, tip.height, tip.width}) PutI32(out, v);
    PutI16(out, 8);    // depth
    out.push_back(0);  // raw
    out.insert(out.end(), tip.samples.begin(), tip.samples.end());
}

}  // namespace

GreyTip GreyTipFromRgba(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool invert) {
    GreyTip tip{{}, width, height};
    tip.samples.reserve(rgba.size() / 4);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Pure red (255, 0, 0) gives 76245 / 1000 = 76, or 76 ^ 255 = 179 when inverted; a
        // trailing partial pixel is ignored.
        auto grey = static_cast<uint8_t>((299 * rgba[i] + 587 * rgba[i + 1] + 114 * rgba[i + 2]) / 1000);
        tip.samples.push_back(invert ? grey ^ 255 : grey);
    }
    return tip;
}

std::vector<uint8_t> EncodeVersion1Abr(const std::vector<GreyTip>& tips) {
    std::vector<uint8_t> out;
    PutI16(out, kVersion1);
    PutI16(out, static_cast<int16_t>(tips.size()));
    for (const auto& tip : tips) PutTip(out, tip);
    return out;
}

int save_abr(const std::string& path, const std::vector<GreyTip>& tips, const Log& log) {
    const std::vector<uint8_t> bytes = EncodeVersion1Abr(tips);
    std::string cause;
    const WholeFileWrite written = ReplaceWhole(path, bytes.data(), bytes.size(), &cause);
    if (written == WholeFileWrite::kCannotCreate) {
        LogWriteFault(log, written, path, cause);
        return -1;
    }
    // The progress messages are logged once the file exists, before a short write is reported.
    LogFormat(log, kMsgCreating, path.c_str());
    for (size_t i = 0; i < tips.size(); ++i) LogFormat(log, kMsgWritingTip, static_cast<int>(i + 1));
    if (written == WholeFileWrite::kCannotWrite) {
        LogWriteFault(log, written, path, cause);
        return -1;
    }
    return 0;
}

int convert_png_to_abr(const std::string& pngPath, const std::string& options, const Log& log) {
    std::vector<uint8_t> rgba;
    unsigned width = 0, height = 0;
    if (unsigned error = lodepng::decode(rgba, width, height, pngPath); error != 0) {
        LogError(log, kMsgPngDecoder, pngPath.c_str(), std::string(PngReadFault(error)).c_str());
        return -1;
    }
    // A "-j" anywhere in the options cancels "-i".
    const bool invert = options.find("-i") != std::string::npos && options.find("-j") == std::string::npos;
    std::vector<GreyTip> tips{
        GreyTipFromRgba(rgba, static_cast<int32_t>(width), static_cast<int32_t>(height), invert)};
    // The last four characters are replaced by ".abr", whatever they are: "tip.png" becomes
    // "tip.abr".
    const std::string abrPath = pngPath.substr(0, pngPath.size() >= 4 ? pngPath.size() - 4 : 0) + ".abr";
    int result = save_abr(abrPath, tips, log);
    if (result != 0) LogError(log, kMsgError, result);
    return result;
}

}  // namespace abraxa
