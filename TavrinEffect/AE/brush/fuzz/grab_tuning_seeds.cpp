// Writes the fuzzer's first inputs: a preferences text naming every tuning key, and one among other
// preferences with a sign, an exponent and a value that is out of range.

#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    std::ofstream(folder + "/all-keys.txt") << "overreachScanRadius 4\noverreachMinToMaxRatio 10\n"
                                               "overreachSecondToMaxRatio 2.0\nmfdScanRadius 3\n"
                                               "mfdLimitFactor 3\nradiusMultiplier 1.1\n";
    std::ofstream(folder + "/among-others.txt") << "debugLog 0\r\nradiusMultiplier +1.5e0\tmfdScanRadius 65\n"
                                                   "overreachMinToMaxRatio -1\n";
    return 0;
}
