// The tablet server: a faceless application that publishes the desktop's pen state for the effect.

#include <cstdio>
#include <exception>

#include "AppDelegate.h"
#include "macos/RunLoop.h"

int main() {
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
