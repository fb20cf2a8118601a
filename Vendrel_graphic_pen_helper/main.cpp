// The tablet server: a faceless application that publishes the desktop's pen state for the effect.

#include <cstdio>
#include <exception>
#include <string_view>

#include "AppDelegate.h"
#include "macos/RunLoop.h"

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr char kHelpText[] =
    "Vendrel_graphic_pen_helper: the tablet server of the Daubrix effect. It publishes the pen's\n"
    "position, pressure and tilt for the effect, which starts it; it ends when its last client has gone.\n"
    "Usage: Vendrel_graphic_pen_helper [--help]\n";

// Asked what it is, the program says so and starts no server.
bool AskedForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] == kHelpOption) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AskedForHelp(argc, argv)) {
        std::fputs(kHelpText, stdout);
        return 0;
    }
    try {
        macos::RunLoop loop;
        AppDelegate delegate;
        if (!delegate.ApplicationDidFinishLaunching(loop)) return 0;  // another server serves this session
        loop.Run();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Vendrel_graphic_pen_helper: %s\n", error.what());
        return 1;
    }
}
