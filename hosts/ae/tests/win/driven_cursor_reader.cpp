// A pointer sampler of another process on the driven desktop that its environment names: it reads the
// cursor once, says so with one byte on its standard output, and stays, reading nothing, until ended.
#include <windows.h>

#include "platform/WinDrivenDesktop.h"

int main() {
    POINT position{};
    if (!windesk::DrivenCursor(position)) return 1;
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "r", 1, &written, nullptr) || written != 1) return 2;
    Sleep(INFINITE);
    return 0;
}
