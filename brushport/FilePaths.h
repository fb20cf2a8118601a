#pragma once
// Text rules for the names of output folders and files.

#include <string>

namespace abraxa {

/// The text with every single-quote character removed.
std::string LegalizeFilePath(const std::string& text);

}  // namespace abraxa
