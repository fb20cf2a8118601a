/*
 * Writes a six-frame card move as PNG files into `dir`: for each frame, the picture itself plus a
 * 16-bit UV pass and an 8-bit ID pass. CardAt places the card for a frame. Beauty, UV and ID each
 * paint a whole 160x90 frame from that card in row order. WriteFrame names the three files and
 * hands each buffer to WritePixels, which wraps it in an effect world for aehost::WriteImageFile.
 * WriteGlueAssets stops at the first file that fails, so files written before it stay on disk.
 */
#include "glue_assets.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "aehost/ImageFiles.h"

namespace demoassets {

namespace {

// Frames run 0 to 5, so names go from _0000 to _0005.
constexpr int kWidth = 160, kHeight = 90, kFrames = 6;
constexpr int kCardWidth = 56, kCardHeight = 40;
// At frame 5 the card's top left is (16 + 5*14, 20 + 5*5) = (86, 45). Its far corner (142, 85)
// still lies inside the 160x90 frame, so the card is never clipped.
constexpr int kStartX = 16, kStartY = 20, kMoveX = 14, kMoveY = 5;  // the card's top left, its move a frame
// The full value of a 16-bit channel, used both for opaque alpha and as the scale of U and V.
constexpr A_u_short kOne16 = 32768;

struct Card {
    int left, top;
    // Bounds are half-open, so the card covers exactly 56x40 pixels: left and top are inside, left
    // + 56 and top + 40 are not.
    bool Covers(int x, int y) const {
        return x >= left && x < left + kCardWidth && y >= top && y < top + kCardHeight;
    }
};

Card CardAt(int frame) {
    return {kStartX + frame * kMoveX, kStartY + frame * kMoveY};
}

// A dark backdrop and a cream card with a checker on it, so that its move shows.
std::vector<PF_Pixel> Beauty(const Card& card) {
    std::vector<PF_Pixel> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!card.Covers(x, y)) {
                // The backdrop's green grows downwards and its blue rightwards, so it never
                // matches the card's cream.
                pixels.push_back({255, 30, A_u_char(50 + y / 3), A_u_char(70 + x / 4)});
                continue;
            }
            // The checker is measured from the card's corner, so its 8-pixel cells move with the
            // card. The cell one step right of the corner cell is dark.
            const bool dark = ((x - card.left) / 8 + (y - card.top) / 8) % 2 == 1;
            pixels.push_back(dark ? PF_Pixel{255, 200, 190, 160} : PF_Pixel{255, 240, 232, 205});
        }
    return pixels;
}

// U and V in red and green at the card's pixel centres; black where no surface is seen.
std::vector<PF_Pixel16> UV(const Card& card) {
    std::vector<PF_Pixel16> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!card.Covers(x, y)) {
                // Uncovered pixels are opaque with zero U and V. Card pixels never reach zero, as
                // shown below.
                pixels.push_back({kOne16, 0, 0, 0});
                continue;
            }
            // Sampling at pixel centres keeps U strictly inside 0..1. The first column gives
            // 0.5/56*32768 ≈ 292.6, so 293, and the last gives ≈ 32475.4, so 32475. V follows the
            // same pattern over 40 rows.
            const double u = (x - card.left + 0.5) / kCardWidth, v = (y - card.top + 0.5) / kCardHeight;
            pixels.push_back(
                {kOne16, A_u_short(std::lround(u * kOne16)), A_u_short(std::lround(v * kOne16)), 0});
        }
    return pixels;
}

// The card's object colour; black elsewhere.
std::vector<PF_Pixel> ID(const Card& card) {
    std::vector<PF_Pixel> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(card.Covers(x, y) ? PF_Pixel{255, 255, 128, 64} : PF_Pixel{255, 0, 0, 0});
    return pixels;
}

std::string FrameName(const char* stem, int frame) {
    // Frames 0 to 5 give names such as "card_0005.png", well within the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "%s_%04d.png", stem, frame);
    return name;
}

std::string WriteFrame(const std::filesystem::path& dir, int frame) {
    const Card card = CardAt(frame);
    std::vector<PF_Pixel> beauty = Beauty(card), id = ID(card);
    std::vector<PF_Pixel16> uv = UV(card);
    // The table holds only pointers, so the three vectors above must live until the loop ends.
    const struct {
        const char* stem;
        AEGP_WorldType type;
        void* pixels;
    } files[] = {{"card", AEGP_WorldType_8, beauty.data()},
                 {"uv", AEGP_WorldType_16, uv.data()},
                 {"id", AEGP_WorldType_8, id.data()}};
    for (const auto& file : files) {
        const std::filesystem::path path = dir / FrameName(file.stem, frame);
        // The first failing file ends the frame with its path prefixed to the problem, and the
        // frame's remaining passes are not written.
        if (std::string problem = WritePixels(path, kWidth, kHeight, file.type, file.pixels);
            !problem.empty())
            return path.string() + ": " + problem;
    }
    return {};
}

}  // namespace

std::string WritePixels(const std::filesystem::path& path, int width, int height, AEGP_WorldType type,
                        void* pixels) {
    // Bytes per pixel set rowbytes: 4 for 8-bit and 8 for 16-bit. The UV pass's rows are therefore
    // 160*8 = 1280 bytes, packed with no padding.
    const std::size_t pixelSize = type == AEGP_WorldType_8    ? sizeof(PF_Pixel)
                                  : type == AEGP_WorldType_16 ? sizeof(PF_Pixel16)
                                                              : 16;
    // The world starts zeroed, and only its data, size and rowbytes are filled in before it is
    // written.
    PF_EffectWorld world{};
    world.data = pixels;
    world.width = width, world.height = height;
    world.rowbytes = A_long(width * pixelSize);
    return aehost::WriteImageFile(path.string(), world, type);
}

std::string WriteGlueAssets(const std::filesystem::path& dir) {
    // Frames are written in order, and the first problem returns at once.
    for (int frame = 0; frame < kFrames; ++frame)
        if (std::string problem = WriteFrame(dir, frame); !problem.empty()) return problem;
    return {};
}

}  // namespace demoassets
