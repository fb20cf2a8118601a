// The host's basic suite: every other suite is acquired and released through it by name and version.
#pragma once

#include "ae/AE_Errors.h"

using SPBoolean = A_long;

/// Record of the basic suite. Every acquire must be paired with one release of the same name and version.
struct SPBasicSuite {
    /// Writes the suite record into *suite and counts one acquisition; an unknown name or version
    /// returns an error and writes null.
    SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
    /// Gives back one acquisition of the suite.
    SPErr (*ReleaseSuite)(const char* name, A_long version);
    /// Nonzero when the two suite names are equal.
    SPBoolean (*IsEqual)(const char* token1, const char* token2);
};
