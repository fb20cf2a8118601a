#pragma once
// What went wrong reading a PNG file, in words a user can act on, from the PNG decoder's error code.

#include <string_view>

/// The fault as a phrase that follows the file's name ("'tip.png' is damaged or cut short"); empty for 0.
/// The decoder's own texts describe its internals ("the length of the END symbol 256 in the Huffman tree
/// is 0"), which tell a user nothing about the file. Thread-safe.
std::string_view PngReadFault(unsigned decoderCode);
