// daubrix-demo-assets DIR: writes the footage and the frame paint of the demo scenario (examples/demo):
// a sky-and-ground plate, a half-transparent badge, and two wavy strokes as frame-paint data files (a red
// one keyed at frame 3, a blue one lower down keyed at frame 6). With --glue, a small moving card with the
// UV and ID passes of its surface instead (the glue example renders its own with the pass exporter).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "DataFileIO.h"
#include "ScenarioData.h"
#include "glue_assets.h"

namespace {

constexpr int kPlateWidth = 320, kPlateHeight = 180;
constexpr int kBadgeSide = 48;
constexpr char kPlateFile[] = "plate.png";
constexpr char kBadgeFile[] = "badge.png";

// One wavy stroke; the stores read an entity's identifier from its file name.
struct StrokeSpec {
    const char* file;
    float red, green, blue;
    int centre;    ///< the row the wave swings about
    double phase;  ///< where the wave starts, in radians
};

constexpr StrokeSpec kStrokes[] = {
    {"1001.tqf", 0.9f, 0.1f, 0.15f, 70, 0.0},
    {"1002.tqf", 0.1f, 0.25f, 0.95f, 95, 2.0},
};

struct Image {
    int width, height;
    std::vector<PF_Pixel> pixels;
};

std::string Write(const std::string& path, Image& image) {
    return demoassets::WritePixels(path, image.width, image.height, AEGP_WorldType_8, image.pixels.data());
}

Image Plate() {
    Image image{kPlateWidth, kPlateHeight, {}};
    for (int y = 0; y < kPlateHeight; ++y)
        for (int x = 0; x < kPlateWidth; ++x) {
            const bool ground = y > 120 + int(8 * std::sin(x / 40.0));
            const double t = double(y) / kPlateHeight;
            image.pixels.push_back(ground
                                       ? PF_Pixel{255, A_u_char(40 + x / 8), A_u_char(90 + y / 6), 50}
                                       : PF_Pixel{255, A_u_char(90 + 80 * t), A_u_char(150 + 60 * t), 235});
        }
    return image;
}

Image Badge() {
    Image image{kBadgeSide, kBadgeSide, {}};
    const double r = kBadgeSide / 2.0;
    for (int y = 0; y < kBadgeSide; ++y)
        for (int x = 0; x < kBadgeSide; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            const double alpha = std::clamp(r - d, 0.0, 1.0) * 0.7;
            image.pixels.push_back({A_u_char(std::lround(alpha * 255)), 250, 210, 40});
        }
    return image;
}

std::vector<tavrin::TavrinFrameSampleData> Stroke(const StrokeSpec& described) {
    std::vector<tavrin::TavrinFrameSampleData> samples;
    for (int x = 30; x < 290; ++x) {
        const int centre = described.centre + int(std::lround(25 * std::sin(x / 30.0 + described.phase)));
        for (int y = centre - 3; y <= centre + 3; ++y) {
            tavrin::TavrinFrameSampleData s;
            s.red = described.red, s.green = described.green, s.blue = described.blue, s.alpha = 1.0f;
            s.x = int16_t(x), s.y = int16_t(y);
            s.coverage = 1.0f, s.paintWeight = 1.0f;
            samples.push_back(s);
        }
    }
    return samples;
}

constexpr char kProgramName[] = "daubrix-demo-assets";
constexpr char kUsage[] =
    "usage: daubrix-demo-assets DIR\n"
    "       daubrix-demo-assets --glue DIR\n"
    "       daubrix-demo-assets --help\n"
    "Writes the demo's footage (plate.png, badge.png) and frame paint (1001.tqf, 1002.tqf) into DIR,\n"
    "making it when missing. With --glue, the footage of a small moving card and its UV and ID\n"
    "passes (card_NNNN.png, uv_NNNN.png, id_NNNN.png). Exit status: 0 written, 1 a file could not be\n"
    "written, 2 usage.\n";

bool MakeFolder(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        std::fprintf(stderr, "%s: cannot make %s: %s\n", kProgramName, dir.c_str(), error.message().c_str());
    return !error;
}

// 0 when every file was written; else names what failed and returns 1.
int WriteGlueAssets(const std::filesystem::path& dir) {
    if (!MakeFolder(dir)) return 1;
    const std::string problem = demoassets::WriteGlueAssets(dir);
    if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", kProgramName, problem.c_str());
    return problem.empty() ? 0 : 1;
}

// 0 when every file was written; else names what failed and returns 1.
int WriteAssets(const std::filesystem::path& dir) {
    if (!MakeFolder(dir)) return 1;
    Image plate = Plate(), badge = Badge();
    for (const auto& [name, image] : {std::pair{kPlateFile, &plate}, std::pair{kBadgeFile, &badge}})
        if (const std::string problem = Write((dir / name).string(), *image); !problem.empty()) {
            std::fprintf(stderr, "%s: %s: %s\n", kProgramName, (dir / name).c_str(), problem.c_str());
            return 1;
        }
    for (const StrokeSpec& stroke : kStrokes) {
        const auto payload = aehost::FramePaintPayload(kPlateWidth, kPlateHeight, Stroke(stroke));
        if (tavrin::WriteDataFile((dir / stroke.file).string(), payload) !=
            tavrin::DataFileWriteResult::kWritten) {
            std::fprintf(stderr, "%s: %s: not written\n", kProgramName, (dir / stroke.file).c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool glue = argc >= 2 && std::strcmp(argv[1], "--glue") == 0;
    if (argc != (glue ? 3 : 2) || argv[argc - 1][0] == '-') {
        if (argc >= 2 && argv[1][0] == '-' && !glue)
            std::fprintf(stderr, "%s: unknown option '%s'\n", kProgramName, argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        return glue ? WriteGlueAssets(argv[2]) : WriteAssets(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return 1;
    }
}
