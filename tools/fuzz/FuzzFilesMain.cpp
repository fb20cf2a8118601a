// The main a fuzz target is linked with outside the libFuzzer tree: it runs the target's entry point once
// on each file named, or on each file of each folder named, and fails if the entry point does. A normal
// build thus compiles and links every fuzz target, and can replay a corpus without clang.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool RunFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (LLVMFuzzerTestOneInput(bytes.data(), bytes.size()) == 0) return true;
    std::fprintf(stderr, "%s: the target refused the input\n", path.c_str());
    return false;
}

bool RunPath(const fs::path& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) return RunFile(path);
    bool passed = true;
    for (const auto& entry : fs::directory_iterator(path, error))
        if (entry.is_regular_file()) passed = RunFile(entry.path()) && passed;
    if (error) std::fprintf(stderr, "cannot list %s: %s\n", path.c_str(), error.message().c_str());
    return passed && !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    bool passed = true;
    for (int i = 1; i < argc; ++i) passed = RunPath(argv[i]) && passed;
    return passed ? 0 : 1;
}
