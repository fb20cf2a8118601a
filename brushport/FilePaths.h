#pragma once
// Text rules for the names of output folders and files.

#include <string>

namespace abraxa {

/// The text with every single-quote character removed.
std::string LegalizeFilePath(const std::string& text);

/// The text lower-cased byte by byte (C locale): the key under which the usual macOS volume, which does
/// not tell "Set" from "set", keeps a name.
std::string Lowered(std::string text);

}  // namespace abraxa
