#include <iostream>
#include <string>
#include <vector>

#include "brushport.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // Progress to the standard output, faults to the standard error, so a script can tell them apart.
    int status = brushport::BrushportMain(args, abraxa::Log(std::cout, std::cerr));
    std::cout.flush();
    std::cerr.flush();
    return status;
}
