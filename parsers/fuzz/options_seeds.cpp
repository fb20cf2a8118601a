// Writes the fuzzer's first inputs: the default record of each layout, as the two systems store them.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "parsers/TavrinParserOptions.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace tavrin;
    for (OptionsLayout layout : {OptionsLayout::MacOS, OptionsLayout::Windows}) {
        std::vector<uint8_t> record(OptionsRecordSize(layout));
        if (!WriteDefaultOptions(record, layout)) return 1;
        const std::string name = layout == OptionsLayout::MacOS ? "/macos-default" : "/windows-default";
        std::ofstream(std::string(argv[1]) + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
    }
    return 0;
}
