#pragma once
// Text rules for the names of output folders and files.

#include <string>

#include "Messages.h"
#include "foundation/OX_InputFile.h"

namespace abraxa {

/// The text with every single-quote character removed.
std::string LegalizeFilePath(const std::string& text);

/// The text lower-cased byte by byte (C locale): the key under which the usual macOS volume, which does
/// not tell "Set" from "set", keeps a name.
std::string Lowered(std::string text);

/// Names a file that did not go out (`written` not kWritten) on `log`, with `cause`, ReplaceWhole's words
/// for why; writes nothing for a file that went out.
void LogWriteFault(const Log& log, WholeFileWrite written, const std::string& path, const std::string& cause);

}  // namespace abraxa
