// UTF-8 text of the system and the UTF-16 text of the Win32 wide-character calls, converted as whole
// code points by the system's converter (never byte by byte).
#pragma once

#include <string>
#include <string_view>

/// UTF-8 → UTF-16. Empty for empty text, for text that is not valid UTF-8 and for text holding a NUL
/// (a wide call would stop there and name another file), so a refused text never opens a wrong file.
std::wstring Utf8ToWide(std::string_view text);

/// UTF-16 → UTF-8. Empty for empty text, for an unpaired surrogate and for text holding a NUL.
std::string WideToNarrow(std::wstring_view text);
