#include "FilePaths.h"

#include <algorithm>
#include <cctype>

namespace abraxa {

std::string LegalizeFilePath(const std::string& text) {
    std::string out = text;
    out.erase(std::remove(out.begin(), out.end(), '\''), out.end());
    return out;
}

std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace abraxa
