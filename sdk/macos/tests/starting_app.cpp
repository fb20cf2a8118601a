// An application as the system shows it while it still takes its program: no arguments and no
// environment. It hides them for a while, running, then shows them again and waits until it is told to
// end. Once they are hidden it makes the file <program>.hidden, or <program>.unhidable where the system
// does not let it hide them.

#include <linux/prctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Long enough for the test to look at it meanwhile; a look that waits for it waits this long.
constexpr std::chrono::seconds kHiddenFor{1};

// The fields of the process's stat line, numbered as the system documents them (the first is 1).
std::vector<uint64_t> StatFields() {
    std::ifstream file("/proc/self/stat");
    const std::string line((std::istreambuf_iterator<char>(file)), {});
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<uint64_t> fields(3, 0);  // the pid and the name are of no use here; fields[0] is none
    std::string field;
    while (rest >> field)
        fields.push_back(std::isdigit(static_cast<unsigned char>(field[0])) ? std::stoull(field) : 0);
    return fields;
}

// The layout of the process's memory as the system keeps it; an unprivileged process may set it again.
bool ReadLayout(prctl_mm_map& map) {
    const std::vector<uint64_t> f = StatFields();
    if (f.size() <= 51) return false;
    map = {};
    map.start_code = f[26];
    map.end_code = f[27];
    map.start_stack = f[28];
    map.start_data = f[45];
    map.end_data = f[46];
    map.start_brk = f[47];
    map.brk = reinterpret_cast<uint64_t>(sbrk(0));
    map.arg_start = f[48];
    map.arg_end = f[49];
    map.env_start = f[50];
    map.env_end = f[51];
    map.exe_fd = static_cast<uint32_t>(-1);
    return true;
}

bool SetLayout(prctl_mm_map map) {
    return prctl(PR_SET_MM, PR_SET_MM_MAP, reinterpret_cast<unsigned long>(&map), sizeof map, 0) == 0;
}

}  // namespace

int main(int, char** argv) {
    const std::string program = argv[0];
    prctl_mm_map shown;
    prctl_mm_map hidden;
    if (ReadLayout(shown)) {
        hidden = shown;
        hidden.arg_start = hidden.arg_end;
        hidden.env_start = hidden.env_end;
    }
    if (shown.arg_end == 0 || !SetLayout(hidden)) {
        std::ofstream(program + ".unhidable");
        for (;;) pause();
    }
    std::ofstream(program + ".hidden");
    const auto end = std::chrono::steady_clock::now() + kHiddenFor;
    while (std::chrono::steady_clock::now() < end) {
    }
    SetLayout(shown);
    for (;;) pause();
}
