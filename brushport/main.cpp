#include <iostream>
#include <string>
#include <vector>

#include "brushport.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    int status = brushport::BrushportMain(args, std::cout);
    std::cout.flush();
    return status;
}
