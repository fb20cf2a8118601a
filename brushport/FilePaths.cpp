/*
 * Text helpers for output names, plus the logging of a whole-file write that failed: single quotes
 * stripped, names lower-cased as a case-blind key, and each failure outcome matched to its
 * message.
 */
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

void LogWriteFault(const Log& log, WholeFileWrite written, const std::string& path,
                   const std::string& cause) {
    // Any other outcome logs nothing.
    if (written == WholeFileWrite::kCannotCreate)
        LogError(log, kMsgCannotCreateFile, path.c_str(), cause.c_str());
    if (written == WholeFileWrite::kCannotWrite)
        LogError(log, kMsgCannotWriteFile, path.c_str(), cause.c_str());
}

}  // namespace abraxa
