// The library's own exception, thrown by value.
#pragma once

/// Thrown by value; OX_EXCEPTION_OUT_OF_MEMORY (1) means memory could not be obtained.
enum OX_EXCEPTION : int {
    OX_EXCEPTION_OUT_OF_MEMORY = 1,
};
