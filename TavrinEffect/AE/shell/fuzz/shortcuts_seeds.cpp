// Writes the fuzzer's first inputs: a shortcut file naming every operation and modifier word, and the
// same in UTF-16 with its byte-order mark, as an editor may save it.

#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string text =
        R"([{"type":"brush","key":"b"},{"type":"eraser","key":"e","mods":["shift"]},)"
        R"({"type":"matte","key":"m","mods":["alt","option"]},{"type":"fill","key":"g"},)"
        R"({"type":"glue","key":"s","mods":["command"]},{"type":"grab comp","key":"c","mods":["control"]},)"
        R"({"type":"onion toggle","key":"t"},{"type":"fast draw toggle","key":"d"},)"
        R"({"type":"refresh","key":"r"},{"type":"clear frame paint","key":"x"},)"
        R"({type:"clear glue paint",key:"\u00e9"}])";
    std::ofstream(std::string(argv[1]) + "/all-words.txt", std::ios::binary) << text;
    std::ofstream utf16(std::string(argv[1]) + "/all-words-utf16.txt", std::ios::binary);
    utf16 << '\xFF' << '\xFE';
    for (char c : text) utf16 << c << '\0';
    return 0;
}
