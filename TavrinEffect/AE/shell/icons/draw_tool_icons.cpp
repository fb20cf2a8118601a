// daubrix-draw-tool-icons FOLDER: writes the effect's 22 tool icons as PNG files into FOLDER (made when
// missing). The icons kept beside this program were written by it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "ToolIconArt.h"

namespace {
constexpr char kUsage[] =
    "usage: daubrix-draw-tool-icons FOLDER\n"
    "       daubrix-draw-tool-icons --help\n";
constexpr char kHelp[] =
    "Draws the effect's 22 tool icons as PNG files into FOLDER (made when missing). Exit status: 0 when "
    "every\n"
    "icon was written, 1 when the folder or an icon could not be written (an icon already there stays), 2 "
    "for a\n"
    "bad command line.\n";
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string folder = argv[1];
    // An option is none of the folders this program makes ("./-x" names a folder of that name).
    if (folder.starts_with("-")) {
        std::fprintf(stderr, "daubrix-draw-tool-icons: unknown option '%s'\n", folder.c_str());
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "daubrix-draw-tool-icons: cannot make folder '%s'\n", folder.c_str());
        return 1;
    }
    if (folder.back() != '/') folder += '/';
    const std::string failed = WriteToolIcons(folder);
    if (!failed.empty()) {
        std::fprintf(stderr, "daubrix-draw-tool-icons: cannot write '%s'\n", failed.c_str());
        return 1;
    }
    return 0;
}
