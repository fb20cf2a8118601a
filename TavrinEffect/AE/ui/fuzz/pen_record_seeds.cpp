// Writes the fuzzer's first inputs: records as the server writes them (pen down with pressure and tilt,
// an eraser, a mouse event).

#include <cstring>
#include <fstream>
#include <string>

#include "TabletServerData.h"

namespace {

void Write(const std::string& path, const OXLD_TabletServerData& record) {
    const TabletRecordBytes bytes = EncodeTabletRecord(record);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    OXLD_TabletServerData pen;
    pen.inUse = 1, pen.x = 812.5f, pen.y = 301.25f, pen.pressure = 0.6f, pen.tiltX = -0.3f, pen.tiltY = 0.45f;
    pen.lastDownTime = 1200, pen.lastUpTime = 900;
    Write(folder + "/pen-down", pen);
    pen.eraser = 1, pen.pressure = 1.0f;
    Write(folder + "/eraser", pen);
    Write(folder + "/mouse", OXLD_TabletServerData{});
    return 0;
}
