#include "FilePaths.h"

#include <algorithm>

namespace abraxa {

std::string LegalizeFilePath(const std::string& text) {
    std::string out = text;
    out.erase(std::remove(out.begin(), out.end(), '\''), out.end());
    return out;
}

}  // namespace abraxa
