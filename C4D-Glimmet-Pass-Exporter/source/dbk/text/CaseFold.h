// Unicode simple case folding of single code points (the full table of the Unicode character database).
#pragma once

#include <cstdint>

namespace dbk {

/// The code point that `code` folds to (itself when it has no simple case folding).
int32_t SimpleCaseFold(int32_t code);

}  // namespace dbk
